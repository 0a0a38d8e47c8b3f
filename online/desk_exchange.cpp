#include "online/desk_exchange.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "online/http.h"

namespace wren::online {
namespace {

constexpr int kAttempts = 4;
constexpr std::chrono::milliseconds kFirstBackoff{250};  // doubled for each further attempt, with full jitter

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]") {
    return true;
  }
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a == 127 && b < 256 &&
         c < 256 && d < 256;
}

Answer Read(const HttpReply& reply) {
  Answer answer;
  answer.status = reply.status;
  if (reply.status == 0) {
    answer.reason = reply.failure;
    return answer;
  }
  const nlohmann::json fields = nlohmann::json::parse(reply.body, nullptr, false);
  const bool object = fields.is_object();
  const auto text = [&](const char* name) -> std::optional<std::string> {
    if (object && fields.contains(name) && fields[name].is_string()) {
      return fields[name].get<std::string>();
    }
    return std::nullopt;
  };
  const std::string said = text("error").value_or("");
  const std::string status_words = "the desk answered HTTP " + std::to_string(reply.status);
  if (reply.status == 429 || reply.status >= 500) {
    answer.retry_after = RetryAfterSeconds(reply.retry_after, static_cast<long long>(std::time(nullptr)));
    answer.reason = said.empty() ? status_words : said;
    return answer;
  }
  if (reply.status == 200 || reply.status == 201) {
    const std::string outcome = text("outcome").value_or("");
    static constexpr std::pair<const char*, wren_online_outcome> kIssued[] = {
        {"activated", WREN_ONLINE_ACTIVATED}, {"reissued", WREN_ONLINE_REISSUED},
        {"transferred", WREN_ONLINE_TRANSFERRED}, {"renewed", WREN_ONLINE_RENEWED}};
    for (const auto& [name, value] : kIssued) {
      if (outcome == name && text("licence")) {
        answer.outcome = value;
        answer.licence = text("licence");
        return answer;
      }
    }
    answer.reason = "the answer is not a licence desk's";
    return answer;
  }
  if (reply.status == 409 && text("outcome") == "queued") {
    answer.outcome = WREN_ONLINE_QUEUED;
    answer.reason = said;
    return answer;
  }
  answer.outcome = WREN_ONLINE_REFUSED;
  answer.reason = said.empty() ? status_words : said;
  return answer;
}

}  // namespace

std::optional<std::string> DeskBase(const std::string& desk_url, bool allow_http) {
  const std::string lowered = Lower(desk_url);
  const bool secure = lowered.rfind("https://", 0) == 0;
  if (!secure && lowered.rfind("http://", 0) != 0) {
    return std::nullopt;
  }
  const std::size_t host_start = desk_url.find("://") + 3;
  const std::size_t host_end = desk_url.find_first_of("/?#", host_start);
  const std::string authority = desk_url.substr(host_start, host_end - host_start);
  if (authority.empty() || authority.find_first_of("@ \t\r\n") != std::string::npos ||
      desk_url.find_first_of("?#") != std::string::npos) {
    return std::nullopt;
  }
  std::string host = Lower(authority);
  // The host without the port: "[::1]" whole, else up to the ":".
  const std::size_t end = host.front() == '[' ? host.find(']') : host.find(':');
  if (end != std::string::npos) {
    host.resize(host.front() == '[' ? end + 1 : end);
  }
  if (host.empty() || (!secure && !allow_http && !IsLoopback(host))) {
    return std::nullopt;
  }
  std::string base = desk_url;
  while (base.size() > host_start && base.back() == '/') {
    base.pop_back();
  }
  return base;
}

std::optional<long long> RetryAfterSeconds(const std::string& value, long long now) {
  if (value.empty()) {
    return std::nullopt;
  }
  if (std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return value.size() <= 9 ? std::optional<long long>(std::stoll(value)) : std::nullopt;
  }
  // An IMF date, "Sun, 06 Nov 1994 08:49:37 GMT".
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = {};
  if (std::sscanf(value.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d GMT", &day, month, &year, &hour, &minute,
                  &second) != 6) {
    return std::nullopt;
  }
  for (unsigned m = 0; m < 12; ++m) {
    if (std::strcmp(month, kMonths[m]) == 0) {
      const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(m + 1),
                                             std::chrono::day(static_cast<unsigned>(day))};
      if (!date.ok()) {
        return std::nullopt;
      }
      const long long at = std::chrono::sys_days(date).time_since_epoch().count() * 86400LL + hour * 3600LL +
                           minute * 60LL + second;
      return std::max(0LL, at - now);
    }
  }
  return std::nullopt;
}

Answer Exchange(const std::string& url, const std::string& json_body, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  thread_local std::mt19937 jitter{std::random_device{}()};
  Answer answer;
  answer.reason = "no attempt fitted in the time";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      break;
    }
    answer = Read(Post({url, json_body, left}));
    if (answer.outcome != WREN_ONLINE_UNAVAILABLE || attempt == kAttempts - 1) {
      break;
    }
    std::uniform_int_distribution<long long> spread(0, kFirstBackoff.count() << attempt);
    std::chrono::milliseconds pause{spread(jitter)};
    if (answer.retry_after) {
      pause = std::chrono::seconds(*answer.retry_after);
    }
    if (Clock::now() + pause >= deadline) {
      break;
    }
    std::this_thread::sleep_for(pause);
  }
  return answer;
}

Answer Activate(const std::string& base, const std::string& order_key, const std::string& code,
                std::chrono::milliseconds timeout) {
  const nlohmann::json body = {{"order_key", order_key}, {"code", code}};
  return Exchange(base + "/api/v1/activations", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  timeout);
}

Answer Renew(const std::string& base, const std::string& licence, const std::string& code,
             std::chrono::milliseconds timeout) {
  const nlohmann::json body = {{"licence", licence}, {"code", code}};
  return Exchange(base + "/api/v1/renewals", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  timeout);
}

}  // namespace wren::online
