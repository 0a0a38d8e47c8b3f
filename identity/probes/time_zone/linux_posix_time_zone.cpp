#include "identity/probes/time_zone/linux_posix_time_zone.h"

#include <cstdint>
#include <string>

#include "identity/ascii.h"

namespace wren {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// Reads a POSIX rule from the front of `rest`, one part at a time.
class RuleReader {
 public:
  explicit RuleReader(std::string_view rule) : rest_(rule) {}
  bool Done() const { return rest_.empty(); }

  bool Take(char c) {
    if (!rest_.empty() && rest_.front() == c) {
      rest_.remove_prefix(1);
      return true;
    }
    return false;
  }

  // A zone abbreviation: three or more letters, or three or more letters, digits, '+' and '-' between '<' and
  // '>' (POSIX allows nothing else there, and the C library refuses a rule that holds anything else).
  bool Name() {
    if (Take('<')) {
      std::size_t length = 0;
      while (length < rest_.size() && (IsAsciiLetter(rest_[length]) || IsAsciiDigit(rest_[length]) || rest_[length] == '+' ||
                                       rest_[length] == '-')) {
        ++length;
      }
      if (length < 3 || length >= rest_.size() || rest_[length] != '>') {
        return false;
      }
      rest_.remove_prefix(length + 1);
      return true;
    }
    std::size_t length = 0;
    while (length < rest_.size() && IsAsciiLetter(rest_[length])) {
      ++length;
    }
    rest_.remove_prefix(length);
    return length >= 3;
  }

  bool StartsName() const { return !rest_.empty() && (rest_.front() == '<' || IsAsciiLetter(rest_.front())); }
  bool StartsTime() const {
    return !rest_.empty() && (IsAsciiDigit(rest_.front()) || rest_.front() == '+' || rest_.front() == '-');
  }

  // [+-]hh[:mm[:ss]] in seconds, hours up to `max_hours`.
  std::optional<std::int64_t> Time(int max_hours) {
    std::int64_t sign = 1;
    if (Take('-')) {
      sign = -1;
    } else {
      Take('+');
    }
    const std::optional<std::int64_t> hours = Number(3);
    if (!hours || *hours > max_hours) {
      return std::nullopt;
    }
    std::int64_t seconds = *hours * kHour;
    for (const std::int64_t unit : {std::int64_t{60}, std::int64_t{1}}) {
      if (!Take(':')) {
        break;
      }
      const std::optional<std::int64_t> part = Number(2);
      if (!part || *part > 59) {
        return std::nullopt;
      }
      seconds += *part * unit;
    }
    return sign * seconds;
  }

  std::optional<std::int64_t> Number(std::size_t max_digits) {
    std::size_t length = 0;
    std::int64_t value = 0;
    while (length < rest_.size() && length < max_digits && IsAsciiDigit(rest_[length])) {
      value = value * 10 + (rest_[length] - '0');
      ++length;
    }
    if (length == 0) {
      return std::nullopt;
    }
    rest_.remove_prefix(length);
    return value;
  }

 private:
  std::string_view rest_;
};

// A transition of the rule: on which day of a year, and at what local time.
struct Transition {
  char kind = 'M';   // 'J': day 1-365 without February 29; 'n': day 0-365; 'M': day of a week of a month
  std::int64_t day = 0;     // J and n
  std::int64_t month = 0;   // M: 1-12
  std::int64_t week = 0;    // M: 1-5, 5 the last
  std::int64_t weekday = 0; // M: 0 Sunday
  std::int64_t time = 2 * kHour;
};

std::optional<Transition> TransitionOfRule(RuleReader& reader) {
  Transition transition;
  if (reader.Take('J')) {
    transition.kind = 'J';
    const std::optional<std::int64_t> day = reader.Number(3);
    if (!day || *day < 1 || *day > 365) {
      return std::nullopt;
    }
    transition.day = *day;
  } else if (reader.Take('M')) {
    const std::optional<std::int64_t> month = reader.Number(2);
    std::optional<std::int64_t> week;
    std::optional<std::int64_t> weekday;
    if (!month || *month < 1 || *month > 12 || !reader.Take('.') || !(week = reader.Number(1)) || *week < 1 ||
        *week > 5 || !reader.Take('.') || !(weekday = reader.Number(1)) || *weekday > 6) {
      return std::nullopt;
    }
    transition.month = *month;
    transition.week = *week;
    transition.weekday = *weekday;
  } else {
    transition.kind = 'n';
    const std::optional<std::int64_t> day = reader.Number(3);
    if (!day || *day > 365) {
      return std::nullopt;
    }
    transition.day = *day;
  }
  if (reader.Take('/')) {  // tzdata writes -167 to 167 hours
    const std::optional<std::int64_t> time = reader.Time(167);
    if (!time) {
      return std::nullopt;
    }
    transition.time = *time;
  }
  return transition;
}

// One of the years around the instant 0, all three common years: its first day counted from 1970-01-01 and
// that day's weekday (0 Sunday).
struct Year {
  std::int64_t first_day;
  std::int64_t first_weekday;
};
constexpr Year kYearsAroundZero[] = {{-365, 3}, {0, 4}, {365, 5}};  // 1969, 1970, 1971

// The local time of a transition in a year, in seconds from 1970-01-01 00:00 of the same local clock.
std::int64_t LocalTimeIn(const Transition& transition, const Year& year) {
  constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int64_t day = 0;
  if (transition.kind == 'J') {
    day = transition.day - 1;
  } else if (transition.kind == 'n') {
    day = transition.day;
  } else {
    std::int64_t first = 0;
    for (int m = 0; m + 1 < transition.month; ++m) {
      first += kMonthDays[m];
    }
    const std::int64_t first_weekday = (year.first_weekday + first) % 7;
    day = first + (transition.weekday - first_weekday + 7) % 7 + (transition.week - 1) * 7;
    while (day >= first + kMonthDays[transition.month - 1]) {
      day -= 7;
    }
  }
  return (year.first_day + day) * kDay + transition.time;
}

}  // namespace

std::optional<int> LocalHourAtTimeZeroUnderRule(std::string_view rule) {
  RuleReader reader(rule);
  if (!reader.Name()) {
    return std::nullopt;
  }
  // POSIX offsets count west of UTC: "CST-8" is eight hours east.
  const std::optional<std::int64_t> standard_west = reader.Time(24);
  if (!standard_west) {
    return std::nullopt;
  }
  const std::int64_t standard = -*standard_west;
  std::int64_t local = standard;
  if (reader.StartsName()) {
    if (!reader.Name()) {
      return std::nullopt;
    }
    std::int64_t daylight = standard + kHour;
    if (reader.StartsTime()) {
      const std::optional<std::int64_t> daylight_west = reader.Time(24);
      if (!daylight_west) {
        return std::nullopt;
      }
      daylight = -*daylight_west;
    }
    // Without rules, the United States' present ones, as the C library assumes.
    std::string_view rules = ",M3.2.0,M11.1.0";
    RuleReader defaults(rules);
    RuleReader& transitions = reader.Done() ? defaults : reader;
    std::optional<Transition> start;
    std::optional<Transition> end;
    if (!transitions.Take(',') || !(start = TransitionOfRule(transitions)) || !transitions.Take(',') ||
        !(end = TransitionOfRule(transitions)) || !transitions.Done()) {
      return std::nullopt;
    }
    // Every transition of the years around the instant 0, as instants in UTC: a start is given in standard time,
    // an end in daylight time. The clock at the instant 0 is the one the last transition before it set.
    bool in_daylight = false;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> first;
    bool first_starts = false;
    for (const Year& year : kYearsAroundZero) {
      for (const bool starts : {true, false}) {
        const std::int64_t at = starts ? LocalTimeIn(*start, year) - standard : LocalTimeIn(*end, year) - daylight;
        // Where a year's end meets the next one's start, daylight time goes on (tzdata's "all year" form).
        if (at <= 0 && (!last || at > *last || (at == *last && starts))) {
          last = at;
          in_daylight = starts;
        }
        if (!first || at < *first) {
          first = at;
          first_starts = starts;
        }
      }
    }
    if (!last) {
      in_daylight = !first_starts;
    }
    local = in_daylight ? daylight : standard;
  } else if (!reader.Done()) {
    return std::nullopt;
  }
  return static_cast<int>(((local % kDay) + kDay) % kDay / kHour);
}

namespace {

// The parts of a TZif header (RFC 8536) that size its data block.
struct TzifCounts {
  std::uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

constexpr std::size_t kTzifHeaderSize = 44;

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::optional<TzifCounts> CountsAt(std::string_view tzif, std::size_t at) {
  if (tzif.size() < at + kTzifHeaderSize || tzif.substr(at, 4) != "TZif") {
    return std::nullopt;
  }
  return TzifCounts{BigEndian32(tzif, at + 20), BigEndian32(tzif, at + 24), BigEndian32(tzif, at + 28),
                    BigEndian32(tzif, at + 32), BigEndian32(tzif, at + 36), BigEndian32(tzif, at + 40)};
}

// The size of a data block whose times take `time_size` bytes (4 in version 1's block, 8 in the later one).
std::uint64_t DataBlockSize(const TzifCounts& counts, std::uint64_t time_size) {
  return counts.timecnt * time_size + counts.timecnt + counts.typecnt * std::uint64_t{6} + counts.charcnt +
         counts.leapcnt * (time_size + 4) + counts.isstdcnt + counts.isutcnt;
}

// The UT offset of the time type a data block gives for the present: its last transition's, or, with no
// transition, its first type's (RFC 8536, 3.2). Nothing for a block that does not fit its counts.
std::optional<std::int32_t> PresentOffsetOfBlock(std::string_view tzif, std::size_t header, std::uint64_t time_size) {
  const std::optional<TzifCounts> counts = CountsAt(tzif, header);
  if (!counts || counts->typecnt == 0 || header + kTzifHeaderSize + DataBlockSize(*counts, time_size) > tzif.size()) {
    return std::nullopt;
  }
  const std::size_t types_of_transitions = header + kTzifHeaderSize + counts->timecnt * time_size;
  const std::size_t type_records = types_of_transitions + counts->timecnt;
  const std::uint32_t type = counts->timecnt == 0 ? 0 : static_cast<unsigned char>(tzif[type_records - 1]);
  if (type >= counts->typecnt) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(BigEndian32(tzif, type_records + std::size_t{6} * type));
}

// A POSIX rule for a fixed offset east of UT: "<TZIF>-5:30:00" for +5:30.
std::string FixedOffsetRule(std::int32_t east) {
  const std::int64_t magnitude = east < 0 ? -std::int64_t{east} : east;
  return "<TZIF>" + std::string(east > 0 ? "-" : "") + std::to_string(magnitude / kHour) + ":" +
         std::to_string(magnitude / 60 % 60) + ":" + std::to_string(magnitude % 60);
}

}  // namespace

std::optional<std::string> RuleOfZoneFile(std::string_view tzif) {
  const std::optional<TzifCounts> first = CountsAt(tzif, 0);
  if (!first) {
    return std::nullopt;
  }
  const char version = tzif[4];
  if (version == '\0') {
    const std::optional<std::int32_t> offset = PresentOffsetOfBlock(tzif, 0, 4);
    return offset ? std::optional<std::string>(FixedOffsetRule(*offset)) : std::nullopt;
  }
  // Version 2 and later: a second header and block with 64-bit times, then the footer "\n<rule>\n".
  const std::uint64_t second_header = kTzifHeaderSize + DataBlockSize(*first, 4);
  const std::optional<TzifCounts> second = second_header < tzif.size() ? CountsAt(tzif, second_header) : std::nullopt;
  if (!second) {
    return std::nullopt;
  }
  const std::uint64_t footer = second_header + kTzifHeaderSize + DataBlockSize(*second, 8);
  if (footer + 2 > tzif.size() || tzif[footer] != '\n') {
    return std::nullopt;
  }
  const std::size_t end = tzif.find('\n', footer + 1);
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  if (end > footer + 1) {
    return std::string(tzif.substr(footer + 1, end - footer - 1));
  }
  // An empty footer: the present is the block's last time type, as in version 1.
  const std::optional<std::int32_t> offset = PresentOffsetOfBlock(tzif, second_header, 8);
  return offset ? std::optional<std::string>(FixedOffsetRule(*offset)) : std::nullopt;
}

}  // namespace wren
