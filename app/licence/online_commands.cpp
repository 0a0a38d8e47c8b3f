/*
 * Runs the commands of wren-licence that go through the wren_online interface: activate, renew and
 * ensure. Each checks its options, then reads its files, and only then makes its request, so a
 * usage error ends the command before that. Activate and renew share the step that stores the
 * licence or says when to try again, while ensure prints a state and takes its exit status from
 * it. What the interface hands out goes to an owning pointer before the status is tested, so that
 * failures free it too. The caller must have checked the operands: the first is used by each
 * command, the second by renew.
 */
#include "app/licence/online_commands.h"

#include <memory>
#include <optional>

#include "app/console/exit_status.h"
#include "licence/licence_format.h"
#include "online/wren_online.h"

namespace wren {
namespace {

constexpr int kExitRefused = 1;
constexpr int kExitTryLater = 3;
constexpr unsigned kDefaultTimeoutSeconds = 10;
constexpr std::size_t kLongestOrderKey = 200;

// Lets a unique_ptr release the answer through the interface's own free function instead of
// delete.
struct AnswerFree {
  void operator()(wren_online_answer* answer) const { wren_online_answer_free(answer); }
};
struct StartFree {
  void operator()(wren_online_start* start) const { wren_online_start_free(start); }
};

// Returns a copy. An option that was not given is nothing, while one given without text is an
// empty string, and the callers treat the two differently.
std::optional<std::string> Option(const Command& command, const std::string& name) {
  const auto found = command.options.find(name);
  return found == command.options.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// --timeout SECONDS (1 to 3600, default 10) in milliseconds; nothing for a value out of that range.
std::optional<unsigned> TimeoutMs(const Command& command) {
  const std::string given = Option(command, "--timeout").value_or(std::to_string(kDefaultTimeoutSeconds));
  // At most four digits reach stoul, so it can neither throw nor overflow. "0010" gives 10
  // seconds; "3601" passes here and fails the range below.
  if (given.empty() || given.size() > 4 || given.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned seconds = static_cast<unsigned>(std::stoul(given));
  return seconds >= 1 && seconds <= 3600 ? std::optional<unsigned>(seconds * 1000) : std::nullopt;
}

// The order key: the first line of --order-key-file (- for standard input), never from the command line.
std::variant<std::string, int> OrderKey(const std::string& path, LicenceSystem& system, std::string& err) {
  // Room for a key of 200 characters and a CR LF. The limit is on the whole file, so any further
  // lines count towards it.
  FileText file = system.ReadFile(path, kLongestOrderKey + 2);
  if (!file.text) {
    return Fail(err, "--order-key-file " + Shown(file.why));
  }
  // "AB12\r\n" gives "AB12". Without a line end find_first_of returns npos, and substr then takes
  // the whole text. Blanks around a key are kept, but a line of nothing else is refused below.
  std::string key = file.text->substr(0, file.text->find_first_of("\r\n"));
  if (key.find_first_not_of(" \t") == std::string::npos) {
    return Fail(err, "--order-key-file " + Shown(path) + " holds no order key (its first line is empty)");
  }
  return key;
}

unsigned Flags(const Command& command) { return command.flags.count("--allow-http") != 0 ? WREN_ONLINE_ALLOW_HTTP : 0u; }

// Null says that no --code was given. Otherwise the pointer leads into the command's own map, so
// it is good only while the command lives and its options stay unchanged.
const char* CodeOption(const Command& command) {
  const auto found = command.options.find("--code");
  return found == command.options.end() ? nullptr : found->second.c_str();
}

int Why(std::string& err, wren_status status, const std::string& what) {
  return Fail(err, what + ": " + wren_status_message(status));
}

// What an activation or a renewal came to: the licence written to --out, or why not and when to try again.
int Answered(const Command& command, wren_status asked, wren_online_answer* made, const std::string& out_path,
             std::string& out, std::string& err) {
  // Takes ownership before the status is tested, so an answer is freed on every return below; a
  // null pointer is simply left alone.
  const std::unique_ptr<wren_online_answer, AnswerFree> owned(made);
  if (asked != WREN_OK) {
    return Why(err, asked, command.name + " " + Shown(command.operands[0]));
  }
  const wren_online_answer* answer = owned.get();
  const wren_online_outcome outcome = wren_online_answer_outcome(answer);
  const std::string name = wren_online_outcome_name(outcome);
  const int status = wren_online_answer_http_status(answer);
  const std::string reason = Shown(wren_online_answer_reason(answer));
  // A licence in the answer decides for success before the outcome is looked at; the outcome then
  // only supplies the word that is printed.
  if (const char* licence = wren_online_answer_licence(answer)) {
    wren_decode_error error{};
    // A licence that cannot be stored makes the command fail although the desk gave one: a script
    // must not read kExitOk when --out was not written.
    if (wren_online_store_licence(out_path.c_str(), licence, &error) != WREN_OK) {
      return Fail(err, "the desk gave a licence, but " + Shown(error.reason));
    }
    out += name + ": the licence is in " + Shown(out_path) + "\n";
    return kExitOk;
  }
  // A status of 0 adds nothing to the message; 403 would add " (HTTP 403)".
  const std::string http = status != 0 ? " (HTTP " + std::to_string(status) + ")" : "";
  if (outcome == WREN_ONLINE_REFUSED) {
    err += "wren-licence: refused" + http + ": " + reason + "\n";
    return kExitRefused;
  }
  // A negative wait reads "try again later"; 120 reads "try again in 120 seconds", and 0 is still
  // printed as a number.
  const long long wait = wren_online_answer_retry_after(answer);
  err += "wren-licence: " + (outcome == WREN_ONLINE_QUEUED ? name : std::string("the desk cannot answer now")) + http +
         ": " + reason + "; try again " +
         (wait >= 0 ? "in " + std::to_string(wait) + " seconds" : std::string("later")) + "\n";
  return kExitTryLater;
}

int Activate(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  const std::optional<std::string> key_file = Option(command, "--order-key-file");
  const std::optional<std::string> out_path = Option(command, "--out");
  const std::optional<unsigned> timeout = TimeoutMs(command);
  // Settled before the order key is read, so that a usage error does not use up standard input
  // when the file is "-".
  if (!key_file || !out_path) {
    return Usage(err, "activate needs --order-key-file FILE (or -) and --out LICENCE");
  }
  if (!timeout) {
    return Usage(err, "--timeout: seconds, 1 to 3600");
  }
  // The key stays in this variable until the request returns, because the request is given a
  // pointer into it.
  const std::variant<std::string, int> key = OrderKey(*key_file, system, err);
  if (const int* failed = std::get_if<int>(&key)) {
    return *failed;
  }
  wren_online_answer* made = nullptr;
  const wren_status status = wren_online_activate(command.operands[0].c_str(), std::get<std::string>(key).c_str(),
                                                  CodeOption(command), *timeout, Flags(command), &made);
  return Answered(command, status, made, *out_path, out, err);
}

int Renew(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  const std::optional<std::string> out_path = Option(command, "--out");
  const std::optional<unsigned> timeout = TimeoutMs(command);
  if (!out_path) {
    return Usage(err, "renew needs --out LICENCE");
  }
  if (!timeout) {
    return Usage(err, "--timeout: seconds, 1 to 3600");
  }
  // A licence that cannot be read, or is larger than kLargestLicence, ends the command before the
  // request is made.
  const FileText licence = system.ReadFile(command.operands[1], kLargestLicence);
  if (!licence.text) {
    return Fail(err, Shown(licence.why));
  }
  wren_online_answer* made = nullptr;
  const wren_status status = wren_online_renew(command.operands[0].c_str(), licence.text->c_str(),
                                               CodeOption(command), *timeout, Flags(command), &made);
  return Answered(command, status, made, *out_path, out, err);
}

int Ensure(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  const std::optional<std::string> licence = Option(command, "--licence");
  const std::optional<std::string> key_operand = Option(command, "--key");
  const std::optional<std::string> product = Option(command, "--product");
  const std::optional<unsigned> timeout = TimeoutMs(command);
  if (!licence || !key_operand || !product) {
    return Usage(err, "ensure needs --licence FILE, --key KEYRING and --product NAME");
  }
  if (!timeout) {
    return Usage(err, "--timeout: seconds, 1 to 3600");
  }
  // -1 says that --renew-days was not given. No given value can equal it, since only 0 to 9999 are
  // accepted, and 0 is a value of its own.
  int renew_days = -1;
  if (const std::optional<std::string> days = Option(command, "--renew-days")) {
    if (days->empty() || days->size() > 4 || days->find_first_not_of("0123456789") != std::string::npos) {
      return Usage(err, "--renew-days: a number of days, 0 to 9999");
    }
    renew_days = std::stoi(*days);
  }
  // Holds either the key text or an exit status whose diagnostic is already in `err`, so the
  // status is returned without a further message.
  const std::variant<std::string, int> keyring = ReadPublicKeyText(*key_operand, system, err);
  if (const int* failed = std::get_if<int>(&keyring)) {
    return *failed;
  }
  // Optional here, unlike in activate: without the option the request gets a null pointer. A file
  // that is named but gives no key still ends the command.
  std::optional<std::string> order_key;
  if (const std::optional<std::string> key_file = Option(command, "--order-key-file")) {
    std::variant<std::string, int> key = OrderKey(*key_file, system, err);
    if (const int* failed = std::get_if<int>(&key)) {
      return *failed;
    }
    order_key = std::get<std::string>(std::move(key));
  }
  wren_online_start* made = nullptr;
  const wren_status status =
      wren_online_ensure(command.operands[0].c_str(), licence->c_str(), std::get<std::string>(keyring).c_str(),
                         product->c_str(), order_key ? order_key->c_str() : nullptr, renew_days, *timeout,
                         Flags(command), &made);
  // Owns the result before the status is tested, as for an answer, and must live until the last
  // use of the state, JSON and message read from it.
  std::unique_ptr<wren_online_start, StartFree> start(made);
  if (status != WREN_OK) {
    return Why(err, status, "ensure " + Shown(command.operands[0]));
  }
  const wren_online_state state = wren_online_start_state(start.get());
  if (command.as_json) {
    std::size_t size = 0;
    // The first call passes no buffer and serves to learn the size; the second fills a string of
    // that size. Appending from c_str() stops at the first null character, so none from the buffer
    // gets into `out`.
    wren_online_start_json(start.get(), nullptr, &size);
    std::string json(size, '\0');
    wren_online_start_json(start.get(), json.data(), &size);
    out += json.c_str();
  } else {
    out += std::string(wren_online_state_name(state)) + ": " + Shown(wren_online_start_message(start.get())) + "\n";
  }
  // The exit status says whether the program may run in this state, and is the same for JSON and
  // for text.
  return wren_online_state_may_run(state) != 0 ? kExitOk : kExitRefused;
}

}  // namespace

// Any name other than activate and renew runs ensure, so the caller must pass on no command but
// these three.
int RunOnlineCommand(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  if (command.name == "activate") {
    return Activate(command, system, out, err);
  }
  if (command.name == "renew") {
    return Renew(command, system, out, err);
  }
  return Ensure(command, system, out, err);
}

}  // namespace wren
