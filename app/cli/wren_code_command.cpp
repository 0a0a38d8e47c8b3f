#include "app/cli/wren_code_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "app/cli/code_reports.h"
#include "identity/machine_code.h"
#include "wren_version.h"

namespace wren {
namespace {

// wren-code starts once for every code it prints, so its start-up is most of what it costs: its few options are
// read here by hand, without the C++ streams or option tables that a parsing library sets up on every start.
constexpr const char* kHelp =
    "Prints the machine code of this computer: one line built from the processor signature, the serial number\n"
    "of drive 0, the time-zone offset, the OS version, the system language and the host's IPv4 address.\n"
    "Send it to the software vendor who binds your licence to it. Vendors can take a code apart with --decode\n"
    "and see what changed between two codes with --compare.\n"
    "Usage: wren-code [--json] [--decode CODE | --compare OLD NEW]\n"
    "       wren-code --help | --version\n"
    "\n"
    "Options:\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "  --json              print the result as one JSON object (with this machine: every piece and why a\n"
    "                      probe fell back)\n"
    "  --decode CODE       take a machine code apart into its pieces\n"
    "  --compare OLD NEW   show which pieces differ between two codes\n"
    "\n"
    "Exit status: 0 success (codes equal for --compare), 1 the compared codes differ,\n"
    "2 usage error or a text that is not a machine code, 3 the output could not be written\n"
    "(a full disk, a closed standard output or pipe).\n";

struct Command {
  bool help = false;
  bool version = false;
  bool as_json = false;
  std::optional<std::string> decode;
  std::optional<std::pair<std::string, std::string>> compare;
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

// The command an argument list asks for, or what is wrong with it.
std::optional<Command> Parse(int argc, const char* const* argv, std::string& problem) {
  Command command;
  Arguments arguments(argc, argv);
  while (!arguments.Done()) {
    const std::string_view option = arguments.TakeOption();
    if (option == "--decode") {
      if (command.decode) {
        problem = "--decode is given twice";
        return std::nullopt;
      }
      command.decode = arguments.TakeValue();
      if (!command.decode) {
        problem = "--decode needs a code";
        return std::nullopt;
      }
    } else if (option == "--compare") {
      if (command.compare) {
        problem = "--compare is given twice";
        return std::nullopt;
      }
      std::optional<std::string> old_code = arguments.TakeValue();
      std::optional<std::string> new_code = old_code ? arguments.TakeValue() : std::nullopt;
      if (!old_code || !new_code) {
        problem = "--compare needs two codes, OLD and NEW";
        return std::nullopt;
      }
      command.compare = std::make_pair(std::move(*old_code), std::move(*new_code));
    } else if (option == "-h" || option == "--help") {
      command.help = true;
    } else if (option == "--version") {
      command.version = true;
    } else if (option == "--json") {
      command.as_json = true;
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
  if (command.decode && command.compare) {
    problem = "--decode and --compare exclude each other";
    return std::nullopt;
  }
  return command;
}

}  // namespace

int RunWrenCode(int argc, const char* const* argv, Platform& platform, std::string& out, std::string& err) {
  std::string problem;
  const std::optional<Command> command = Parse(argc, argv, problem);
  if (!command) {
    err += "wren-code: " + problem + "\n\n" + kHelp;
    return kExitUsage;
  }
  if (command->help) {
    out += kHelp;
    return kExitOk;
  }
  if (command->version) {
    out += std::string("wren-code ") + WREN_VERSION_TEXT + '\n';
    return kExitOk;
  }
  if (command->decode) {
    return PrintDecoded(*command->decode, command->as_json, out, err);
  }
  if (command->compare) {
    return PrintComparison(command->compare->first, command->compare->second, command->as_json, out, err);
  }
  PrintPress(PressMachineCode(platform), command->as_json, out);
  return kExitOk;
}

namespace {

// Writes all of `text` to `fd`; the errno of the failure, or 0.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return written < 0 ? errno : EIO;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

int WriteOutput(int out_fd, int err_fd, const std::string& out, const std::string& err, int status) {
  const int out_error = WriteAll(out_fd, out);
  WriteAll(err_fd, err);
  if (out_error != 0) {
    WriteAll(err_fd, std::string("wren-code: cannot write the output: ") + std::strerror(out_error) + '\n');
    return kExitOutputFailed;
  }
  return status;
}

}  // namespace wren
