#include <time.h>

#include "identity/probes/native_platform.h"

namespace wren {

Answer<int> NativePlatformImpl::LocalHourAtTimeZero() {
  const __time64_t time_utc = 0;
  // The run-time library owns the result; it is read at once.
  const struct tm* local = _localtime64(&time_utc);
  if (local == nullptr) {
    return Answer<int>::None("the run-time library could not convert the instant 0 to local time");
  }
  return Answer<int>::Of(local->tm_hour);
}

}  // namespace wren
