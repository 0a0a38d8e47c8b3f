#include "online/ensure.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "online/desk_exchange.h"
#include "online/licence_files.h"

namespace wren::online {
namespace {

constexpr long long kDay = 24LL * 60 * 60;

// A licence checked here and now.
struct Checked {
  wren_status status = WREN_OK;
  wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
  std::string issued;   // "2027-01-04", or "" for no licence
  std::string expires;  // its last day, or "" for none
};

Checked Check(const std::string& text, const EnsureRequest& request, const std::string& code, long long now) {
  Checked checked;
  wren_licence* licence = nullptr;
  checked.status = wren_licence_check(text.c_str(), request.keyring.c_str(), request.product.c_str(), code.c_str(),
                                      now, &checked.verdict, &licence, nullptr);
  if (licence != nullptr) {
    const char* issued = wren_licence_field_text(licence, WREN_LICENCE_ISSUED);
    const char* expires = wren_licence_field_text(licence, WREN_LICENCE_EXPIRES);
    checked.issued = issued != nullptr ? issued : "";
    checked.expires = expires != nullptr ? expires : "";
    wren_licence_free(licence);
  }
  return checked;
}

// Seconds since 1970 of a day's start (UTC), from "YYYY-MM-DD"; nothing for a text that is none.
std::optional<long long> DayStart(const std::string& day) {
  int year = 0;
  unsigned month = 0, date = 0;
  if (std::sscanf(day.c_str(), "%4d-%2u-%2u", &year, &month, &date) != 3) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(date)};
  if (!ymd.ok()) {
    return std::nullopt;
  }
  return std::chrono::sys_days(ymd).time_since_epoch().count() * kDay;
}

// Days a licence still holds, today counted; -1 for one without a last day.
int DaysLeft(const Checked& checked, long long now) {
  const std::optional<long long> last = DayStart(checked.expires);
  if (!last) {
    return -1;
  }
  const long long today = now >= 0 ? now / kDay : (now - kDay + 1) / kDay;
  return static_cast<int>(*last / kDay - today + 1);
}

std::string Utc(long long seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm parts{};
#if defined(_WIN32)
  gmtime_s(&parts, &at);
#else
  gmtime_r(&at, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// The words that fill a state's sentence.
struct Words {
  std::string reason;
  std::string expires;
  std::string now;
  std::string seen;
};

// The sentence for the user in each state, the same as Python's wren.online.MESSAGES.
std::string Message(wren_online_state state, const Start& start, const std::string& licence_path,
                    const Words& words) {
  const std::string days = start.days_left < 0 ? ""
                                               : " (" + std::to_string(start.days_left) +
                                                     (start.days_left == 1 ? " day left)" : " days left)");
  switch (state) {
    case WREN_ONLINE_LICENSED:
      return "This computer is licensed" + days + ".";
    case WREN_ONLINE_STATE_RENEWED:
      return "The licence was renewed" + days + ".";
    case WREN_ONLINE_OFFLINE:
      return "The licence desk cannot be reached just now; the licence stays in force" + days + ".";
    case WREN_ONLINE_NEEDS_ACTIVATION:
      return "This computer needs a licence: open " + start.page_url +
             " in a browser, enter the order key and this computer's code " + start.code +
             ", and save the licence it gives as " + licence_path + ".";
    case WREN_ONLINE_WAITING_FOR_STAFF:
      return "Every seat of the order is taken: the request waits for the vendor's staff; start the program again "
             "once they have answered.";
    case WREN_ONLINE_STATE_REFUSED:
      return "The licence desk refused a licence for this computer: " + words.reason;
    case WREN_ONLINE_EXPIRED:
      return "The licence ended on " + words.expires + ", and it could not be renewed: " + words.reason;
    case WREN_ONLINE_CLOCK_BEHIND:
      return "This computer's clock is behind (it shows " + words.now + ", but a licence held here at " +
             words.seen + "): set the clock right and start the program again.";
  }
  return {};
}

class Starting {
 public:
  Starting(const EnsureRequest& request, Start& start) : request_(request), start_(start) {}

  wren_status Finish(wren_online_state state, const Checked* held, std::optional<std::string> licence,
                     const Words& words = {}) {
    start_.state = state;
    start_.days_left = held != nullptr && held->verdict == WREN_LICENCE_HOLDS ? DaysLeft(*held, std::time(nullptr))
                                                                              : -1;
    start_.licence = std::move(licence);
    start_.message = Message(state, start_, request_.licence_path, words);
    return WREN_OK;
  }

  // The state after an answer that carries a licence that holds here, once it is stored; nothing otherwise.
  std::optional<wren_status> Stored(const Answer& answer, wren_online_state state) {
    if (!answer.licence) {
      return std::nullopt;
    }
    const long long now = std::time(nullptr);
    const Checked checked = Check(*answer.licence, request_, start_.code, now);
    if (checked.status != WREN_OK || checked.verdict != WREN_LICENCE_HOLDS) {
      return std::nullopt;
    }
    // A folder the product may not write to: the licence holds for this run all the same.
    if (StoreAtomically(request_.licence_path, *answer.licence).empty()) {
      NoteHeld(request_.licence_path, now);
    }
    return Finish(state, &checked, answer.licence);
  }

 private:
  const EnsureRequest& request_;
  Start& start_;
};

std::string WhyNot(const Answer& answer) {
  if (answer.outcome == WREN_ONLINE_UNAVAILABLE) {
    return "the licence desk cannot be reached (" + answer.reason + ")";
  }
  if (answer.licence) {
    return "the desk's licence does not hold on this computer";
  }
  return answer.reason;
}

std::string ThisMachinesCode() {
  std::size_t size = 0;
  wren_machine_code(nullptr, &size);
  std::vector<char> code(size);
  if (size == 0 || wren_machine_code(code.data(), &size) != WREN_OK) {
    return {};
  }
  return code.data();
}

}  // namespace

bool MayRun(wren_online_state state) {
  return state == WREN_ONLINE_LICENSED || state == WREN_ONLINE_STATE_RENEWED || state == WREN_ONLINE_OFFLINE;
}

wren_status Ensure(const EnsureRequest& request, Start& start) {
  start.code = ThisMachinesCode();
  if (start.code.empty()) {
    return WREN_ERROR_INTERNAL;
  }
  start.page_url = request.desk_base + "/";
  Starting starting(request, start);
  const long long now = std::time(nullptr);
  const std::optional<std::string> text = ReadSmallFile(request.licence_path);
  const std::optional<long long> seen = LastHeld(request.licence_path);
  Checked checked;
  if (text) {
    checked = Check(*text, request, start.code, now);
    if (checked.status != WREN_OK) {
      return checked.status;
    }
  }

  long long latest = seen.value_or(0);
  if (const std::optional<long long> issued = DayStart(checked.issued); issued && *issued > latest) {
    latest = *issued;
  }
  if (now < latest - kDay) {
    return starting.Finish(WREN_ONLINE_CLOCK_BEHIND, &checked, std::nullopt, {"", "", Utc(now), Utc(latest)});
  }

  if (text && checked.verdict == WREN_LICENCE_HOLDS) {
    NoteHeld(request.licence_path, now);
    const int left = DaysLeft(checked, now);
    if (left < 0 || left > request.renew_days) {
      return starting.Finish(WREN_ONLINE_LICENSED, &checked, text);
    }
    const Answer answer = Renew(request.desk_base, *text, start.code, request.timeout);
    if (const auto renewed = starting.Stored(answer, WREN_ONLINE_STATE_RENEWED)) {
      return *renewed;
    }
    // Still in force to its last day: the desk is tried again at the next start.
    return starting.Finish(answer.outcome == WREN_ONLINE_UNAVAILABLE ? WREN_ONLINE_OFFLINE : WREN_ONLINE_LICENSED,
                           &checked, text);
  }

  if (text && checked.verdict == WREN_LICENCE_EXPIRED) {
    const Answer answer = Renew(request.desk_base, *text, start.code, request.timeout);
    if (const auto renewed = starting.Stored(answer, WREN_ONLINE_STATE_RENEWED)) {
      return *renewed;
    }
    return starting.Finish(WREN_ONLINE_EXPIRED, &checked, std::nullopt, {WhyNot(answer), checked.expires, "", ""});
  }

  // No licence, or one for another machine, product or vendor: activation, online or by the customers' page.
  if (!request.order_key) {
    return starting.Finish(WREN_ONLINE_NEEDS_ACTIVATION, nullptr, std::nullopt);
  }
  const Answer answer = Activate(request.desk_base, *request.order_key, start.code, request.timeout);
  if (const auto activated = starting.Stored(answer, WREN_ONLINE_LICENSED)) {
    return *activated;
  }
  if (answer.outcome == WREN_ONLINE_QUEUED) {
    return starting.Finish(WREN_ONLINE_WAITING_FOR_STAFF, nullptr, std::nullopt);
  }
  if (answer.outcome == WREN_ONLINE_REFUSED) {
    return starting.Finish(WREN_ONLINE_STATE_REFUSED, nullptr, std::nullopt, {answer.reason, "", "", ""});
  }
  return starting.Finish(WREN_ONLINE_NEEDS_ACTIVATION, nullptr, std::nullopt);
}

}  // namespace wren::online
