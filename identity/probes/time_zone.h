#pragma once

#include <optional>

#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"

namespace wren {

inline constexpr const char* kDefaultTimeZone = "+08";

// The time-zone text for a conversion result: "%d" of the offset, or the default when there was no result.
CString TimeZoneText(std::optional<int> local_hour);

// The time-zone text of the machine `platform` describes.
ProbedText CollectTimeZone(Platform& platform);

}  // namespace wren
