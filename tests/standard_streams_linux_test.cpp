/*
 * Checks that WriteOutput replaces the caller's status with 3 when the output cannot be written,
 * and says why on the error descriptor. A device that is always full provides the failure and a
 * pipe catches the message.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/console/standard_streams.h"

namespace wren {
namespace {

TEST(StandardStreams, AnOutputThatCannotBeWrittenIsReportedWithItsOwnStatus) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);  // every write: no space left on the device
  ASSERT_GE(full, 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  for (const int status : {0, 1, 2}) {
    EXPECT_EQ(WriteOutput(full, pipe_ends[1], "the code\n", "", status, "wren-code"), 3) << status;
  }
  EXPECT_EQ(WriteOutput(pipe_ends[1], pipe_ends[1], "", "", 1, "wren-code"), 1) << "nothing to write is no failure";
  // With the last write end closed, the read below returns at once even if no message was written,
  // instead of blocking.
  close(pipe_ends[1]);
  std::string said(4096, '\0');
  said.resize(static_cast<std::size_t>(read(pipe_ends[0], said.data(), said.size())));
  close(pipe_ends[0]);
  close(full);
  EXPECT_NE(said.find("wren-code: cannot write the output: No space left on device"), std::string::npos) << said;
}

}  // namespace
}  // namespace wren
