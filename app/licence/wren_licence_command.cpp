/*
 * Turns a wren-licence command line into text appended to `out` and `err` and an exit status.
 * RunWrenLicence first refuses secret key text among the arguments, then has Parse hold the rest
 * against kGrammars, and hands the resulting Command to one handler. The handlers here reach
 * files, the clock, the terminal and the machine through LicenceSystem. Helpers return either a
 * value or the reason there is none, which the handler passes to Fail. Parse has fixed the number
 * of operands by then, so handlers index them without checking.
 */
#include "app/licence/wren_licence_command.h"

#include <sodium.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "app/console/exit_status.h"
#include "app/licence/licence_command_line.h"
#include "app/licence/licence_reports.h"
#include "app/licence/online_commands.h"
#include "identity/code_escapes.h"
#include "identity/legacy_code.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_list.h"
#include "licence/legacy_check.h"
#include "licence/licence_check.h"
#include "licence/licence_format.h"
#include "licence/licence_keys.h"
#include "report/pasted_code.h"
#include "report/sent_report.h"
#include "wren_version.h"

namespace wren {

// For text from the command line, a file or the system that a message quotes. The UTF-8 pass runs
// first, so the escaping works on its result.
std::string Shown(std::string_view text) { return EscapedForTerminal(ValidUtf8(text)); }

// Returns the same status as Fail; the difference is only the pointer to --help, for a command
// line that is itself wrong.
int Usage(std::string& err, const std::string& problem) {
  err += "wren-licence: " + problem + "\nTry 'wren-licence --help'.\n";
  return kExitUsage;
}

// For a well-formed command whose file or value cannot be used, where the help text would not be
// of use.
int Fail(std::string& err, const std::string& problem) {
  err += "wren-licence: " + problem + "\n";
  return kExitUsage;
}

// The int is an exit status whose message is already in `err`, so a caller returns it as it is and
// adds nothing.
std::variant<std::string, int> ReadPublicKeyText(const std::string& operand, LicenceSystem& system, std::string& err) {
  // rfind from position 0 can match only at the start, so this is a prefix test. Whether the rest
  // is a key is left to the caller's ParseKeyring; any other operand is a path.
  if (operand.rfind(kPublicKeyPrefix, 0) == 0) {
    return operand;
  }
  FileText file = system.ReadFile(operand, kLargestKeyring);
  if (!file.text) {
    return Fail(err, "the public key is neither a key (" + std::string(kPublicKeyPrefix) +
                         "...) nor a file that can be read: " + Shown(file.why));
  }
  std::string key_text = std::move(*file.text);  // moved, so that a secret key read by mistake stands in one place alone
  // Searched for anywhere in the text, not only at its start, so a secret key below a comment line
  // or among a keyring's public keys is found too.
  if (key_text.find(kSecretKeyPrefix) != std::string::npos) {
    sodium_memzero(key_text.data(), key_text.size());
    return Fail(err, Shown(operand) + " holds the secret key; " + std::string(kGiveThePublicKey));
  }
  return key_text;
}

namespace {

// The piece names come from PieceKeyList(), as in the --tolerate message, so the two agree. The
// defaults (7 days, 10 seconds) and the exit statuses are plain text and have to be kept in step
// by hand.
std::string HelpText() {
  return "Makes and checks the licences a vendor binds to Wren machine codes: signed with the vendor's Ed25519\n"
         "secret key, checked offline with its public key.\n"
         "Usage: wren-licence new-key SECRET_FILE [--passphrase-file FILE | --no-passphrase]\n"
         "       wren-licence public-key SECRET_FILE [--passphrase-file FILE]\n"
         "       wren-licence issue SECRET_FILE --code CODE (--product NAME | --any-product)\n"
         "                          [--licensee TEXT] [--expires YYYY-MM-DD]\n"
         "                          [--tolerate PIECE[,PIECE...] | --any-machine] [--repair | --code-as-is]\n"
         "                          [--field NAME=VALUE]... [--passphrase-file FILE]\n"
         "       wren-licence check PUBLIC_KEY LICENCE_FILE [--code CODE] [--product NAME]\n"
         "                          [--at YYYY-MM-DD[THH:MM:SSZ]] [--json]\n"
         "       wren-licence show LICENCE_FILE [--json]\n"
         "       wren-licence activate DESK_URL --order-key-file FILE|- --out LICENCE [--code CODE]\n"
         "       wren-licence renew DESK_URL LICENCE --out LICENCE [--code CODE]\n"
         "       wren-licence ensure DESK_URL --licence FILE --key KEYRING --product NAME\n"
         "                          [--order-key-file FILE|-] [--renew-days N] [--json]\n"
         "       wren-licence --help | --version\n"
         "\n"
         "Commands:\n"
         "  new-key      write a new secret key to SECRET_FILE (readable by you alone, never over an existing\n"
         "               file), encrypted with a passphrase (asked twice on the terminal, or the first line\n"
         "               of --passphrase-file; --no-passphrase: not encrypted), and print its public key\n"
         "  public-key   print the public key of a secret key\n"
         "  issue        print a licence for CODE, signed with the secret key; it holds through the day\n"
         "               --expires names (UTC), and --tolerate names the pieces that may change (" +
         PieceKeyList() +
         ");\n"
         "               --product names the product it is for (--any-product: every product the key\n"
         "               signs), --any-machine lets every piece change; a code that e-mail damaged is\n"
         "               refused unless --repair (sign it without the damage) or --code-as-is; each\n"
         "               --field adds a field of your own (an order number, seats), signed and shown\n"
         "  check        whether the licence is genuine and holds on this machine (or for --code: a code,\n"
         "               or the customer's wren-code --json), for --product, now (or --at, UTC);\n"
         "               PUBLIC_KEY is the key's text or a file that\n"
         "               holds it, or a keyring: one key a line, # comments (it says which key signed)\n"
         "  show         the licence's fields, not checked\n"
         "  activate     ask the licence desk at DESK_URL for this machine's licence (or --code's) of the\n"
         "               order whose key is the first line of --order-key-file, and write it to --out\n"
         "  renew        ask the desk for a fresh licence in place of LICENCE, and write it to --out\n"
         "  ensure       what a product does at start-up: check --licence offline, activate when there is\n"
         "               none (with --order-key-file), renew it when it ends within --renew-days (7),\n"
         "               and print the state and its sentence (--json: the whole answer)\n"
         "The online commands take --timeout SECONDS (10) for the whole call, retries included, and\n"
         "https:// addresses (http:// to loopback only, unless --allow-http).\n"
         "LICENCE_FILE may be - for standard input. An encrypted secret key's passphrase is asked on the\n"
         "terminal, or read from --passphrase-file.\n"
         "\n"
         "Exit status: 0 success (check: the licence holds), 1 a genuine licence that does not hold here\n"
         "(another machine, expired, another product), 2 usage error or a file that is not a licence or key,\n"
         "3 the output could not be written, 4 the licence was not signed by this key (altered or forged).\n"
         "activate and renew: 0 a licence was written, 1 refused, 3 try again later (queued, the desk out\n"
         "of reach, too many requests), 2 usage; ensure: 0 the product may run (licensed, renewed,\n"
         "offline), 1 it may not, 2 usage.\n";
}

// What each command takes: its operands, and the options that take a value.
struct Grammar {
  // Compared whole with the first argument; abbreviations are not taken.
  std::string_view name;
  // The exact number, neither a minimum nor a maximum.
  std::size_t operands;
  // Each may be given once, as "--name value" or "--name=value".
  std::set<std::string_view> options;
  // Where this is false, --json falls through to the option lookup and is refused like an unknown
  // option.
  bool json;
  // Matched against the whole argument, so "--repair=yes" is no flag: it is looked up as an option
  // and refused.
  std::set<std::string_view> flags = {};  // options without a value, besides --json
};
// A new command needs a row here and a branch in RunWrenLicence; with the row alone it would end
// up in Show. The --field option of issue is not listed, because it may be repeated and Parse
// handles it apart.
const Grammar kGrammars[] = {
    {"new-key", 1, {"--passphrase-file"}, false, {"--no-passphrase"}},
    {"public-key", 1, {"--passphrase-file"}, false},
    {"issue", 1, {"--code", "--product", "--licensee", "--expires", "--tolerate", "--passphrase-file"}, false,
     {"--repair", "--code-as-is", "--any-product", "--any-machine"}},
    {"check", 2, {"--code", "--product", "--at"}, true},
    {"show", 1, {}, true},
    {"activate", 1, {"--order-key-file", "--out", "--code", "--timeout"}, false, {"--allow-http"}},
    {"renew", 2, {"--out", "--code", "--timeout"}, false, {"--allow-http"}},
    {"ensure", 1, {"--licence", "--key", "--product", "--order-key-file", "--renew-days", "--timeout"}, true,
     {"--allow-http"}},
};


// A secret key lives in a file of its own: never in a pipe, where it would pass through other programs' hands.
constexpr const char* kSecretKeyNeverStreamed =
    "a secret key is never read from standard input or written to standard output: name its file";

// The first argument that holds a secret key's text (a command line where `$(cat vendor.key)` stood for the
// public key, a file name, a date or a list of pieces), counted from 1, if any. No argument of any command is a
// secret key: the commands that use one take the name of its file.
std::optional<int> SecretKeyArgument(int argc, const char* const* argv) {
  // Starts at 1, past the program's name. The text is looked for inside each argument, so a key in
  // "--code=..." is found as well, and only the position is returned, so that the caller can point
  // at the argument without quoting it.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).find(kSecretKeyPrefix) != std::string_view::npos) {
      return i;
    }
  }
  return std::nullopt;
}

// The string is a bare problem sentence; RunWrenLicence gives it to Usage. Operands and options
// may be mixed in any order after the command's name. Which options a command needs, and which
// exclude each other, is left to its handler.
std::variant<Command, std::string> Parse(int argc, const char* const* argv) {
  if (argc < 2) {
    return std::string("a command is needed");
  }
  Command command;
  command.name = argv[1];
  // Returned before the table is searched, since these have no row. Whatever follows them is
  // ignored: "--help nonsense" still prints the help.
  if (command.name == "--help" || command.name == "-h" || command.name == "--version") {
    return command;
  }
  const Grammar* grammar = nullptr;
  for (const Grammar& candidate : kGrammars) {
    if (candidate.name == command.name) {
      grammar = &candidate;
    }
  }
  if (grammar == nullptr) {
    return "\"" + Shown(command.name) + "\" is not a command";
  }
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Only two dashes make an option, so "-" passes as an operand and can stand for standard
    // input. A lone "--" is not an end-of-options mark: it is refused as an unknown option, and a
    // file whose name begins with two dashes has to be given as "./--name".
    if (argument.size() < 2 || argument.substr(0, 2) != "--") {
      command.operands.emplace_back(argument);
      continue;
    }
    if (argument == "--json" && grammar->json) {
      command.as_json = true;
      continue;
    }
    // Unlike an option with a value, a flag given twice is not refused.
    if (grammar->flags.count(argument) != 0) {
      command.flags.emplace(argument);
      continue;
    }
    // The first '=' alone splits, so a value may hold more of them: "--field=seats=5" gives the
    // name "--field" and the value "seats=5". Without one, equals is npos and substr yields the
    // whole argument as the name.
    const std::size_t equals = argument.find('=');
    const std::string name(argument.substr(0, equals));
    if (name == "--field" && command.name == "issue") {  // the one option given as often as there are fields
      if (equals != std::string_view::npos) {
        command.fields.emplace_back(argument.substr(equals + 1));
      } else if (i + 1 < argc) {
        command.fields.emplace_back(argv[++i]);
      } else {
        return name + " needs a value (NAME=VALUE)";
      }
      continue;
    }
    if (grammar->options.count(name) == 0) {
      return "the option " + Shown(name) + " is not one of " + command.name;
    }
    if (command.options.count(name) != 0) {
      return name + " is given twice";
    }
    if (equals != std::string_view::npos) {
      command.options[name] = std::string(argument.substr(equals + 1));
    } else if (i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, which is how
      // "--order-key-file -" works. Advancing i keeps the loop from reading it again as an
      // operand.
      command.options[name] = argv[++i];
    } else {
      return name + " needs a value";
    }
  }
  // Counted only after the loop, because operands may stand after options. For example, "check
  // vendor.pub" gives "check takes 2 operands, not 1".
  if (command.operands.size() != grammar->operands) {
    return command.name + " takes " + std::to_string(grammar->operands) +
           (grammar->operands == 1 ? " file" : " operands") + ", not " + std::to_string(command.operands.size());
  }
  return command;
}

// Why a --code is no code, from its reading.
std::string CodeProblem(const ReadCode& read) {
  // Needs read.error to be set, so it is called only when read.code is empty. Text that is not
  // UTF-8 gets no character position in its message.
  if (read.not_utf8) {
    return "--code: " + read.error->reason;
  }
  return "--code is not a machine code (character " + std::to_string(read.error->position) +
         "): " + OneLineReason(read);
}

// The code given with --code (raw, as wren-code shows it, or the customer's wren-code --json), or why it is none;
// nothing for this machine's.
std::optional<std::variant<DecodedMachineCode, std::string>> GivenCode(const Command& command) {
  // Three outcomes: an empty optional when there is no --code, a decoded code, or the reason the
  // given text is none. Callers have to test the optional before the variant.
  const auto given = command.options.find("--code");
  if (given == command.options.end()) {
    return std::nullopt;
  }
  const std::optional<SentReport> sent = ReadSentReport(given->second);
  // A report's own machine code is read if the value is a report, else the value itself. Repair is
  // off, so a damaged code is judged as it stands; only Issue offers to repair one.
  ReadCode read = ReadPasted(sent ? sent->machine_code : given->second, false);
  if (!read.code) {
    return CodeProblem(read);
  }
  return *std::move(read.code);
}

// A passphrase in memory: wiped when it goes.
struct Passphrase {
  // Unset means there is no passphrase, either because none is wanted or because none could be
  // had; `why` is filled in the second case.
  std::optional<std::string> text;
  std::string why;  // when there is none
  Passphrase() = default;
  // A copy would leave the passphrase in one more place, so the object is passed by reference and
  // filled in by the function that gets it.
  Passphrase(const Passphrase&) = delete;
  Passphrase& operator=(const Passphrase&) = delete;
  // Runs on every return from the owning function, so early exits need no wiping of their own.
  // sodium_memzero is used because a plain memset just before the string goes may be optimised
  // away.
  ~Passphrase() {
    if (text) {
      std::string& typed = *text;
      sodium_memzero(typed.data(), typed.size());
    }
  }
};

// The passphrase in --passphrase-file: the file's first line, without its line end.
void ReadPassphraseFile(const std::string& path, LicenceSystem& system, Passphrase& passphrase) {
  // The two extra bytes leave room for a CR LF after a passphrase of the greatest length.
  FileText file = system.ReadFile(path, kLongestPassphrase + 2);
  if (!file.text) {
    passphrase.why = "--passphrase-file " + Shown(file.why);
    return;
  }
  std::string& text = *file.text;
  const std::size_t end = text.find_first_of("\r\n");
  // Further line ends after the first line are allowed, further text is not: "abc\n\n" is one
  // line, "abc\ndef" is two. It has to be worked out before the cut below, which removes the
  // evidence.
  const bool one_line = end == std::string::npos || text.find_first_not_of("\r\n", end) == std::string::npos;
  if (end != std::string::npos) {
    // Zeroed before the resize, because shrinking a string leaves the old bytes in its buffer.
    sodium_memzero(text.data() + end, text.size() - end);
    text.resize(end);
  }
  if (text.empty() || !one_line || text.size() > kLongestPassphrase) {
    // Zeroing keeps the size, so the message below can still tell an empty passphrase from one
    // that is too long.
    sodium_memzero(text.data(), text.size());
    passphrase.why = "--passphrase-file " + Shown(path) +
                     (text.empty() ? ": the file holds no passphrase (it is empty, or its first line is)"
                                   : !one_line ? ": the file holds more than one line; a passphrase is one line"
                                               : ": the passphrase is longer than " +
                                                     std::to_string(kLongestPassphrase) + " bytes");
    return;
  }
  passphrase.text = std::move(text);
}

// The passphrase of an encrypted secret key: --passphrase-file, else asked on the terminal.
void PassphraseFor(const Command& command, const std::string& key_path, LicenceSystem& system,
                   Passphrase& passphrase) {
  // When --passphrase-file is given it decides alone: if the file fails, the reason stands in
  // passphrase.why and the terminal is not tried.
  if (const auto file = command.options.find("--passphrase-file"); file != command.options.end()) {
    ReadPassphraseFile(file->second, system, passphrase);
    return;
  }
  // Asked once, without confirmation. A wrong passphrase comes to light only when ParseSecretKey
  // tries it.
  passphrase.text = system.AskPassphrase("Passphrase of " + Shown(key_path) + ": ");
  if (!passphrase.text) {
    passphrase.why = "the secret key " + Shown(key_path) +
                     " is encrypted, and there is no terminal to ask for its passphrase on: give --passphrase-file FILE";
  }
}

// Shared by public-key and issue. The string is the reason there is no key, already made fit to
// show, without the program's prefix.
std::variant<SecretKey, std::string> ReadSecretKey(const std::string& path, const Command& command,
                                                   LicenceSystem& system) {
  if (path == "-") {
    return std::string(kSecretKeyNeverStreamed);
  }
  FileText file = system.ReadSecretKeyFile(path);
  if (!file.text) {
    return Shown(file.why);
  }
  std::string& secret_text = *file.text;
  Passphrase passphrase;
  // A passphrase is sought only for an encrypted file. For a plain one, --passphrase-file is
  // accepted but never opened, and nobody is asked.
  if (IsEncryptedSecretKeyFile(secret_text)) {
    PassphraseFor(command, path, system, passphrase);
    if (!passphrase.text) {
      // The file's text is an ordinary string that does not wipe itself, so this early return has
      // to do it.
      sodium_memzero(secret_text.data(), secret_text.size());
      return passphrase.why;
    }
  }
  std::variant<SecretKey, std::string> key = ParseSecretKey(secret_text, passphrase.text.value_or(""));
  // Wiped before the result is looked at, so that success and failure are both covered.
  sodium_memzero(secret_text.data(), secret_text.size());
  if (auto* why = std::get_if<std::string>(&key)) {
    return Shown(path) + ": " + *why;
  }
  return key;
}


// Each check comes before the key pair is made, and the public key is printed only once the secret
// file exists. So a refusal leaves no file behind, and no public key is shown whose secret key was
// not saved.
int NewKey(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  if (command.operands[0] == "-") {
    return Fail(err, kSecretKeyNeverStreamed);
  }
  // Encrypted unless said otherwise: with --passphrase-file, else a passphrase typed twice on the terminal.
  const bool plain = command.flags.count("--no-passphrase") != 0;
  Passphrase passphrase;
  if (plain && command.options.count("--passphrase-file") != 0) {
    return Usage(err, "--passphrase-file and --no-passphrase exclude each other");
  }
  if (command.options.count("--passphrase-file") != 0) {
    ReadPassphraseFile(command.options.at("--passphrase-file"), system, passphrase);
    if (!passphrase.text) {
      return Fail(err, passphrase.why);
    }
  } else if (!plain) {
    passphrase.text = system.AskPassphrase("Passphrase for the new secret key: ");
    if (!passphrase.text) {
      return Usage(err, "new-key encrypts the secret key with a passphrase, and there is no terminal to ask for "
                        "one on: give --passphrase-file FILE, or --no-passphrase for a key kept in a vault or in a "
                        "file only its owner may read");
    }
    // Asked for again because a slip in typing would lock the key: nothing else could open the
    // file. The length is checked only after both prompts.
    Passphrase again;
    again.text = system.AskPassphrase("The same passphrase again: ");
    // The same upper limit as in ReadPassphraseFile, so a passphrase typed here can later be given
    // with --passphrase-file too.
    if (passphrase.text->empty() || passphrase.text->size() > kLongestPassphrase) {
      return Fail(err, "a passphrase has 1 to " + std::to_string(kLongestPassphrase) +
                           " bytes (--no-passphrase makes a key without one); nothing was written");
    }
    // A second prompt that yields nothing counts as a difference, and is tested first so that an
    // unset optional is not read.
    if (!again.text || *again.text != *passphrase.text) {
      return Fail(err, "the two passphrases differ; nothing was written");
    }
  }
  // Both ways of giving a passphrase refuse an empty one, so the fallback is used only with
  // --no-passphrase.
  const KeyPairTexts pair = NewKeyPair(passphrase.text.value_or(""));
  if (const std::optional<std::string> why = system.CreateSecretKeyFile(command.operands[0], pair.secret_file)) {
    return Fail(err, Shown(*why));
  }
  // Only the public key goes to `out`, so that it can be redirected to a file; the notice goes to
  // `err`.
  out += pair.public_key + "\n";
  // Said so that it stays true when the public key could not be written (a full disk): the key was made.
  err += "wren-licence: the secret key is in " + Shown(command.operands[0]) +
         (passphrase.text ? ", encrypted with its passphrase" : ", not encrypted") + "; keep it offline and backed up. Its public key, for your program, is printed above (wren-licence "
         "public-key " + Shown(command.operands[0]) + " prints it again).\n";
  return kExitOk;
}

// The public key is worked out from the secret one, so an encrypted file needs its passphrase here
// as well.
int PublicKeyCommand(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  const std::variant<SecretKey, std::string> key = ReadSecretKey(command.operands[0], command, system);
  if (const auto* why = std::get_if<std::string>(&key)) {
    return Fail(err, *why);
  }
  out += PublicKeyText(PublicKeyOf(std::get<SecretKey>(key))) + "\n";
  return kExitOk;
}

// Gathers and checks all the fields before it reads the secret key, so a bad option is reported
// without asking for a passphrase. `out` is touched only after signing and the size check, so a
// failure leaves no partial licence there.
int Issue(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  // Keeps an option that is absent apart from one given with empty text; the product checks below
  // depend on that.
  const auto option = [&command](const char* name) -> std::optional<std::string> {
    const auto found = command.options.find(name);
    return found == command.options.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  if (!option("--code")) {
    return Usage(err, "issue needs --code CODE, the customer's machine code");
  }
  const bool repair = command.flags.count("--repair") != 0;
  const bool as_is = command.flags.count("--code-as-is") != 0;
  if (repair && as_is) {
    return Usage(err, "--repair and --code-as-is exclude each other");
  }
  LicenceFields fields;
  // A code that mail damaged would give a licence that never holds: it is signed only as the vendor chooses.
  const ReadCode read = ReadPasted(*option("--code"), repair);
  if (!read.code) {
    return Fail(err, CodeProblem(read));
  }
  if (!read.damage.empty() && !repair && !as_is) {
    // Quotes the first sign of damage and counts the rest: with three of them, the first is shown,
    // "and 2 more".
    std::string problem = "--code looks damaged in transit (" + Shown(read.damage.front()) +
                          (read.damage.size() > 1 ? ", and " + std::to_string(read.damage.size() - 1) + " more" : "") +
                          "); a licence for it would not hold on the customer's machine. ";
    problem += read.repaired_code ? "Without the damage it reads " + Shown(*read.repaired_code) +
                                        ": give --repair to sign that, or --code-as-is to sign the code as it stands"
                                  : "Ask for the code again, or give --code-as-is to sign it as it stands";
    return Fail(err, problem);
  }
  // The licence gets the code as it was read, not the raw text of --code.
  fields.code = ToUtf8(read.code->machine_code);
  // The pointers let one UTF-8 check fill both fields. A missing --licensee is no error; a missing
  // --product is dealt with further down.
  for (const auto& [name, value] : {std::pair{"--product", &fields.product}, {"--licensee", &fields.licensee}}) {
    if (const std::optional<std::string> text = option(name)) {
      if (FirstInvalidUtf8Byte(*text)) {
        return Fail(err, std::string(name) + ": the text is not valid UTF-8");
      }
      *value = *text;
    }
  }
  fields.issued = UtcDateOf(system.Now());
  if (const std::optional<std::string> expires = option("--expires")) {
    fields.expires = ParseDate(*expires);
    if (!fields.expires) {
      return Fail(err, "--expires: \"" + Shown(*expires) + "\" is not a date (YYYY-MM-DD)");
    }
    // Whole days are compared, so a licence may expire today: it then holds through the end of
    // that day in UTC.
    if (DaysSinceEpoch(*fields.expires) < DaysSinceEpoch(fields.issued)) {
      return Fail(err, "--expires: " + *expires + " is before today (" + FormatDate(fields.issued) + ", UTC)");
    }
  }
  if (const std::optional<std::string> tolerate = option("--tolerate")) {
    const PieceList named = ParsePieceList(*tolerate);
    if (named.unknown) {
      return Fail(err, "--tolerate: \"" + Shown(*tolerate) + "\" names something that is not a piece; the pieces are " +
                           PieceKeyList());
    }
    fields.tolerated = named.pieces;
  }
  for (const std::string& given : command.fields) {
    // Split at the first '=', so "note=a=b" gives the name "note" and the value "a=b".
    const std::size_t equals = given.find('=');
    if (equals == std::string::npos) {
      return Usage(err, "--field \"" + Shown(given) + "\" is not NAME=VALUE");
    }
    ExtraField field{given.substr(0, equals), given.substr(equals + 1)};
    // Checked before the name is used any further: the messages after this one quote it without
    // escaping.
    if (const std::optional<std::string> why = WhyNotAnExtraFieldName(field.name)) {
      return Usage(err, "--field \"" + Shown(field.name) + "\": " + *why);
    }
    if (FirstInvalidUtf8Byte(field.value)) {
      return Fail(err, "--field " + field.name + ": the value is not valid UTF-8");
    }
    // Names are compared exactly, and the fields stay in the order in which they were given.
    for (const ExtraField& earlier : fields.extra) {
      if (earlier.name == field.name) {
        return Usage(err, "--field " + field.name + " is given twice");
      }
    }
    fields.extra.push_back(std::move(field));
  }
  // A licence for every product, or for any machine, is made only when the vendor says so outright.
  const bool any_product = command.flags.count("--any-product") != 0;
  // The two are equal in just the two wrong cases: both given, or neither. any_product then tells
  // which of the two it is.
  if (any_product == option("--product").has_value()) {
    return Usage(err, any_product ? "--product and --any-product exclude each other"
                                  : "issue needs --product NAME, the product the licence is for (or --any-product "
                                    "for a licence that holds for every product this key signs)");
  }
  // An empty product name means every product, so letting it through would do what --any-product
  // does without its being said.
  if (option("--product") && fields.product.empty()) {
    return Usage(err, "--product: the name is empty (give the product's name, or --any-product)");
  }
  if (command.flags.count("--any-machine") != 0) {
    if (option("--tolerate")) {
      return Usage(err, "--tolerate and --any-machine exclude each other (--any-machine tolerates every piece)");
    }
    // The same effect as naming every piece, which is why the branch below refuses such a
    // --tolerate list and asks for this flag instead.
    fields.tolerated.fill(true);
  } else if (std::all_of(fields.tolerated.begin(), fields.tolerated.end(), [](bool tolerated) { return tolerated; })) {
    return Usage(err, "--tolerate names every piece, so the licence would hold on any machine: give --any-machine "
                      "to mean that");
  }
  const std::variant<SecretKey, std::string> key = ReadSecretKey(command.operands[0], command, system);
  if (const auto* why = std::get_if<std::string>(&key)) {
    return Fail(err, *why);
  }
  const std::string licence = IssueLicence(std::get<SecretKey>(key), fields);
  // The size is known only once the licence is made. Check and Show read a licence with this same
  // limit, so a larger one could not be checked afterwards.
  if (licence.size() > kLargestLicence) {
    return Fail(err, "the licence would be " + std::to_string(licence.size()) + " bytes, more than a reader takes (" +
                         std::to_string(kLargestLicence) + "): shorten the licensee or the product");
  }
  // `out` holds the licence alone, so that it can be redirected straight to a file; the warnings
  // go to `err` and leave the status at success.
  out += licence;
  // Licences that hold everywhere are made on purpose only.
  if (fields.product.empty()) {
    err += "wren-licence: warning: without --product the licence holds for every product this key signs\n";
  }
  if (std::all_of(fields.tolerated.begin(), fields.tolerated.end(), [](bool tolerated) { return tolerated; })) {
    err += "wren-licence: warning: the licence tolerates every piece, so it holds on any machine\n";
  }
  return kExitOk;
}

// Reads the key, the licence, the code and the time in that order and stops at the first that
// fails. The verdict and the exit status come from PrintCheck, by one of two paths: a code alone,
// or a machine with its 1.x reading.
int Check(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  const std::variant<std::string, int> key_text = ReadPublicKeyText(command.operands[0], system, err);
  if (const int* failed = std::get_if<int>(&key_text)) {
    return *failed;
  }
  const std::variant<Keyring, std::string> keyring = ParseKeyring(std::get<std::string>(key_text));
  if (const auto* why = std::get_if<std::string>(&keyring)) {
    return Fail(err, *why);
  }
  const FileText licence = system.ReadFile(command.operands[1], kLargestLicence);
  if (!licence.text) {
    return Fail(err, Shown(licence.why));
  }
  const std::optional<std::variant<DecodedMachineCode, std::string>> given = GivenCode(command);
  // Null both when there is no --code and when the code was read, so only a code that could not be
  // read stops here.
  if (const auto* why = given ? std::get_if<std::string>(&*given) : nullptr) {
    return Fail(err, *why);
  }
  std::int64_t at = system.Now();
  // This `given` is the --at option and hides the outer one only within the if; below it, the name
  // means the code again.
  if (const auto given = command.options.find("--at"); given != command.options.end()) {
    const std::optional<std::int64_t> instant = ParseInstant(given->second);
    if (!instant) {
      return Usage(err, "--at: \"" + Shown(given->second) + "\" is not a date (YYYY-MM-DD) or a time (YYYY-MM-DDTHH:MM:SSZ, UTC)");
    }
    at = *instant;
  }
  const auto product = command.options.find("--product");
  const std::optional<std::string> product_name =
      product == command.options.end() ? std::nullopt : std::optional<std::string>(product->second);
  // A customer's wren-code --json as --code brings the 1.x reading of their session; a code brings none.
  const std::optional<SentReport> sent =
      given ? ReadSentReport(command.options.find("--code")->second) : std::nullopt;
  // GivenCode returns only the decoded code, so the report was read a second time for its 1.x
  // part. A plain code, or a report without that part, is checked here, with the second half of
  // the result left empty.
  if (given && !(sent && sent->legacy)) {
    const DecodedMachineCode& current = std::get<DecodedMachineCode>(*given);
    return PrintCheck({CheckLicence(*licence.text, std::get<Keyring>(keyring), product_name, current, at), {}},
                      current, command.operands[1], command.as_json, out, err);
  }
  // This machine, or the customer's, where a licence of 1.x may be bound to the code 1.x composed in the session.
  const LegacyCode here = sent ? *sent->legacy : PressLegacyCode(system.Machine());
  // If `sent` is set here, its legacy part is set too, as the branch above took the other case.
  // The code is decoded from the 1.x reading and not taken from `given`; std::get below needs that
  // decoding to succeed, and throws otherwise.
  const DecodeResult current = DecodeMachineCodeExactly(FromUtf8(here.machine_code).value_or(CString()));
  return PrintCheck(CheckLicenceHere(*licence.text, std::get<Keyring>(keyring), product_name, here, at),
                    std::get<DecodedMachineCode>(current), command.operands[1], command.as_json, out, err);
}

// Takes no key and only parses, so the fields it prints say nothing about whether the signature is
// genuine.
int Show(const Command& command, LicenceSystem& system, std::string& out, std::string& err) {
  const FileText file = system.ReadFile(command.operands[0], kLargestLicence);
  if (!file.text) {
    return Fail(err, Shown(file.why));
  }
  const std::variant<Licence, LicenceFormatError> licence = ParseLicence(*file.text);
  if (const auto* error = std::get_if<LicenceFormatError>(&licence)) {
    // A line number of 0 stands for an error that belongs to no single line, and is left out of
    // the message.
    return Fail(err, Shown(command.operands[0]) + " is not a licence" +
                         (error->line > 0 ? " (line " + std::to_string(error->line) + ")" : "") + ": " +
                         error->reason);
  }
  PrintShown(std::get<Licence>(licence), command.as_json, out);
  return kExitOk;
}

}  // namespace

// The order of the gates matters: the secret key test comes before parsing, since Parse quotes
// arguments in its messages, and the library is started before any handler runs.
int RunWrenLicence(int argc, const char* const* argv, LicenceSystem& system, std::string& out, std::string& err) {
  // Before anything can quote an argument in a message.
  if (const std::optional<int> secret = SecretKeyArgument(argc, argv)) {
    return Usage(err, "argument " + std::to_string(*secret) + " is the secret key; " + std::string(kGiveThePublicKey) +
                          ". A secret key is read only from its file, never from the command line");
  }
  std::variant<Command, std::string> parsed = Parse(argc, argv);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    return Usage(err, *problem);
  }
  const Command& command = std::get<Command>(parsed);
  // Help and version are answered before CryptoReady, so they work even where the library cannot
  // start.
  if (command.name == "--help" || command.name == "-h") {
    out += HelpText();
    return kExitOk;
  }
  if (command.name == "--version") {
    out += std::string("wren-licence ") + WREN_VERSION_TEXT + '\n';
    return kExitOk;
  }
  if (!CryptoReady()) {
    err += "wren-licence: the cryptographic library could not start (no source of randomness)\n";
    return kExitUsage;
  }
  if (command.name == "new-key") {
    return NewKey(command, system, out, err);
  }
  if (command.name == "public-key") {
    return PublicKeyCommand(command, system, out, err);
  }
  if (command.name == "issue") {
    return Issue(command, system, out, err);
  }
  if (command.name == "check") {
    return Check(command, system, out, err);
  }
  if (command.name == "activate" || command.name == "renew" || command.name == "ensure") {
    return RunOnlineCommand(command, system, out, err);
  }
  // Parse lets through only names in kGrammars, and the others are handled above, so "show" is
  // what remains.
  return Show(command, system, out, err);
}

}  // namespace wren
