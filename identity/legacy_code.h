#pragma once

#include <optional>
#include <string>

#include "identity/machine_code.h"
#include "identity/pieces.h"
#include "identity/probes/platform.h"

namespace wren {

// This machine's code as Wren 1.x composed it in this process, beside the machine's own: the same hardware part,
// OS code and address, and the language and the zone of the session's environment (LC_ALL, else LC_MESSAGES,
// else LANG; TZ, else the system's zone). A licence issued for it before 2.0.0.0 keeps holding here. Texts in
// UTF-8.
struct LegacyCode {
  std::string machine_code;  // the machine's own code
  std::string code;          // the code by the 1.x rule; equal to machine_code where the session sets nothing else
  PieceTexts machine_texts;  // each piece of the machine's code
  PieceTexts texts;          // each piece of the 1.x code
  std::string zone_variable;      // "TZ=Asia/Tokyo"; empty where the system's zone stood in
  std::string language_variable;  // "LANG=de_DE.UTF-8"; empty where none is set
};

// The 1.x code of the machine `press` describes, under the session's reading of the language and the zone.
LegacyCode LegacyCodeOf(const MachineCodePress& press, const SessionReading& reading);

// Presses this machine's code and composes its 1.x code beside it.
LegacyCode PressLegacyCode(Platform& platform);

// Whether the 1.x rule gives this session another code than the machine's.
inline bool DiffersFromMachine(const LegacyCode& legacy) { return legacy.code != legacy.machine_code; }

// For a language or a zone that is `licensed` in an older or licensed code and `current` in the code compared with
// it: where the first is this session's 1.x reading and the second the machine's own, what happened ("probably a
// code of Wren 1.x, made from the session's LANG=de_DE.UTF-8; since 2.0.0.0 the system's setting is used:
// re-issue the licence for the current code"); nothing otherwise, and for every other piece.
std::optional<std::string> LegacyReadingHint(const LegacyCode& legacy, Piece piece, const std::string& licensed,
                                             const std::string& current);

// The detail of a licence that holds only through the 1.x code: "holds: issued for the code this session gave
// before 2.0.0.0; re-issue it for the machine's code <CODE>".
std::string HoldsAsLegacyCode(const LegacyCode& legacy);

}  // namespace wren
