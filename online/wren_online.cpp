// The C interface of libwren-online (wren_online.h) over the desk's exchange and the start-up rules.
#include "online/wren_online.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "libwren/c_interface.h"
#include "online/desk_exchange.h"
#include "online/ensure.h"
#include "online/licence_files.h"
#include "wren_version.h"

struct wren_online_answer {
  wren::online::Answer answer;
};

struct wren_online_start {
  wren::online::Start start;
};

namespace {

using wren::c_interface::CopyOut;
using wren::c_interface::Guarded;

constexpr unsigned kLongestTimeout = 3600 * 1000;

// The code to send: `code` as the library reads it (white space around it dropped), or this machine's.
wren_status CodeToSend(const char* code, std::string& out) {
  if (code == nullptr) {
    std::size_t size = 0;
    wren_machine_code(nullptr, &size);
    std::string buffer(size, '\0');
    const wren_status status = wren_machine_code(buffer.data(), &size);
    buffer.resize(status == WREN_OK && size > 0 ? size - 1 : 0);  // without its zero byte
    out = std::move(buffer);
    return status;
  }
  wren_report* report = nullptr;
  const wren_status status = wren_decode(code, &report, nullptr);
  if (status == WREN_OK) {
    out = wren_report_code(report);
  }
  wren_report_free(report);
  return status;
}

bool Blank(const char* text) { return text == nullptr || std::string(text).find_first_not_of(" \t\r\n") == std::string::npos; }

template <typename Request>
wren_status OneRequest(const char* desk_url, const char* what, const char* code, unsigned timeout_ms,
                       unsigned flags, wren_online_answer** answer, Request request) {
  if (desk_url == nullptr || Blank(what) || answer == nullptr || timeout_ms == 0 || timeout_ms > kLongestTimeout) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    const std::optional<std::string> base = wren::online::DeskBase(desk_url, (flags & WREN_ONLINE_ALLOW_HTTP) != 0);
    if (!base) {
      return WREN_ERROR_INVALID_ARGUMENT;
    }
    std::string sent_code;
    if (const wren_status status = CodeToSend(code, sent_code); status != WREN_OK) {
      return status;
    }
    auto made = std::make_unique<wren_online_answer>();
    made->answer = request(*base, std::string(what), sent_code, std::chrono::milliseconds(timeout_ms));
    *answer = made.release();
    return WREN_OK;
  });
}

std::string Trimmed(const char* text) {
  const std::string whole = text;
  const std::size_t first = whole.find_first_not_of(" \t\r\n");
  return whole.substr(first, whole.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

extern "C" {

const char* wren_online_outcome_name(wren_online_outcome outcome) {
  static constexpr const char* kNames[] = {"activated", "reissued", "transferred", "renewed",
                                           "queued",    "refused",  "unavailable"};
  const auto index = static_cast<unsigned>(outcome);
  return index < std::size(kNames) ? kNames[index] : nullptr;
}

const char* wren_online_state_name(wren_online_state state) {
  static constexpr const char* kNames[] = {"licensed",          "renewed", "offline", "needs_activation",
                                           "waiting_for_staff", "refused", "expired", "clock_behind"};
  const auto index = static_cast<unsigned>(state);
  return index < std::size(kNames) ? kNames[index] : nullptr;
}

int wren_online_state_may_run(wren_online_state state) { return wren::online::MayRun(state) ? 1 : 0; }

const char* wren_online_version(void) { return WREN_VERSION_TEXT; }

wren_status wren_online_store_licence(const char* licence_file, const char* licence_text, wren_decode_error* error) {
  if (Blank(licence_file) || licence_text == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    const std::string why = wren::online::StoreAtomically(licence_file, licence_text);
    if (why.empty()) {
      return WREN_OK;
    }
    wren::c_interface::Describe(error, 0, why);
    return WREN_ERROR_INVALID_ARGUMENT;
  });
}

wren_status wren_online_activate(const char* desk_url, const char* order_key, const char* code, unsigned timeout_ms,
                                 unsigned flags, wren_online_answer** answer) {
  return OneRequest(desk_url, order_key, code, timeout_ms, flags, answer,
                    [&](const std::string& base, const std::string& key, const std::string& sent, auto timeout) {
                      return wren::online::Activate(base, Trimmed(key.c_str()), sent, timeout);
                    });
}

wren_status wren_online_renew(const char* desk_url, const char* licence_text, const char* code, unsigned timeout_ms,
                              unsigned flags, wren_online_answer** answer) {
  return OneRequest(desk_url, licence_text, code, timeout_ms, flags, answer,
                    [&](const std::string& base, const std::string& licence, const std::string& sent,
                        auto timeout) { return wren::online::Renew(base, licence, sent, timeout); });
}

wren_online_outcome wren_online_answer_outcome(const wren_online_answer* answer) {
  return answer != nullptr ? answer->answer.outcome : WREN_ONLINE_UNAVAILABLE;
}

const char* wren_online_answer_licence(const wren_online_answer* answer) {
  return answer != nullptr && answer->answer.licence ? answer->answer.licence->c_str() : nullptr;
}

int wren_online_answer_http_status(const wren_online_answer* answer) {
  return answer != nullptr ? answer->answer.status : 0;
}

long long wren_online_answer_retry_after(const wren_online_answer* answer) {
  return answer != nullptr ? answer->answer.retry_after.value_or(-1) : -1;
}

const char* wren_online_answer_reason(const wren_online_answer* answer) {
  return answer != nullptr ? answer->answer.reason.c_str() : "";
}

void wren_online_answer_free(wren_online_answer* answer) { delete answer; }

wren_status wren_online_ensure(const char* desk_url, const char* licence_file, const char* keyring,
                               const char* product, const char* order_key, int renew_days, unsigned timeout_ms,
                               unsigned flags, wren_online_start** start) {
  if (desk_url == nullptr || Blank(licence_file) || keyring == nullptr || product == nullptr || start == nullptr ||
      renew_days < -1 || timeout_ms > kLongestTimeout || (order_key != nullptr && Blank(order_key))) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    const std::optional<std::string> base = wren::online::DeskBase(desk_url, (flags & WREN_ONLINE_ALLOW_HTTP) != 0);
    if (!base) {
      return WREN_ERROR_INVALID_ARGUMENT;
    }
    wren::online::EnsureRequest request;
    request.desk_base = *base;
    request.licence_path = licence_file;
    request.keyring = keyring;
    request.product = product;
    if (order_key != nullptr) {
      request.order_key = Trimmed(order_key);
    }
    request.renew_days = renew_days < 0 ? 7 : renew_days;
    request.timeout = std::chrono::milliseconds(timeout_ms == 0 ? 5000 : timeout_ms);
    auto made = std::make_unique<wren_online_start>();
    if (const wren_status status = wren::online::Ensure(request, made->start); status != WREN_OK) {
      return status;
    }
    *start = made.release();
    return WREN_OK;
  });
}

wren_online_state wren_online_start_state(const wren_online_start* start) {
  return start != nullptr ? start->start.state : WREN_ONLINE_NEEDS_ACTIVATION;
}

const char* wren_online_start_licence(const wren_online_start* start) {
  return start != nullptr && start->start.licence ? start->start.licence->c_str() : nullptr;
}

int wren_online_start_days_left(const wren_online_start* start) {
  return start != nullptr ? start->start.days_left : -1;
}

const char* wren_online_start_code(const wren_online_start* start) {
  return start != nullptr ? start->start.code.c_str() : "";
}

const char* wren_online_start_page_url(const wren_online_start* start) {
  return start != nullptr ? start->start.page_url.c_str() : "";
}

const char* wren_online_start_message(const wren_online_start* start) {
  return start != nullptr ? start->start.message.c_str() : "";
}

wren_status wren_online_start_json(const wren_online_start* start, char* buffer, size_t* size) {
  if (start == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    const wren::online::Start& found = start->start;
    nlohmann::ordered_json json = {{"state", wren_online_state_name(found.state)},
                                   {"may_run", wren::online::MayRun(found.state)},
                                   {"message", found.message},
                                   {"licence", nullptr},
                                   {"days_left", nullptr},
                                   {"code", found.code},
                                   {"page_url", found.page_url}};
    if (found.licence) {
      json["licence"] = *found.licence;
    }
    if (found.days_left >= 0) {
      json["days_left"] = found.days_left;
    }
    return CopyOut(json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", buffer, size);
  });
}

void wren_online_start_free(wren_online_start* start) { delete start; }

}  // extern "C"
