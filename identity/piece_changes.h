#pragma once

#include <span>
#include <string>

#include "identity/legacy_code.h"
#include "identity/pieces.h"

namespace wren {

// Why a piece most likely differs between the licensed code and the current one, for a support desk.
enum class ChangeCause {
  kDamagedInTransit,       // the texts differ only by what e-mail or a chat program adds
  kDriveUnreadableNow,     // the current code has no drive serial
  kDriveUnreadableBefore,  // the licensed code has none
  kChanged,                // the machine itself changed
  kLegacyReading,          // the licensed code is the one Wren 1.x composed from this session's settings
};

struct PieceChange {
  Piece piece;
  ChangeCause cause;
  std::string hint;  // a sentence without its full stop: what it means and what to do
};

// What a change of `piece` from `licensed` to `current` (texts as decoded, UTF-8) means; `here`, where the current
// code is this machine's, tells a session's 1.x reading from a change of the machine.
PieceChange ExplainChange(Piece piece, const std::string& licensed, const std::string& current,
                          const LegacyCode* here = nullptr);

// The sentence that tells a support desk what to do when these changes keep a licence from holding.
std::string NextStep(std::span<const PieceChange> refused);

}  // namespace wren
