#include "identity/session_warnings.h"

namespace wren {
namespace {

// An environment value holds any bytes but zero; only printable ASCII is shown as it stands.
std::string Shown(const std::string& value) {
  std::string shown;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      constexpr const char* kDigits = "0123456789ABCDEF";
      shown.append("\\x").append(1, kDigits[byte >> 4]).append(1, kDigits[byte & 0xF]);
    }
  }
  return shown;
}

std::string SystemSide(const IgnoredSessionSetting& setting) {
  if (setting.kind == IgnoredSessionSetting::kTimeZone) {
    return "the system's time zone, " + Shown(setting.system_setting);
  }
  if (setting.system_setting.empty()) {
    return "the system's language, which is not set (the default 0x804)";
  }
  return "the system's language, " + Shown(setting.system_setting);
}

}  // namespace

std::vector<std::string> SessionWarnings(const std::vector<IgnoredSessionSetting>& ignored) {
  std::vector<std::string> warnings;
  warnings.reserve(ignored.size());
  for (const IgnoredSessionSetting& setting : ignored) {
    warnings.push_back(setting.variable + "=" + Shown(setting.value) + " here; the code uses " + SystemSide(setting) +
                       "; a program started without this session's settings (a service, another user's) gets it too, "
                       "and Wren 1.x used this session's (wren-code --legacy)");
  }
  return warnings;
}

}  // namespace wren
