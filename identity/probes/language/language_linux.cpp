#include "identity/probes/language/language_linux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "identity/probes/language/locale_settings.h"
#include "identity/probes/language/locale_table.h"
#include "identity/probes/linux_small_file.h"
#include "identity/probes/native_platform.h"

namespace wren {
namespace {

// The system's locale files in the order their readers take them, each with the rule of its reader.
constexpr std::pair<const char*, LocaleFileReader> kLocaleFiles[] = {{"/etc/locale.conf", LocaleFileReader::kSystemd},
                                                                   {"/etc/default/locale", LocaleFileReader::kPamEnv}};

// `path` names the file as the machine knows it; `read_path` is where it was read (under a root folder).
std::string WhyUnreadable(const std::string& path, const std::string& read_path, int error) {
  if (error == EINVAL) {
    return "the locale file " + path + " is not a regular file";
  }
  if (error == EFBIG) {
    return "the locale file " + path + " is larger than any locale file";
  }
  if (error == EACCES) {
    return WhyNotReadableByThisUser("the locale file " + path, read_path);
  }
  return "the locale file " + path + " could not be read: " + std::strerror(error);
}

// The locale names that name no language: the C library's own.
bool IsPortableLocale(const std::string& name) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

const char* const kSessionVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

}  // namespace

SystemLocale SystemLocaleUnder(const std::string& root) {
  for (const auto& [file, reader] : kLocaleFiles) {
    const std::string path = root + file;
    const SmallFile read = ReadSmallFile(path, kLargestLocaleFile);
    if (!read.content && (read.error == ENOENT || read.error == ENOTDIR)) {
      continue;  // the next file stands in, as systemd's localed and Debian's pam_env read them
    }
    if (!read.content) {
      return {std::nullopt, file, WhyUnreadable(file, path, read.error)};
    }
    LocaleSetting setting = MessagesLocaleOfFile(*read.content, reader);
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
  if (!language_id && IsPortableLocale(*locale.name)) {
    return Answer<std::uint16_t>::None("the system locale is " + *locale.name + " (" + locale.file +
                                       "), which names no language");
  }
  if (!language_id) {
    return Answer<std::uint16_t>::None("the system locale \"" + *locale.name + "\" (" + locale.file +
                                       ") is no locale Wren knows a Windows language identifier for");
  }
  return Answer<std::uint16_t>::Of(*language_id);
}

namespace {

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, and its value.
std::optional<std::pair<std::string, std::string>> MessagesVariable() {
  for (const char* variable : kSessionVariables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return std::make_pair(std::string(variable), std::string(value));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MessagesLocaleName() {
  std::optional<std::pair<std::string, std::string>> set = MessagesVariable();
  return set ? std::optional<std::string>(std::move(set->second)) : std::nullopt;
}

Answer<std::uint16_t> SessionLanguage(std::string& variable) {
  const std::optional<std::pair<std::string, std::string>> set = MessagesVariable();
  variable = set ? set->first + "=" + set->second : "";
  if (!set) {
    return Answer<std::uint16_t>::None("no locale is set (LC_ALL, LC_MESSAGES, LANG)");
  }
  const std::optional<std::uint16_t> language_id = LanguageIdForLocaleName(set->second);
  if (!language_id) {
    return Answer<std::uint16_t>::None("the locale \"" + set->second + "\" has no Windows language identifier");
  }
  return Answer<std::uint16_t>::Of(*language_id);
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
