#include <cstdlib>
#include <ctime>
#include <string>

#include "identity/probes/native_platform.h"
#include "identity/probes/time_zone/linux_posix_time_zone.h"
#include "identity/probes/linux_small_file.h"

namespace wren {
namespace {

// The present rule of the zone the process runs in, found as the C library finds its zone: TZ unset is
// /etc/localtime; TZ empty is UTC; ":NAME" or NAME is a zone file (under TZDIR, else /usr/share/zoneinfo, unless
// the name is a path), and a NAME that is no zone file is a rule itself ("CST-8").
std::optional<std::string> PresentZoneRule() {
  const char* tz = std::getenv("TZ");
  if (tz != nullptr && *tz == '\0') {
    return "UTC0";
  }
  std::string_view name = tz != nullptr ? tz : "/etc/localtime";
  const bool file_only = !name.empty() && name.front() == ':';
  if (file_only) {
    name.remove_prefix(1);
  }
  std::string path(name);
  if (name.empty() || name.front() != '/') {
    const char* directory = std::getenv("TZDIR");
    path = std::string(directory != nullptr && *directory != '\0' ? directory : "/usr/share/zoneinfo") + "/" + path;
  }
  const SmallFile zone = ReadSmallFile(path);
  if (zone.content) {
    if (const std::optional<std::string_view> rule = RuleOfZoneFile(*zone.content)) {
      return std::string(*rule);
    }
  }
  if (!file_only && LocalHourAtTimeZeroUnderRule(name)) {
    return std::string(name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> NativePlatformImpl::LocalHourAtTimeZero() {
  // The zone's present rules, as Windows' run-time library applies them to every date; the C library's own
  // conversion would apply the zone's 1970 history (London was an hour ahead of UTC all that winter).
  if (const std::optional<std::string> rule = PresentZoneRule()) {
    if (const std::optional<int> hour = LocalHourAtTimeZeroUnderRule(*rule)) {
      return hour;
    }
  }
  // A zone file without a rule of its present time (TZif version 1): the C library's answer from its history.
  // localtime_r need not read TZ again on its own; tzset makes a TZ changed since start-up count.
  tzset();
  const std::time_t time_utc = 0;
  std::tm local{};
  if (localtime_r(&time_utc, &local) == nullptr) {
    return std::nullopt;
  }
  return local.tm_hour;
}

}  // namespace wren
