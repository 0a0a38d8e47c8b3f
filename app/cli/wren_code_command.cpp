#include "app/cli/wren_code_command.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/cli/code_reports.h"
#include "identity/code_escapes.h"
#include "identity/legacy_code.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_list.h"
#include "identity/pieces.h"
#include "wren_version.h"

namespace wren {
namespace {

// wren-code starts once for every code it prints, so its start-up is most of what it costs: its few options are
// read here by hand, without the C++ streams or option tables that a parsing library sets up on every start.
std::string HelpText() {
  return "Prints the machine code of this computer: one line built from the processor signature, the serial number\n"
    "of drive 0, the time-zone offset, the OS version, the system language and the host's IPv4 address.\n"
    "Send it to the software vendor who binds your licence to it. Vendors can take a code apart with --decode,\n"
    "see what changed between two codes with --compare, and ask with --match whether a machine still holds its\n"
    "licence.\n"
    "Usage: wren-code [--json]\n"
    "       wren-code [--json] [--repair] --decode CODE\n"
    "       wren-code [--json] [--repair] --compare OLD NEW\n"
    "       wren-code [--json] [--repair] --match LICENSED CURRENT [--tolerate PIECE[,PIECE...]]\n"
    "       wren-code --legacy\n"
    "       wren-code --help | --version\n"
    "\n"
    "Options:\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "  --json              print the result as one JSON object (with this machine: every piece, why a\n"
    "                      probe fell back, the hypervisor or container it runs in, and warnings\n"
    "                      where the code may name a kind of machine rather than one machine)\n"
    "  --legacy            print the code Wren 1.x gave in this session: on Linux the language and the\n"
    "                      time zone of this process's environment (LC_ALL, LC_MESSAGES, LANG; TZ)\n"
    "                      instead of the system's, which codes use since 2.0.0.0; a licence issued for\n"
    "                      it keeps holding here\n"
    "  --decode CODE       take a machine code apart into its pieces\n"
    "  --compare OLD NEW   show which pieces differ between two codes\n"
    "  --match LICENSED CURRENT\n"
    "                      whether CURRENT still holds the licence bound to LICENSED: every piece that\n"
    "                      differs must be tolerated; CURRENT (or NEW) may be the customer's\n"
    "                      wren-code --json, which says what Wren 1.x made in their session\n"
    "  --tolerate PIECES   with --match: the pieces allowed to differ, by name, separated by commas\n"
    "                      (" + PieceKeyList() + ")\n"
    "  --repair            read a code that e-mail or a chat program damaged (a line break, a\n"
    "                      quoted-printable soft break, a zero-width or no-break space, a \"> \" quote\n"
    "                      mark) as it reads without the damage; without --repair the damage is only\n"
    "                      named, and the repaired code shown\n"
    "\n"
    "Exit status: 0 success (codes equal for --compare, the licence holds for --match), 1 the compared codes\n"
    "differ or the licence does not hold, 2 usage error or a text that is not a machine code,\n"
    "3 the output could not be written (a full disk, a closed standard output or pipe), 4 with --repair:\n"
    "equal or holding only as repaired, where the repair changed a character a drive serial may hold.\n";
}

struct Command {
  bool help = false;
  bool version = false;
  bool as_json = false;
  bool repair = false;
  bool legacy = false;
  std::optional<std::string> decode;
  std::optional<std::pair<std::string, std::string>> compare;
  std::optional<std::pair<std::string, std::string>> match;
  std::optional<std::string> tolerate;
};

// The command line read one argument at a time. An option's values follow it, the first one also as
// "--option=VALUE"; an argument that begins with "-" is never a value, as no machine code does.
class Arguments {
 public:
  Arguments(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  bool Done() const { return next_ >= argc_; }

  // The next argument; an attached "=VALUE" is kept for TakeValue.
  std::string_view TakeOption() {
    std::string_view argument = argv_[next_++];
    has_attached_ = false;
    if (argument.rfind("--", 0) == 0) {
      if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
        attached_ = argument.substr(equals + 1);
        has_attached_ = true;
        argument = argument.substr(0, equals);
      }
    }
    return argument;
  }

  // A value of the option just taken, or nothing when the command line has none there.
  std::optional<std::string> TakeValue() {
    if (has_attached_) {
      has_attached_ = false;
      return std::string(attached_);
    }
    if (Done() || std::string_view(argv_[next_]).rfind('-', 0) == 0) {
      return std::nullopt;
    }
    return std::string(argv_[next_++]);
  }

  // A value attached to an option that takes none.
  bool HasUnusedValue() const { return has_attached_; }

 private:
  int argc_;
  const char* const* argv_;
  int next_ = 1;
  std::string_view attached_;
  bool has_attached_ = false;
};

// Takes the value an option needs into `value`; false, with the problem said, when the option is given twice or
// its value is missing.
bool TakeOne(Arguments& arguments, std::string_view option, const char* needs, std::optional<std::string>& value,
             std::string& problem) {
  if (value) {
    problem = std::string(option) + " is given twice";
    return false;
  }
  value = arguments.TakeValue();
  if (!value) {
    problem = std::string(option) + " needs " + needs;
    return false;
  }
  return true;
}

// The same for an option that takes two codes.
bool TakeTwo(Arguments& arguments, std::string_view option, const char* needs,
             std::optional<std::pair<std::string, std::string>>& codes, std::string& problem) {
  if (codes) {
    problem = std::string(option) + " is given twice";
    return false;
  }
  std::optional<std::string> first = arguments.TakeValue();
  std::optional<std::string> second = first ? arguments.TakeValue() : std::nullopt;
  if (!first || !second) {
    problem = std::string(option) + " needs " + needs;
    return false;
  }
  codes = std::make_pair(std::move(*first), std::move(*second));
  return true;
}

// The command an argument list asks for, or what is wrong with it.
std::optional<Command> Parse(int argc, const char* const* argv, std::string& problem) {
  Command command;
  // The options that take no value may stand anywhere, between an option and its values too
  // ("--decode --repair CODE"): they are taken out first.
  std::vector<const char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      command.help = true;
    } else if (argument == "--version") {
      command.version = true;
    } else if (argument == "--json") {
      command.as_json = true;
    } else if (argument == "--repair") {
      command.repair = true;
    } else if (argument == "--legacy") {
      command.legacy = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  Arguments arguments(static_cast<int>(rest.size()), rest.data());
  while (!arguments.Done()) {
    const std::string_view option = arguments.TakeOption();
    if (option == "--decode") {
      if (!TakeOne(arguments, option, "a code", command.decode, problem)) {
        return std::nullopt;
      }
    } else if (option == "--compare") {
      if (!TakeTwo(arguments, option, "two codes, OLD and NEW", command.compare, problem)) {
        return std::nullopt;
      }
    } else if (option == "--match") {
      if (!TakeTwo(arguments, option, "two codes, LICENSED and CURRENT", command.match, problem)) {
        return std::nullopt;
      }
    } else if (option == "--tolerate") {
      if (!TakeOne(arguments, option, "the names of pieces, separated by commas", command.tolerate, problem)) {
        return std::nullopt;
      }
    } else if (option == "-h" || option == "--help" || option == "--version" || option == "--json" ||
               option == "--repair" || option == "--legacy") {
      // with "=VALUE": said below
    } else if (!option.empty() && option[0] == '-') {
      problem = "the option " + std::string(option) + " is not known";
      return std::nullopt;
    } else {
      problem = "the argument " + std::string(option) + " was not expected";
      return std::nullopt;
    }
    if (arguments.HasUnusedValue()) {
      problem = "the option " + std::string(option) + " takes no value";
      return std::nullopt;
    }
  }
  if (static_cast<int>(command.decode.has_value()) + static_cast<int>(command.compare.has_value()) +
          static_cast<int>(command.match.has_value()) > 1) {
    problem = "--decode, --compare and --match exclude each other";
    return std::nullopt;
  }
  if (command.tolerate && !command.match) {
    problem = "--tolerate goes with --match";
    return std::nullopt;
  }
  if (command.repair && !command.decode && !command.compare && !command.match) {
    problem = "--repair goes with --decode, --compare or --match";
    return std::nullopt;
  }
  if (command.legacy && (command.as_json || command.decode || command.compare || command.match)) {
    problem = "--legacy stands alone: it prints this machine's code by the rule of Wren 1.x";
    return std::nullopt;
  }
  return command;
}

// The pieces a --tolerate list names, or what is wrong with it.
std::optional<PieceFlags> ToleratedPieces(std::string_view list, std::string& problem) {
  const PieceList read = ParsePieceList(list);
  if (read.unknown) {
    problem = "--tolerate: \"" + *read.unknown + "\" is not a piece; the pieces are " + PieceKeyList();
    return std::nullopt;
  }
  return read.pieces;
}

// Two arguments side by side that make a machine code together where neither is one: a code split by a space,
// as a mail program's line break or a careless paste leaves it. The pair's positions (from 1), if there is one.
std::optional<std::pair<int, int>> SplitCode(int argc, const char* const* argv) {
  const auto is_code = [](const std::string& text) {
    const std::optional<CString> wide = FromUtf8(text);
    return wide && std::holds_alternative<DecodedMachineCode>(DecodeMachineCode(*wide));
  };
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string first = argv[i];
    const std::string second = argv[i + 1];
    if (first.rfind("--", 0) == 0 || second.rfind("--", 0) == 0 || is_code(first)) {
      continue;
    }
    std::string joined = first;
    joined += second;
    std::string spaced = first;
    spaced += ' ';
    spaced += second;
    if (is_code(joined) || is_code(spaced)) {
      return std::make_pair(i, i + 1);
    }
  }
  return std::nullopt;
}

// What a person reads after a usage error that may come from a code split in two.
std::string SplitCodeNote(int argc, const char* const* argv) {
  const std::optional<std::pair<int, int>> split = SplitCode(argc, argv);
  if (!split) {
    return "";
  }
  return "wren-code: arguments " + std::to_string(split->first) + " and " + std::to_string(split->second) +
         " look like one machine code split in two by a space: put the whole code in quotes\n";
}

}  // namespace

int RunWrenCode(int argc, const char* const* argv, Platform& platform, OutputTarget target, std::string& out,
                std::string& err) {
  std::string problem;
  const std::optional<Command> command = Parse(argc, argv, problem);
  if (!command) {
    // The problem may quote an argument, which may hold anything: shown as every other text is.
    err += "wren-code: " + EscapedForTerminal(ValidUtf8(problem)) + "\n" + SplitCodeNote(argc, argv) +
           "Try 'wren-code --help' for more information.\n";
    return kExitUsage;
  }
  if (command->help) {
    out += HelpText();
    return kExitOk;
  }
  if (command->version) {
    out += std::string("wren-code ") + WREN_VERSION_TEXT + '\n';
    return kExitOk;
  }
  const ReportStyle style{command->as_json, command->repair};
  if (command->decode) {
    const int status = PrintDecoded(*command->decode, style, out, err);
    if (status == kExitUsage) {
      err += SplitCodeNote(argc, argv);
    }
    return status;
  }
  if (command->compare) {
    const int status = PrintComparison(command->compare->first, command->compare->second, style, platform, out, err);
    if (status == kExitUsage) {
      err += SplitCodeNote(argc, argv);
    }
    return status;
  }
  if (command->match) {
    std::string tolerate_problem;
    const std::optional<PieceFlags> tolerated =
        command->tolerate ? ToleratedPieces(*command->tolerate, tolerate_problem) : PieceFlags{};
    if (!tolerated) {
      err += "wren-code: " + EscapedForTerminal(ValidUtf8(tolerate_problem)) + "\n";
      return kExitUsage;
    }
    const int status = PrintMatch(command->match->first, command->match->second, *tolerated, style, platform, out, err);
    if (status == kExitUsage) {
      err += SplitCodeNote(argc, argv);
    }
    return status;
  }
  // The plain answer is the code alone, which scripts read; only JSON says where it was made.
  if (command->legacy) {
    const std::string code = PressLegacyCode(platform).code;
    out += (target == OutputTarget::kTerminal ? EscapedForTerminal(code) : code) + '\n';
  } else if (command->as_json) {
    PrintMachine(ReportMachine(platform), out);
  } else {
    PrintCode(PressMachineCode(platform), target == OutputTarget::kTerminal, out);
  }
  return kExitOk;
}

}  // namespace wren
