#include "identity/probes/time_zone/time_zone_linux.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "identity/probes/linux_small_file.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/time_zone/linux_posix_time_zone.h"

namespace wren {
namespace {

// The largest zone file of tzdata is about 4 KiB; a few MiB leaves room for any real one and still bounds a
// file put in its place.
constexpr std::size_t kLargestZoneFile = std::size_t{4} << 20;

constexpr const char* kSystemZoneFile = "/etc/localtime";
constexpr const char* kZoneFolder = "/usr/share/zoneinfo";

// `path` names the file as the machine knows it; `read_path` is where it was read (under a root folder).
std::string WhyUnreadable(const std::string& path, int error, const std::string& read_path) {
  if (error == EINVAL) {
    return "the time zone " + path + " is not a regular file";
  }
  if (error == EFBIG) {
    return "the time zone file " + path + " is larger than any zone file";
  }
  if (error == EACCES) {
    return WhyNotReadableByThisUser("the time zone file " + path, read_path);
  }
  return "the time zone file " + path + " could not be read: " + std::strerror(error);
}

Answer<int> HourUnderRule(const std::string& rule) {
  if (const std::optional<int> hour = LocalHourAtTimeZeroUnderRule(rule)) {
    return Answer<int>::Of(*hour);
  }
  return Answer<int>::None("the time zone's rule \"" + rule + "\" cannot be read");
}

}  // namespace

Answer<int> SystemLocalHourAtTimeZero(const std::string& root) {
  // The zone's present rules, as Windows' run-time library applies them to every date; the C library's own
  // conversion would apply the zone's 1970 history (London was an hour ahead of UTC all that winter).
  const SmallFile zone = ReadSmallFile(root + kSystemZoneFile, kLargestZoneFile);
  if (zone.content) {
    if (const std::optional<std::string> rule = RuleOfZoneFile(*zone.content)) {
      return HourUnderRule(*rule);
    }
    if (zone.content->rfind("TZif", 0) == 0) {
      return Answer<int>::None(std::string("the time zone file ") + kSystemZoneFile + " is a zone file Wren cannot read");
    }
    // Anything else in its place the C library takes for UTC, and with it every program here.
    return Answer<int>::Of(0);
  }
  if (zone.error == ENOENT || zone.error == ENOTDIR) {
    return Answer<int>::Of(0);  // no zone set, or a link to none: the C library keeps UTC
  }
  // A pipe or a folder in its place, no file descriptor left, no right to read it: said, never turned into a zone
  // that looks measured; the C library would open a pipe and wait.
  return Answer<int>::None(WhyUnreadable(kSystemZoneFile, zone.error, root + kSystemZoneFile));
}

Answer<int> LocalHourAtTimeZeroUnderTz(const std::string& tz, const std::string& zone_folder) {
  if (tz.empty()) {
    return Answer<int>::Of(0);
  }
  std::string_view name = tz;
  const bool file_only = name.front() == ':';
  if (file_only) {
    name.remove_prefix(1);
  }
  const std::string path = !name.empty() && name.front() == '/' ? std::string(name) : zone_folder + "/" + std::string(name);
  const SmallFile zone = ReadSmallFile(path, kLargestZoneFile);
  if (zone.content) {
    if (const std::optional<std::string> rule = RuleOfZoneFile(*zone.content)) {
      return HourUnderRule(*rule);
    }
  }
  if (!file_only && LocalHourAtTimeZeroUnderRule(name)) {
    return HourUnderRule(std::string(name));
  }
  if (zone.content && zone.content->rfind("TZif", 0) == 0) {
    return Answer<int>::None("the time zone file " + path + " is a zone file Wren cannot read");
  }
  if (zone.content || zone.error == ENOENT || zone.error == ENOTDIR) {
    return Answer<int>::Of(0);  // no zone by that name, nor a rule: the C library's UTC
  }
  return Answer<int>::None(WhyUnreadable(path, zone.error, path));
}

std::optional<std::string> WhyTheSystemZoneIsUtc(const std::string& root) {
  const std::string path = root + kSystemZoneFile;
  const SmallFile zone = ReadSmallFile(path, kLargestZoneFile);
  if (zone.content) {
    if (RuleOfZoneFile(*zone.content) || zone.content->rfind("TZif", 0) == 0) {
      return std::nullopt;
    }
    return std::string(kSystemZoneFile) + " is no zone file";
  }
  std::array<char, 4096> target{};
  const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
  if (length > 0 && (zone.error == ENOENT || zone.error == ENOTDIR)) {
    return std::string(kSystemZoneFile) + " points to " + std::string(target.data(), static_cast<std::size_t>(length)) +
           ", which does not exist";
  }
  return std::nullopt;
}

std::string SystemZoneName(const std::string& root) {
  std::array<char, 4096> target{};
  const ssize_t length = readlink((root + kSystemZoneFile).c_str(), target.data(), target.size() - 1);
  if (length <= 0) {
    return kSystemZoneFile;
  }
  std::string_view link(target.data(), static_cast<std::size_t>(length));
  // "/usr/share/zoneinfo/Europe/Berlin" or Debian's relative "../usr/share/zoneinfo/Europe/Berlin".
  const std::size_t folder = link.find("zoneinfo/");
  if (folder == std::string_view::npos) {
    return std::string(link);
  }
  link.remove_prefix(folder + 9);
  return std::string(link);
}

namespace {

// The folder of zone files a session's programs look in: TZDIR, else the system's.
std::string SessionZoneFolder() {
  const char* folder = std::getenv("TZDIR");
  return folder != nullptr && *folder != '\0' ? folder : kZoneFolder;
}

}  // namespace

Answer<int> SessionLocalHourAtTimeZero(const std::string& root, std::string& variable) {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) {
    variable.clear();
    return SystemLocalHourAtTimeZero(root);
  }
  variable = std::string("TZ=") + tz;
  return LocalHourAtTimeZeroUnderTz(tz, SessionZoneFolder());
}

std::vector<IgnoredSessionSetting> IgnoredTimeZoneVariables(const std::string& root) {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) {
    return {};
  }
  const Answer<int> session = LocalHourAtTimeZeroUnderTz(tz, SessionZoneFolder());
  if (session.value == SystemLocalHourAtTimeZero(root).value) {
    return {};
  }
  const std::optional<std::string> utc = WhyTheSystemZoneIsUtc(root);
  return {{"TZ", tz, utc ? "UTC (" + *utc + ")" : SystemZoneName(root), IgnoredSessionSetting::kTimeZone}};
}

Answer<int> NativePlatformImpl::LocalHourAtTimeZero() { return SystemLocalHourAtTimeZero(""); }

std::vector<std::string> NativePlatformImpl::SystemSettingNotes() {
  if (std::optional<std::string> utc = WhyTheSystemZoneIsUtc("")) {
    return {*utc + ": UTC is used, as the C library uses it"};
  }
  return {};
}

}  // namespace wren
