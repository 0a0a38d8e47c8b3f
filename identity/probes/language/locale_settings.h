#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

// The largest locale file read: a few assignments fill well under a kilobyte, so a larger one is something else.
inline constexpr std::size_t kLargestLocaleFile = std::size_t{64} << 10;

// What a system locale file (systemd's /etc/locale.conf, Debian's /etc/default/locale) sets for messages: the
// value of LC_MESSAGES, else of LANG (an empty value counts as unset), with LC_ALL before both where the file's
// reader honours it; or why it names no locale.
struct LocaleSetting {
  std::optional<std::string> locale;
  std::string variable;  // the variable that gave it: "LC_ALL", "LC_MESSAGES" or "LANG"
  std::string why;       // set exactly when there is no locale
};

// Which variables a locale file's reader takes. systemd (localed, and PID 1 for every service) ignores LC_ALL in
// /etc/locale.conf; pam_env puts every assignment of Debian's /etc/default/locale into each session, LC_ALL too,
// and the C library then takes LC_ALL before the others.
enum class LocaleFileReader { kSystemd, kPamEnv };

// Reads a locale file as both of its readers do, the shell that sources it and pam_env/systemd that parse it:
// one VARIABLE=value a line, blank lines and lines starting with '#' left out, an optional `export `, the value
// bare or in single or double quotes, CR LF line ends and a leading byte order mark allowed, the last of a
// variable given twice holding. Lines that are no assignment are left out, as those readers leave them; a text
// with a zero byte or another control character is no locale file and names no locale.
LocaleSetting MessagesLocaleOfFile(std::string_view text, LocaleFileReader reader = LocaleFileReader::kSystemd);

}  // namespace wren
