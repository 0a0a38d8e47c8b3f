#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "identity/probes/platform.h"

namespace wren {

// The locale the machine is set to, under the root folder `root` ("" for this machine's own "/"): systemd's
// etc/locale.conf, or where there is none Debian's and Ubuntu's etc/default/locale; their LC_MESSAGES, else LANG.
// Every program of the machine starts from it, whatever a user's session sets.
struct SystemLocale {
  std::optional<std::string> name;  // "de_DE.UTF-8"
  std::string file;                 // the file that gave it, or was read last
  std::string why;                  // set exactly when there is no name
};
SystemLocale SystemLocaleUnder(const std::string& root);

// The system language of the machine under `root` as a Windows language identifier, or why there is none.
Answer<std::uint16_t> SystemLanguageUnder(const std::string& root);

// The locale name this process's environment gives messages: LC_ALL, else LC_MESSAGES, else LANG (empty values
// count as unset); nothing when none is set. The code never follows it; it is shown where it differs.
std::optional<std::string> MessagesLocaleName();

// The language Wren 1.x read, from this process's environment alone: the locale MessagesLocaleName gives, as a
// Windows language identifier; none where no variable is set or its locale has none. `variable` gets the
// variable that gave the locale ("LANG=de_DE.UTF-8").
Answer<std::uint16_t> SessionLanguage(std::string& variable);

// The session's locale variables that would give another language than the system's.
std::vector<IgnoredSessionSetting> IgnoredLocaleVariables(const std::string& root);

}  // namespace wren
