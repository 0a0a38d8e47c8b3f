#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

// The six pieces of a machine code, in the order they stand in it. The numbers are libwren's wren_piece values.
enum class Piece { kProcessorSignature, kDiskSerial, kTimeZone, kOsCode, kLanguage, kIpAddress };
inline constexpr std::size_t kPieceCount = 6;

struct PieceFacts {
  Piece piece;
  std::string_view key;    // its name in JSON, in libwren and on the manual page: "ip_address"
  std::string_view label;  // its name for a person: "host address"
  std::string_view hint;   // what a change of this piece usually means
};

inline constexpr std::array<PieceFacts, kPieceCount> kPieces{{
    {Piece::kProcessorSignature, "processor_signature", "processor signature",
     "the processor changed, or its reported features did (another machine, a new CPU, a changed virtual machine)"},
    {Piece::kDiskSerial, "disk_serial", "drive serial",
     "the drive serial changed or could not be read (a new drive 0, or the program ran without the rights to read "
     "the drive)"},
    {Piece::kTimeZone, "time_zone", "time zone", "the time zone setting changed"},
    {Piece::kOsCode, "os_code", "OS code", "the Windows version changed"},
    {Piece::kLanguage, "language", "language", "the system language changed"},
    {Piece::kIpAddress, "ip_address", "host address",
     "the host address changed (another network, a new address from DHCP, or the name no longer resolves)"},
}};

constexpr std::size_t IndexOf(Piece piece) { return static_cast<std::size_t>(piece); }

constexpr bool EachPieceAtItsOwnNumber() {
  for (std::size_t i = 0; i < kPieces.size(); ++i) {
    if (IndexOf(kPieces[i].piece) != i) {
      return false;
    }
  }
  return true;
}
static_assert(EachPieceAtItsOwnNumber(), "the table lists each piece at its own number");

// The piece a key names ("ip_address"), if any.
constexpr std::optional<Piece> PieceOfKey(std::string_view key) {
  for (const PieceFacts& facts : kPieces) {
    if (facts.key == key) {
      return facts.piece;
    }
  }
  return std::nullopt;
}

// Every piece's key in the table's order, separated by ", ": what a person may name in a list of pieces.
inline std::string PieceKeyList() {
  std::string list;
  for (const PieceFacts& facts : kPieces) {
    list += (list.empty() ? "" : ", ") + std::string(facts.key);
  }
  return list;
}

// Calls visit(piece, member) for each piece of `record`, in the table's order: the one map from a piece to the
// member that holds it, for every record that names its pieces as the table does (a press, a decoded code).
template <typename Record, typename Visit>
constexpr void ForEachPiece(Record& record, Visit&& visit) {
  visit(Piece::kProcessorSignature, record.processor_signature);
  visit(Piece::kDiskSerial, record.disk_serial);
  visit(Piece::kTimeZone, record.time_zone);
  visit(Piece::kOsCode, record.os_code);
  visit(Piece::kLanguage, record.language);
  visit(Piece::kIpAddress, record.ip_address);
}

// One UTF-8 text per piece, in the table's order.
using PieceTexts = std::array<std::string, kPieceCount>;

// One flag per piece, by piece number (which pieces differ, which a licence tolerates).
using PieceFlags = std::array<bool, kPieceCount>;

}  // namespace wren
