#pragma once

#include <iosfwd>

namespace wren {

// The wren-code command: parses `argv`, writes its answer to `out` and diagnostics to `err`, and returns the
// process exit code (0 success, 1 compared codes differ, 2 usage error or malformed code, 3 the output could not
// be written).
int RunWrenCode(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace wren
