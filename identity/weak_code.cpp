/*
 * Looks through the piece texts and reasons of one press for values that many machines share.
 * Drive serial, host address and language are checked independently in that order, so the result
 * holds at most three sentences, and none when no check applies.
 */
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
    // The probe's reason tells a machine without a locale from an unknown or unreadable one.
    const std::string& why = rows.reasons[IndexOf(Piece::kLanguage)];
    // Without a recorded reason a general one fills in, so the sentence does not stop at its
    // colon.
    warnings.emplace_back("the language is the default 0x804, which many machines share: " +
                          (why.empty() ? std::string("no language identifier was found") : why));
  }
  return warnings;
}

}  // namespace wren
