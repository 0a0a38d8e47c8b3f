#include "identity/probes/time_zone/time_zone.h"

#include <string>

#include "identity/probes/piece_grammar.h"

namespace wren {

namespace {

// The whole-hour offset for the local hour at the instant 0: hours above 12 are west of UTC (h - 24).
int OffsetFromLocalHour(int local_hour) { return local_hour > kEastmostOffset ? local_hour - 24 : local_hour; }

std::string Utc(int hours) {
  if (hours == 0) {
    return "UTC";
  }
  return "UTC" + std::string(hours > 0 ? "+" : "") + std::to_string(hours);
}

}  // namespace

CString TimeZoneText(std::optional<int> local_hour) {
  if (!local_hour) {
    return FromAscii(kDefaultTimeZone);
  }
  return FromAscii(std::to_string(OffsetFromLocalHour(*local_hour)));
}

bool IsTimeZoneText(const CString& text) {
  if (text == FromAscii(kDefaultTimeZone)) {
    return true;
  }
  if (!text.empty() && text[0] == L'-') {
    const CString magnitude = text.substr(1);
    return magnitude != L"0" && IsPlainDecimal(magnitude, -kWestmostOffset);
  }
  return IsPlainDecimal(text, kEastmostOffset);
}

// The code keeps the local hour at the instant 0 under the zone's present rules, so a zone shows its offset on
// 1 January (daylight time where that is summer) and zones 12 hours apart meet: +13 reads as -11, +14 as -10,
// -12 as 12. A zone with minutes reaches it as the whole hour below it (+5:30 as 5, -3:30 as -4).
std::string TimeZoneMeaning(const std::string& text) {
  if (text == kDefaultTimeZone) {
    return "the default: the local time could not be computed";
  }
  const int hours = std::stoi(text);
  std::string zones = Utc(hours);
  if (hours == kEastmostOffset) {
    zones += " or " + Utc(hours - 24);
  } else if (hours <= -10) {
    zones += " or " + Utc(hours + 24);
  }
  return zones + ", in whole hours, as on 1 January";
}

std::string TimeZoneClearName(const std::string& text) {
  return text == kDefaultTimeZone ? "default" : Utc(std::stoi(text));
}

ProbedText CollectTimeZone(Platform& platform) {
  const Answer<int> local_hour = platform.LocalHourAtTimeZero();
  const CString strTest = TimeZoneText(local_hour.value);
  if (local_hour.value) {
    return {strTest, ""};
  }
  return {strTest, local_hour.why.empty() ? "the local time of the instant 0 could not be computed" : local_hour.why};
}

}  // namespace wren
