#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "identity/legacy_code.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_changes.h"
#include "identity/pieces.h"
#include "identity/probes/platform.h"
#include "identity/probes/virtualization/virtualization.h"
#include "report/pasted_code.h"

namespace wren {

// What a code says, as values: built here once, then shown by every front end (wren-code's text and JSON,
// libwren's accessors and its JSON, Python's objects). A new piece of information is a member here, filled by
// the builder below and written by report_json.cpp; nothing above this layer needs to change for it.

// What transit did to a pasted code: each step, the code without the damage, and whether that code was read.
struct DamageReport {
  std::vector<std::string> steps;
  std::optional<std::string> repaired_code;
  bool repaired = false;
  // The text is a code as it stands too, and a step changed a character a drive serial may hold: the repaired
  // code is one reading of it, perhaps another machine's.
  bool uncertain = false;
};

// Whether a verdict was reached through a repair that may have made another machine's code of this one.
inline bool RestsOnAnUncertainRepair(const DamageReport& damage) { return damage.repaired && damage.uncertain; }

// This machine: its press (every piece, why a probe fell back, the disk), where it runs, and why its code may
// name a kind of machine rather than one.
struct MachineReport {
  PressRows rows;
  Virtualization virtualization;
  std::vector<std::string> warnings;
  LegacyCode legacy;  // the code by the rule of Wren 1.x in this process, for a licence of 1.x
};

// A code taken apart, with what its pieces mean in clear.
struct DecodeReport {
  DecodedRows rows;
  std::string os_version;             // "Windows 7 (6.1)"
  std::optional<std::string> locale;  // "zh_CN", when the language is one
  DamageReport damage;
};

// One piece of two codes side by side, and when it differs what the change most likely means.
struct PieceComparison {
  Piece piece;
  std::string first;   // the old or licensed code's text
  std::string second;  // the new or current code's text
  bool differs = false;
  bool tolerated = false;  // for a match: the licence allows it to differ
  std::optional<PieceChange> change;
};

// --compare: every piece of two codes.
struct ComparisonReport {
  bool equal = false;                  // never through a repair that may be wrong: see below
  bool equal_if_repair_right = false;  // equal only as repaired, where the repair may be wrong
  std::array<PieceComparison, kPieceCount> pieces;
  DamageReport old_damage;
  DamageReport new_damage;
};

// --match: whether the current code still holds the licence bound to the licensed one.
struct MatchReport {
  bool holds = false;                  // never through a repair that may be wrong: see below
  bool holds_if_repair_right = false;  // holds only as repaired, where the repair may be wrong
  PieceFlags tolerated{};
  std::vector<PieceComparison> differing;  // in the order of the pieces
  std::size_t refused = 0;                 // how many of them are not tolerated
  std::optional<std::string> next_step;    // what to do, when it does not hold
  // Set where the current code is this machine's and the licence holds only as bound to the code Wren 1.x
  // composed in this session: "holds: issued for the code this session gave before 2.0.0.0; ...".
  std::optional<std::string> legacy_detail;
  DamageReport licensed_damage;
  DamageReport current_damage;
};

MachineReport ReportMachine(Platform& platform);
// What to do when a verdict rests on a repair that may be wrong.
std::string ConfirmTheRepair();
DamageReport DamageOf(const ReadCode& read);
// A read that found a code (`read.code` is set).
DecodeReport ReportDecoded(const ReadCode& read);
// Two reads that found codes. `here`, when given, is this machine's code and its 1.x code: a language or a zone
// of the first code that this session's 1.x reading gives is named as such, and a licence bound to the 1.x code
// holds where the current code is this machine's.
ComparisonReport ReportComparison(const ReadCode& old_code, const ReadCode& new_code,
                                  const LegacyCode* here = nullptr);
MatchReport ReportMatch(const ReadCode& licensed, const ReadCode& current, const PieceFlags& tolerated,
                        const LegacyCode* here = nullptr);

}  // namespace wren
