#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

// A day of the proleptic Gregorian calendar, as licences write it: "2026-12-15".
struct CivilDate {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The date "YYYY-MM-DD" names (years 1970 to 9999, a day that exists), or nothing.
std::optional<CivilDate> ParseDate(std::string_view text);

// "YYYY-MM-DD".
std::string FormatDate(const CivilDate& date);

// The instant "YYYY-MM-DD" (its first second, UTC) or "YYYY-MM-DDTHH:MM:SSZ" names, in seconds since
// 1970-01-01 00:00 UTC, or nothing.
std::optional<std::int64_t> ParseInstant(std::string_view text);

// Days from 1970-01-01 to `date`, and the date of a count of days.
std::int64_t DaysSinceEpoch(const CivilDate& date);
CivilDate DateOfDays(std::int64_t days);

// The UTC date of an instant, in seconds since 1970-01-01 00:00 UTC.
CivilDate UtcDateOf(std::int64_t seconds);

}  // namespace wren
