#include "identity/probes/native_platform.h"

namespace wren {

// Each byte becomes the character of the same value, so the machine code never depends on the user's locale.
CString NativePlatformImpl::WidenAnsi(std::string_view bytes) { return FromAscii(bytes); }

}  // namespace wren
