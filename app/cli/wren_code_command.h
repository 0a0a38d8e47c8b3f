#pragma once

#include <string>

#include "identity/probes/platform.h"

namespace wren {

// The wren-code command: parses `argv`, asks `platform` for this machine's pieces where the command needs them,
// appends its answer to `out` and diagnostics to `err`, and returns the process exit code (0 success, 1 compared
// codes differ, 2 usage error or malformed code). Writing the texts is the caller's: WriteOutput.
int RunWrenCode(int argc, const char* const* argv, Platform& platform, std::string& out, std::string& err);

// Writes `out` to the file descriptor `out_fd` and `err` to `err_fd`. When `out` cannot be written (a full disk, a
// closed standard output, a reader that went away), says so on `err_fd` and returns 3, the status of its own;
// otherwise returns `status`.
int WriteOutput(int out_fd, int err_fd, const std::string& out, const std::string& err, int status);

}  // namespace wren
