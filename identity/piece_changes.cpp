#include "identity/piece_changes.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "identity/transit_damage.h"

namespace wren {

PieceChange ExplainChange(Piece piece, const std::string& licensed, const std::string& current,
                          const LegacyCode* here) {
  if (here != nullptr) {
    if (std::optional<std::string> hint = LegacyReadingHint(*here, piece, licensed, current)) {
      return {piece, ChangeCause::kLegacyReading, std::move(*hint)};
    }
  }
  if (DifferOnlyByTransitDamage(licensed, current)) {
    return {piece, ChangeCause::kDamagedInTransit,
            "the two differ only by characters that e-mail and chat programs add (line breaks, invisible "
            "characters, no-break spaces): the code was damaged in transit; ask for it as an attachment, or for "
            "the output of wren-code --json"};
  }
  if (piece == Piece::kDiskSerial && current.empty()) {
    return {piece, ChangeCause::kDriveUnreadableNow,
            "no drive serial was read on this machine: the program ran without the rights to read drive 0 (run it "
            "as an administrator on Windows, as root on Linux), or drive 0 reports no serial"};
  }
  if (piece == Piece::kDiskSerial && licensed.empty()) {
    return {piece, ChangeCause::kDriveUnreadableBefore,
            "the licensed code has no drive serial: it was made without the rights to read drive 0, so it names "
            "only the processor model; this machine's drive can be read now"};
  }
  if (piece == Piece::kDiskSerial) {
    return {piece, ChangeCause::kChanged,
            "another drive 0: the disk was replaced, the system now starts from another disk, or this is another "
            "machine"};
  }
  return {piece, ChangeCause::kChanged, std::string(kPieces[IndexOf(piece)].hint)};
}

namespace {

std::string NextStepOfTheMachine(std::span<const PieceChange> refused, const std::string& pieces = "the pieces above");

}  // namespace

// A language or a zone that Wren 1.x read from the session is no change of the machine: what to do for it is said
// first, and never that the customer changed the machine.
std::string NextStep(std::span<const PieceChange> refused) {
  std::vector<PieceChange> of_the_machine;
  std::copy_if(refused.begin(), refused.end(), std::back_inserter(of_the_machine),
               [](const PieceChange& c) { return c.cause != ChangeCause::kLegacyReading; });
  if (of_the_machine.size() == refused.size()) {
    return NextStepOfTheMachine(refused);
  }
  std::string legacy =
      "Next: the licensed code is the one Wren 1.x made from the session's settings, and nothing on this machine "
      "changed: re-issue the licence for the current code.";
  if (of_the_machine.empty()) {
    return legacy;
  }
  std::string pieces;
  for (const PieceChange& change : of_the_machine) {
    pieces += (pieces.empty() ? "" : ", ") + std::string(kPieces[IndexOf(change.piece)].label);
  }
  return legacy + " Other pieces differ too: " + NextStepOfTheMachine(of_the_machine, pieces);
}

namespace {

std::string NextStepOfTheMachine(std::span<const PieceChange> refused, const std::string& pieces) {
  const auto all = [refused](auto test) { return std::all_of(refused.begin(), refused.end(), test); };
  const auto any = [refused](ChangeCause cause) {
    return std::any_of(refused.begin(), refused.end(), [cause](const PieceChange& c) { return c.cause == cause; });
  };
  if (refused.empty()) {
    return "Nothing to do.";
  }
  if (all([](const PieceChange& c) { return c.cause == ChangeCause::kDamagedInTransit; })) {
    return "Next: ask for the code again, as an attachment or as the output of wren-code --json; this one was "
           "damaged on its way.";
  }
  if (all([](const PieceChange& c) {
        return c.cause == ChangeCause::kDamagedInTransit || c.cause == ChangeCause::kDriveUnreadableNow;
      })) {
    return "Next: ask the customer to run Wren again as an administrator (wren-code as root on Linux) and send "
           "the code it shows then.";
  }
  if (any(ChangeCause::kDriveUnreadableBefore)) {
    return "Next: if this is the licensed machine, issue a new licence for the current code, which names its "
           "drive; the old one could never tell this machine from another with the same processor.";
  }
  return "Next: if the customer changed this machine on purpose (" + pieces +
         "), issue a licence for the current code; if not, ask them to undo the change, or to send the code from the "
         "licensed machine.";
}

}  // namespace

}  // namespace wren
