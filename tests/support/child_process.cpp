/*
 * Runs a function in a forked child and brings its text back through a pipe; the exit status tells
 * a complete answer, even an empty one, from a failed one.
 */
#include "tests/support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace wren::testing {

std::optional<std::string> AnswerOfChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::string said = body();
    const ssize_t written = write(channel[1], said.data(), said.size());
    // _exit skips the exit handlers and stream buffers copied from the parent.
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  // While the parent held a write end, its read loop would never see the end.
  close(channel[1]);
  std::string said;
  std::array<char, 512> chunk{};
  // Drained before waitpid: a child blocked on a full pipe would never exit.
  for (ssize_t got = 0; (got = read(channel[0], chunk.data(), chunk.size())) > 0;) {
    said.append(chunk.data(), static_cast<std::size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return said;
}

}  // namespace wren::testing
