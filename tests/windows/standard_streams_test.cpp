/*
 * Calls WriteOutput with pipe ends in place of the standard handles and checks both the status it
 * returns and the text that arrives. Each test writes first and drains afterwards on one thread,
 * so the texts must fit the pipe's buffer or the write would wait for ever. A write that succeeds
 * hands back the status passed in, while a failed one gives 3 and a message on the error pipe.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/console/standard_streams.h"

namespace wren {
namespace {

// Both ends of an anonymous pipe, closed at the end of the test.
struct Pipe {
  Pipe() { EXPECT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16)); }
  ~Pipe() {
    CloseReadEnd();
    CloseHandle(write_end);
  }
  void CloseReadEnd() {
    // A test may close this end early; the null mark keeps the destructor from closing the handle
    // twice.
    if (read_end != nullptr) {
      CloseHandle(read_end);
      read_end = nullptr;
    }
  }
  // What was written so far (the write end stays open).
  std::string Drain() const {
    std::string text;
    DWORD available = 0;
    // ReadFile on an empty pipe would block while the write end is open, so only bytes already
    // reported as available are asked for.
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string piece(available, '\0');
      DWORD got = 0;
      if (!ReadFile(read_end, piece.data(), available, &got, nullptr)) {
        break;
      }
      text.append(piece, 0, got);
    }
    return text;
  }
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
};

TEST(StandardStreams, AFileOrPipeGetsUtf8WithWindowsLineEnds) {
  Pipe out;
  Pipe err;
  const std::string chinese = "\xE6\x9C\xBA\xE5\x99\xA8\xE7\xA0\x81";  // 机器码
  EXPECT_EQ(WriteOutput(out.write_end, err.write_end, "code\n" + chinese + "\n\n", "a warning\n", 1, "wren-code"), 1);
  EXPECT_EQ(out.Drain(), "code\r\n" + chinese + "\r\n\r\n");
  EXPECT_EQ(err.Drain(), "a warning\r\n");
}

TEST(StandardStreams, AnOutputThatCannotBeWrittenIsReportedWithItsOwnStatus) {
  Pipe gone;  // a reader that went away
  gone.CloseReadEnd();
  Pipe err;
  for (const int status : {0, 1, 2}) {
    // The 3 replaces whatever status was passed in, success or not.
    EXPECT_EQ(WriteOutput(gone.write_end, err.write_end, "the code\n", "", status, "wren-code"), 3) << status;
  }
  const std::string said = err.Drain();
  EXPECT_EQ(said.rfind("wren-code: cannot write the output: ", 0), 0u) << said;
  EXPECT_NE(said.find("(Windows error "), std::string::npos) << said;

  EXPECT_EQ(WriteOutput(nullptr, err.write_end, "the code\n", "", 0, "wren-code"), 3) << "started without standard output";
  // The earlier Drain emptied the error pipe, so this sees only the message of the call just made.
  EXPECT_NE(err.Drain().find("(Windows error 6)"), std::string::npos) << "ERROR_INVALID_HANDLE";
  EXPECT_EQ(WriteOutput(gone.write_end, err.write_end, "", "", 1, "wren-code"), 1) << "nothing to write is no failure";
  EXPECT_EQ(err.Drain(), "");
}

}  // namespace
}  // namespace wren
