#include "identity/probes/language/language_linux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "identity/probes/language/locale_settings.h"
#include "identity/probes/language/locale_table.h"
#include "identity/probes/linux_small_file.h"
#include "identity/probes/native_platform.h"

namespace wren {
namespace {

constexpr const char* kLocaleFiles[] = {"/etc/locale.conf", "/etc/default/locale"};

std::string WhyUnreadable(const std::string& path, int error) {
  if (error == EINVAL) {
    return "the locale file " + path + " is not a regular file";
  }
  if (error == EFBIG) {
    return "the locale file " + path + " is larger than any locale file";
  }
  return "the locale file " + path + " could not be read: " + std::strerror(error);
}

const char* const kSessionVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

}  // namespace

SystemLocale SystemLocaleUnder(const std::string& root) {
  for (const char* file : kLocaleFiles) {
    const std::string path = root + file;
    const SmallFile read = ReadSmallFile(path, kLargestLocaleFile);
    if (!read.content && (read.error == ENOENT || read.error == ENOTDIR)) {
      continue;  // the next file stands in, as systemd's localed and Debian's pam_env read them
    }
    if (!read.content) {
      return {std::nullopt, file, WhyUnreadable(file, read.error)};
    }
    LocaleSetting setting = MessagesLocaleOfFile(*read.content);
    if (!setting.locale) {
      return {std::nullopt, file, "the locale file " + std::string(file) + " names no locale: " + setting.why};
    }
    return {std::move(setting.locale), file, ""};
  }
  return {std::nullopt, "", "no system locale is set (neither /etc/locale.conf nor /etc/default/locale exists)"};
}

Answer<std::uint16_t> SystemLanguageUnder(const std::string& root) {
  const SystemLocale locale = SystemLocaleUnder(root);
  if (!locale.name) {
    return Answer<std::uint16_t>::None(locale.why);
  }
  const std::optional<std::uint16_t> language_id = LanguageIdForLocaleName(*locale.name);
  if (!language_id) {
    return Answer<std::uint16_t>::None("the system locale \"" + *locale.name + "\" (" + locale.file +
                                       ") has no Windows language identifier");
  }
  return Answer<std::uint16_t>::Of(*language_id);
}

std::optional<std::string> MessagesLocaleName() {
  for (const char* variable : kSessionVariables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return std::string(value);
    }
  }
  return std::nullopt;
}

std::vector<IgnoredSessionSetting> IgnoredLocaleVariables(const std::string& root) {
  const SystemLocale system = SystemLocaleUnder(root);
  const std::optional<std::uint16_t> system_id =
      system.name ? LanguageIdForLocaleName(*system.name) : std::optional<std::uint16_t>{};
  std::vector<IgnoredSessionSetting> ignored;
  for (const char* variable : kSessionVariables) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0' || LanguageIdForLocaleName(value) == system_id) {
      continue;
    }
    ignored.push_back({variable, value, system.name.value_or(""), IgnoredSessionSetting::kLanguage});
  }
  return ignored;
}

Answer<std::uint16_t> NativePlatformImpl::SystemDefaultLanguage() { return SystemLanguageUnder(""); }

}  // namespace wren
