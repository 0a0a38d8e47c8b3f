/*
 * Writes the finished answer and diagnostics to their file descriptors and turns a failed answer
 * into an exit status of its own.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/console/exit_status.h"
#include "app/console/standard_streams.h"

namespace wren {
namespace {

// Writes all of `text` to `fd`; the errno of the failure, or 0.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // One call may take only part: of 10 bytes it may write 6, and the next round sends the other
    // 4.
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // A result of 0 sets no errno, so EIO stands in; trying again could loop forever.
      return written < 0 ? errno : EIO;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

OutputStream StandardOutput() { return STDOUT_FILENO; }
OutputStream StandardError() { return STDERR_FILENO; }

bool IsTerminal(OutputStream stream) { return isatty(stream) == 1; }

int WriteOutput(OutputStream out_stream, OutputStream err_stream, const std::string& out, const std::string& err,
                int status, std::string_view program) {
  const int out_error = WriteAll(out_stream, out);
  // Written even when the answer failed, so no diagnostic is lost.
  WriteAll(err_stream, err);
  if (out_error != 0) {
    WriteAll(err_stream, std::string(program) + ": cannot write the output: " + std::strerror(out_error) + '\n');
    return kExitOutputFailed;
  }
  return status;
}

}  // namespace wren
