#include "identity/weak_code.h"

#include "identity/probes/ip_address/ip_address.h"
#include "identity/probes/language/language.h"

namespace wren {

std::vector<std::string> WeakCodeWarnings(const PressRows& rows) {
  std::vector<std::string> warnings;
  if (rows.texts[IndexOf(Piece::kDiskSerial)].empty()) {
    warnings.emplace_back("no drive serial was read: the hardware half names only the processor model, which every "
                          "machine with that processor shares");
  }
  const std::string& address = rows.texts[IndexOf(Piece::kIpAddress)];
  if (address == kDefaultIpAddress) {
    warnings.emplace_back("the host address is the default 0.0.0.0 (the host name did not resolve), as on every "
                          "machine whose name does not");
  } else if (address.rfind("127.", 0) == 0) {
    warnings.emplace_back("the host address " + address +
                          " is a loopback address, as on every machine whose host name resolves to it");
  }
  if (rows.texts[IndexOf(Piece::kLanguage)] == kDefaultLanguage) {
    warnings.emplace_back("the language is the default 0x804 because the system's locale names no language (none "
                          "is set, or it is C or POSIX), as on every machine without one");
  }
  return warnings;
}

}  // namespace wren
