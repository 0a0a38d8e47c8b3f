#include "app/cli/wren_code_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

#include "app/cli/code_reports.h"
#include "identity/machine_code.h"
#include "wren_version.h"

namespace wren {
namespace {

constexpr const char* kDescription =
    "Prints the machine code of this computer: one line built from the processor signature, the serial number\n"
    "of drive 0, the time-zone offset, the OS version, the system language and the host's IPv4 address.\n"
    "Send it to the software vendor who binds your licence to it. Vendors can take a code apart with --decode\n"
    "and see what changed between two codes with --compare.";

constexpr const char* kFooter =
    "Exit status: 0 success (codes equal for --compare), 1 the compared codes differ,\n"
    "2 usage error or a text that is not a machine code, 3 the output could not be written\n"
    "(a full disk, a closed standard output or pipe).\n";

// Flushes what was written; when that fails (a full disk, a closed standard output, a reader that went away),
// says so on `err` and gives the exit status of its own.
int Finish(int status, std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (out) {
    return status;
  }
  const int error = errno;
  err << "wren-code: cannot write the output" << (error != 0 ? std::string(": ") + std::strerror(error) : "") << '\n';
  return kExitOutputFailed;
}

}  // namespace

int RunWrenCode(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{kDescription, "wren-code"};
  app.set_version_flag("--version", std::string("wren-code ") + WREN_VERSION_TEXT);
  bool as_json = false;
  std::string decode_text;
  std::pair<std::string, std::string> compare_texts;
  app.add_flag("--json", as_json, "print the result as one JSON object (with this machine: every piece and why a "
                                  "probe fell back)");
  CLI::Option* decode = app.add_option("--decode", decode_text, "take a machine code apart into its pieces")
                            ->type_name("CODE");
  CLI::Option* compare = app.add_option("--compare", compare_texts, "show which pieces differ between two codes")
                             ->type_name("OLD NEW");
  decode->excludes(compare);
  app.footer(kFooter);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return Finish(kExitOk, out, err);
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return Finish(kExitOk, out, err);
  } catch (const CLI::ArgumentMismatch& error) {
    const bool half_compare = std::string(error.what()).rfind("--compare", 0) == 0;
    err << "wren-code: " << (half_compare ? "--compare needs two codes, OLD and NEW" : error.what()) << "\n\n"
        << app.help();
    return kExitUsage;
  } catch (const CLI::ParseError& error) {
    err << "wren-code: " << error.what() << "\n\n" << app.help();
    return kExitUsage;
  }

  if (*decode) {
    return Finish(PrintDecoded(decode_text, as_json, out, err), out, err);
  }
  if (*compare) {
    return Finish(PrintComparison(compare_texts.first, compare_texts.second, as_json, out, err), out, err);
  }
  PrintPress(PressMachineCode(CurrentPlatform()), as_json, out);
  return Finish(kExitOk, out, err);
}

}  // namespace wren
