#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/console/exit_status.h"
#include "app/console/standard_streams.h"
#include "app/console/wide_arguments.h"
#include "identity/text.h"

namespace wren {

// What a command's wmain does on Windows: takes the arguments as the system holds them, in wide characters (a
// code pasted with characters outside the ANSI code page survives), reads them as UTF-8 like on Linux, lets
// `run(argc, argv, out, err)` answer, and writes the answer out. `program` names the command in its messages.
template <typename Run>
int RunWithWideArguments(int argc, wchar_t** argv, const char* program, Run run) {
  const std::vector<CString> wide(argv, argv + argc);
  if (const std::optional<std::string> problem = UnreadableArgument(wide, program)) {
    return WriteOutput(StandardOutput(), StandardError(), "", *problem, kExitUsage, program);
  }
  const std::vector<std::string> arguments = Utf8Arguments(wide);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  std::string out;
  std::string err;
  const int status = run(argc, pointers.data(), out, err);
  return WriteOutput(StandardOutput(), StandardError(), out, err, status, program);
}

}  // namespace wren
