// Windows publishes none of the host facts to Wren without calls that Windows XP lacks (SMBIOS tables came with
// Windows Server 2003 SP1): on Windows, CPUID alone tells a virtual machine.
#include "identity/probes/native_platform.h"

namespace wren {

std::optional<std::string> NativePlatformImpl::HostFactText(HostFact /*fact*/) { return std::nullopt; }

}  // namespace wren
