#include <optional>
#include <string>
#include <vector>

#include "app/console/exit_status.h"
#include "app/console/standard_streams.h"
#include "app/console/wide_arguments.h"
#include "app/licence/licence_system.h"
#include "app/licence/wren_licence_command.h"
#include "identity/text.h"

// The arguments as the system holds them, in wide characters, read as UTF-8 like on Linux.
int wmain(int argc, wchar_t** argv) {
  const std::vector<wren::CString> wide(argv, argv + argc);
  if (const std::optional<std::string> problem = wren::UnreadableArgument(wide, "wren-licence")) {
    return wren::WriteOutput(wren::StandardOutput(), wren::StandardError(), "", *problem, wren::kExitUsage,
                             "wren-licence");
  }
  const std::vector<std::string> arguments = wren::Utf8Arguments(wide);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  std::string out;
  std::string err;
  const int status = wren::RunWrenLicence(argc, pointers.data(), wren::NativeLicenceSystem(), out, err);
  return wren::WriteOutput(wren::StandardOutput(), wren::StandardError(), out, err, status, "wren-licence");
}
