#pragma once

#include <string>
#include <string_view>

namespace wren {

// Where wren-code writes: a file descriptor on Linux, a handle on Windows.
#ifdef _WIN32
using OutputStream = void*;
#else
using OutputStream = int;
#endif

// This process's standard output and standard error.
OutputStream StandardOutput();
OutputStream StandardError();

// True when `stream` is a terminal (a console window on Windows) rather than a file or a pipe.
bool IsTerminal(OutputStream stream);

// Writes `out` (UTF-8) to `out_stream` and `err` to `err_stream`, each as the system shows text: bytes as they are
// on Linux; on Windows, wide characters to a console window and otherwise UTF-8 with CR LF line ends. When `out`
// cannot be written (a full disk, a closed standard output, a reader that went away), says so on `err_stream`,
// in the name of `program`, and returns 3, the status of its own; otherwise returns `status`.
int WriteOutput(OutputStream out_stream, OutputStream err_stream, const std::string& out, const std::string& err,
                int status, std::string_view program);

}  // namespace wren
