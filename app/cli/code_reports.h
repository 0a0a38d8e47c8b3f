#pragma once

#include <cstddef>
#include <string>

#include "app/console/exit_status.h"
#include "identity/machine_code.h"
#include "identity/probes/platform.h"
#include "report/reports.h"

namespace wren {


// The reports append to `out` (the answer) and `err` (diagnostics): plain strings, which wren-code writes out in
// one piece; a stream would set up the C++ locale on every start.

// This machine's code alone: in its printed form for a terminal, else exactly.
void PrintCode(const MachineCodePress& press, bool for_terminal, std::string& out);

// This machine's report as JSON: every text, the reason a probe fell back, the virtualization and the warnings of
// a weak code.
void PrintMachine(const MachineReport& report, std::string& out);

// How the reports on pasted codes read and show them.
struct ReportStyle {
  bool as_json = false;
  bool repair = false;  // read a code damaged in transit as it reads without the damage (--repair)
};

// --decode: the pieces of a code in clear where that is possible. Returns the exit code.
int PrintDecoded(const std::string& code_text, ReportStyle style, std::string& out, std::string& err);

// --match and --compare ask `platform` for this machine's code and its 1.x code where a language or a zone
// differs: a licensed or older piece that this session's 1.x reading gives is named so, and a licence bound to
// the 1.x code holds where `current` is this machine's code. CURRENT (NEW) may be a customer's `wren-code
// --json` instead of a code: its code is compared, and its session's 1.x reading stands in for this one's.

// --match: whether `current` still holds the licence bound to `licensed`, every piece that differs tolerated, and
// which pieces differ, with what each change means and what to do next. Returns the exit code: 0 it holds, 1 it
// does not.
int PrintMatch(const std::string& licensed, const std::string& current, const PieceFlags& tolerated,
               ReportStyle style, Platform& platform, std::string& out, std::string& err);

// --compare: which pieces differ between two codes, and what each change means. Returns the exit code.
int PrintComparison(const std::string& old_text, const std::string& new_text, ReportStyle style, Platform& platform,
                    std::string& out, std::string& err);

// `text` broken at spaces into lines of at most `width` columns (a word longer than that stands alone); lines
// after the first begin with `indent` spaces.
std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent);

}  // namespace wren
