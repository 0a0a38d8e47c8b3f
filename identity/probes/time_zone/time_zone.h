#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"

namespace wren {

inline constexpr const char* kDefaultTimeZone = "+08";

// The range of the piece: the local hour at the instant 0 reads as an offset west of UTC above 12.
inline constexpr int kWestmostOffset = -11;
inline constexpr int kEastmostOffset = 12;

// What the piece may hold, for a person.
inline constexpr std::string_view kTimeZoneGrammar = "a whole-hour offset from -11 to 12 (or the default \"+08\")";

// The time-zone text for a conversion result: "%d" of the offset, or the default when there was no result.
CString TimeZoneText(std::optional<int> local_hour);

// True for every text TimeZoneText can give.
bool IsTimeZoneText(const CString& text);

// What a time-zone text of the code means ("UTC+8, in whole hours, as on 1 January"); `text` is one that
// IsTimeZoneText accepts.
std::string TimeZoneMeaning(const std::string& text);

// The offset for a table beside others: "UTC+8", or "default".
std::string TimeZoneClearName(const std::string& text);

// The time-zone text of the machine `platform` describes.
ProbedText CollectTimeZone(Platform& platform);

}  // namespace wren
