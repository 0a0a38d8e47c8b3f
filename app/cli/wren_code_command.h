#pragma once

#include <string>

#include "identity/probes/platform.h"

namespace wren {

// Where the answer goes: a terminal is shown every character it would act on or hide in escaped form; a file or
// a pipe gets this machine's code exactly as the desktop program shows it.
enum class OutputTarget { kTerminal, kFileOrPipe };

// The wren-code command: parses `argv`, asks `platform` for this machine's pieces where the command needs them,
// appends its answer to `out` and diagnostics to `err`, and returns the process exit code (0 success, 1 compared
// codes differ, 2 usage error or malformed code). Writing the texts is the caller's: WriteOutput
// (standard_streams.h).
int RunWrenCode(int argc, const char* const* argv, Platform& platform, OutputTarget target, std::string& out,
                std::string& err);

}  // namespace wren
