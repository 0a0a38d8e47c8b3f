#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace wren::online {

// One POST of a JSON body and what came back. The transport is the system's (libcurl on Linux, WinHTTP on
// Windows: http_curl.cpp, http_winhttp.cpp); everything above it is shared.
struct HttpRequest {
  std::string url;
  std::string json_body;
  std::chrono::milliseconds timeout;  // the whole exchange, connecting included
};

struct HttpReply {
  int status = 0;            // 0: no answer came
  std::string body;          // at most kLargestAnswer bytes
  std::string retry_after;   // the Retry-After header as sent, or ""
  std::string failure;       // why no answer came (a sentence), when status is 0
};

// Answers longer than this are no desk's (a licence is at most 64 KiB).
constexpr std::size_t kLargestAnswer = std::size_t{256} * 1024;

// Sends the request and waits at most its timeout. Never throws; a failure is a reply with status 0.
HttpReply Post(const HttpRequest& request);

}  // namespace wren::online
