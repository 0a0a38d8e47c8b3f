#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "identity/probes/linux_small_file.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/time_zone/linux_posix_time_zone.h"

namespace wren {
namespace {

// The largest zone file of tzdata is about 4 KiB; a few MiB leaves room for any real one and still bounds a
// file put in its place.
constexpr std::size_t kLargestZoneFile = std::size_t{4} << 20;

// The zone the process runs in, as the C library finds it: its present rule; or a regular zone file that holds
// none Wren can read (the C library reads it); or why there is neither.
struct Zone {
  std::optional<std::string> rule;
  bool unread_zone_file = false;
  std::string why;
};

std::string WhyUnreadable(const std::string& path, int error) {
  if (error == EINVAL) {
    return "the time zone " + path + " is not a regular file";
  }
  if (error == EFBIG) {
    return "the time zone file " + path + " is larger than any zone file";
  }
  return "the time zone file " + path + " could not be read: " + std::strerror(error);
}

// TZ unset is /etc/localtime; TZ empty is UTC; ":NAME" or NAME is a zone file (under TZDIR, else
// /usr/share/zoneinfo, unless the name is a path), and a NAME that is no zone file is a rule itself ("CST-8").
Zone PresentZone() {
  const char* tz = std::getenv("TZ");
  if (tz != nullptr && *tz == '\0') {
    return {"UTC0", false, ""};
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
  const SmallFile zone = ReadSmallFile(path, kLargestZoneFile);
  if (zone.content) {
    if (std::optional<std::string> rule = RuleOfZoneFile(*zone.content)) {
      return {std::move(rule), false, ""};
    }
  }
  if (!file_only && LocalHourAtTimeZeroUnderRule(name)) {
    return {std::string(name), false, ""};
  }
  if (zone.content) {
    return {std::nullopt, true, ""};
  }
  if (zone.error == ENOENT || zone.error == ENOTDIR) {
    // No such zone: the C library, and with it every program here, keeps UTC.
    return {"UTC0", false, ""};
  }
  // Anything else (a pipe or a device in its place, no file descriptor left, no right to read it) is said, never
  // turned into a zone that looks measured; the C library would open a pipe and wait.
  return {std::nullopt, false, WhyUnreadable(path, zone.error)};
}

}  // namespace

Answer<int> NativePlatformImpl::LocalHourAtTimeZero() {
  // The zone's present rules, as Windows' run-time library applies them to every date; the C library's own
  // conversion would apply the zone's 1970 history (London was an hour ahead of UTC all that winter).
  const Zone zone = PresentZone();
  if (zone.rule) {
    if (const std::optional<int> hour = LocalHourAtTimeZeroUnderRule(*zone.rule)) {
      return Answer<int>::Of(*hour);
    }
    return Answer<int>::None("the time zone's rule \"" + *zone.rule + "\" cannot be read");
  }
  if (!zone.unread_zone_file) {
    return Answer<int>::None(zone.why);
  }
  // A regular file that is no zone file Wren reads: the C library's answer for it. localtime_r need not read TZ
  // again on its own; tzset makes a TZ changed since start-up count.
  tzset();
  const std::time_t time_utc = 0;
  std::tm local{};
  if (localtime_r(&time_utc, &local) == nullptr) {
    return Answer<int>::None("the C library could not convert the instant 0 to local time");
  }
  return Answer<int>::Of(local.tm_hour);
}

}  // namespace wren
