#pragma once

#include <iosfwd>

namespace wren {

// Exit codes of wren-code.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;

// The wren-code command: parses `argv`, writes its answer to `out` and diagnostics to `err`, and returns the
// process exit code.
int RunWrenCode(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace wren
