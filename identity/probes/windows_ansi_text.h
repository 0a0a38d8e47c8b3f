#pragma once

#include <string_view>

#include "identity/text.h"

namespace wren {

// 8-bit text from the system (a drive serial, an address) as wide text, read in the thread's ANSI code page.
CString WidenAnsi(std::string_view bytes);

}  // namespace wren
