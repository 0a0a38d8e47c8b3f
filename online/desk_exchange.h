#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "wren_online.h"

namespace wren::online {

// What the desk answered to one activation or renewal (wren_online_answer).
struct Answer {
  wren_online_outcome outcome = WREN_ONLINE_UNAVAILABLE;
  std::optional<std::string> licence;
  int status = 0;
  std::optional<long long> retry_after;
  std::string reason;
};

// The desk's address without a trailing "/", or nothing when it is no https:// address (nor http:// to loopback,
// or anywhere when `allow_http`).
std::optional<std::string> DeskBase(const std::string& desk_url, bool allow_http);

// POSTs `json_body` to `url`, retrying with exponential backoff and full jitter while the answer is "later" and
// time is left; a Retry-After is waited out when it fits in the time, else answered.
Answer Exchange(const std::string& url, const std::string& json_body, std::chrono::milliseconds timeout);

// The two requests, to the desk at `base` (DeskBase's), for `code` (a machine code, as wren_decode gives it).
Answer Activate(const std::string& base, const std::string& order_key, const std::string& code,
                std::chrono::milliseconds timeout);
Answer Renew(const std::string& base, const std::string& licence, const std::string& code,
             std::chrono::milliseconds timeout);

// Retry-After as seconds from `now` (seconds since 1970): delta-seconds, or an HTTP date; nothing when neither.
std::optional<long long> RetryAfterSeconds(const std::string& value, long long now);

}  // namespace wren::online
