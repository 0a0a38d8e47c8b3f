#pragma once

#include <string>

#include "app/cli/exit_status.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"

namespace wren {


// The reports append to `out` (the answer) and `err` (diagnostics): plain strings, which wren-code writes out in
// one piece; a stream would set up the C++ locale on every start.

// This machine's press: the code (in its printed form for a terminal, else exactly), or every text and the reason
// a probe fell back.
void PrintPress(const MachineCodePress& press, bool as_json, bool for_terminal, std::string& out);

// --decode: the pieces of a code in clear where that is possible. Returns the exit code.
int PrintDecoded(const std::string& code_text, bool as_json, std::string& out, std::string& err);

// --match: whether `current` still holds the licence bound to `licensed`, every piece that differs tolerated, and
// which pieces differ. Returns the exit code: 0 it holds, 1 it does not.
int PrintMatch(const std::string& licensed, const std::string& current, const PieceFlags& tolerated, bool as_json,
               std::string& out, std::string& err);

// --compare: which pieces differ between two codes. Returns the exit code.
int PrintComparison(const std::string& old_text, const std::string& new_text, bool as_json, std::string& out,
                    std::string& err);

}  // namespace wren
