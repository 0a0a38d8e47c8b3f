/*
 * Converts between civil dates, day counts and UTC seconds, and reads and writes dates as text.
 * DaysSinceEpoch and DateOfDays undo each other, and ParseDate depends on that to refuse days that
 * do not exist. ParseInstant builds on ParseDate and adds the time of day.
 */
#include "licence/calendar.h"

#include <cstdio>

namespace wren {

// Days from the civil date and back: the arithmetic of the proleptic Gregorian calendar in eras of 400 years.
std::int64_t DaysSinceEpoch(const CivilDate& date) {
  // Years start in March here, so a leap day falls at the end of its year; January and February
  // count to the year before.
  const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  // Division rounds toward zero, so a negative year is moved down first: -1 becomes -400 / 400 =
  // -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t month = date.month;
  // Days before the month, with March as 0: April gives 155 / 5 = 31, May 308 / 5 = 61.
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era has 146097 days, and 719468 lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + day_of_era - 719468;
}

CivilDate DateOfDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Leap days are taken out before dividing. The era's last day, 146096, gives 146096 - 100 + 4 -
  // 1 = 145999, so year 399; without the last term it would be year 400.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year), month, day};
}

CivilDate UtcDateOf(std::int64_t seconds) {
  constexpr std::int64_t kDay = 86400;
  // Rounds down before 1970 too: second -1 gives -86400 / 86400 = -1, which is 1969-12-31.
  return DateOfDays(seconds >= 0 ? seconds / kDay : (seconds - kDay + 1) / kDay);
}

std::optional<CivilDate> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  unsigned parts[3] = {};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = starts[i]; k < starts[i] + lengths[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') {
        return std::nullopt;
      }
      parts[i] = parts[i] * 10 + static_cast<unsigned>(text[k] - '0');
    }
  }
  const CivilDate date{static_cast<int>(parts[0]), parts[1], parts[2]};
  if (date.year < 1970 || date.month < 1 || date.month > 12 || date.day < 1 ||
      DateOfDays(DaysSinceEpoch(date)) != date) {  // 2026-02-30 comes back as another day
    return std::nullopt;
  }
  return date;
}

std::optional<std::int64_t> ParseInstant(std::string_view text) {
  // A shorter text stays short here, and ParseDate refuses it by its length.
  const std::optional<CivilDate> date = ParseDate(text.substr(0, 10));
  if (!date) {
    return std::nullopt;
  }
  const std::int64_t day_start = DaysSinceEpoch(*date) * 86400;
  if (text.size() == 10) {
    return day_start;
  }
  // "THH:MM:SSZ", each number in its range (no leap second: licences count days).
  if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const std::size_t starts[3] = {11, 14, 17};
  const int limits[3] = {24, 60, 60};
  std::int64_t seconds = 0;
  for (int i = 0; i < 3; ++i) {
    const char high = text[starts[i]];
    const char low = text[starts[i] + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') {
      return std::nullopt;
    }
    const int value = (high - '0') * 10 + (low - '0');
    if (value >= limits[i]) {
      return std::nullopt;
    }
    // "01:02:03" runs 1, 62, 3723.
    seconds = seconds * 60 + value;
  }
  return day_start + seconds;
}

std::string FormatDate(const CivilDate& date) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
  return text;
}

}  // namespace wren
