#include <ctime>

#include "identity/probes/native_platform.h"

namespace wren {

std::optional<int> NativePlatformImpl::LocalHourAtTimeZero() {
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
