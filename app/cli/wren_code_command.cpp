#include "app/cli/wren_code_command.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>

#include "identity/globals.h"
#include "identity/machine_code.h"
#include "identity/text.h"
#include "wren_version.h"

namespace wren {
namespace {

constexpr const char* kDescription =
    "Prints the machine code of this computer: one line built from the processor signature, the serial number\n"
    "of drive 0, the time-zone offset, the OS version, the system language and the host's IPv4 address.\n"
    "Send it to the software vendor who binds your licence to it.";

// The texts of one press, as the globals hold them afterwards.
nlohmann::ordered_json PressReport(const MachineCodePress& press) {
  return nlohmann::ordered_json{
      {"machine_code", ToUtf8(press.machine_code)},
      {"hardware_part", ToUtf8(g_strHardwarePart)},
      {"environment_part", ToUtf8(g_strEnvironmentPart)},
      {"processor_signature", ToUtf8(press.processor_signature)},
      {"disk_serial", ToUtf8(g_strDiskSerial)},
      {"time_zone", ToUtf8(g_strTimeZone)},
      {"os_code", ToUtf8(g_strOsCode)},
      {"language", ToUtf8(g_strLanguage)},
      {"ip_address", ToUtf8(g_strIpAddress)},
  };
}

}  // namespace

int RunWrenCode(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{kDescription, "wren-code"};
  app.set_version_flag("--version", std::string("wren-code ") + WREN_VERSION_TEXT);
  bool as_json = false;
  app.add_flag("--json", as_json, "print the code and every piece it is made of as one JSON object");
  app.footer("Exit status: 0 on success, 2 for a usage error.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    err << "wren-code: " << error.what() << "\n\n" << app.help();
    return kExitUsage;
  }

  const MachineCodePress press = BuildMachineCode();
  if (as_json) {
    out << PressReport(press).dump(2) << '\n';
  } else {
    out << ToUtf8(press.machine_code) << '\n';
  }
  return kExitOk;
}

}  // namespace wren
