#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "identity/pieces.h"
#include "identity/text.h"

namespace wren {

// A machine code taken apart. The hardware pieces are shown as they stand: the hardware passes merge characters
// and cannot be undone. The environment pieces are in clear: the environment passes are one-to-one.
struct DecodedMachineCode {
  CString machine_code;          // the code as read, without surrounding white space
  CString hardware_part;
  CString environment_part;
  CString processor_signature;   // 16 characters, after the hardware passes
  CString filler;                // 3 characters, after the hardware passes
  CString disk_serial;           // after the hardware passes; empty when the drive could not be read
  CString time_zone;             // "8", "-5", or the default "+08"
  CString os_code;               // "W0", "XX", ...
  CString language;              // "804", or the default "0x804"
  CString ip_address;            // "192.168.1.20", or the default "0.0.0.0"
};

// Why a text cannot be a machine code. `position` counts characters of the trimmed code from 1.
struct DecodeError {
  std::size_t position = 0;
  std::string reason;
};

using DecodeResult = std::variant<DecodedMachineCode, DecodeError>;

// Takes a machine code apart. White space around it (any Unicode white space, and a byte-order mark) is ignored,
// and a code whose characters are written in escaped form (code_escapes.h) is the code itself.
DecodeResult DecodeMachineCode(const CString& text);

// A code as a person pasted it, perhaps after e-mail or a chat program wrapped it or slipped characters into it
// (transit_damage.h). When the text carries such damage (or reads as no code), `damage` says each step that
// removes it and `repaired` is the code it leaves, if that is one. The code read is the text as it stands,
// unless `repair` was asked and there is a repaired code; nothing is ever repaired silently.
// `repair_uncertain`: the text is another code too with only what is transit's for certain removed (a no-break
// space, an en dash, a "=" or ">" a serial may hold kept): the repaired code may be another machine's, so a
// verdict reached through it holds only if the customer's serial has none of the characters the repair changed.
// That other reading is `certain`, with the steps that give it in `certain_damage`: a verdict reached through it
// alone rests on nothing uncertain.
struct PastedCode {
  DecodeResult result;
  std::vector<std::string> damage;
  std::optional<DecodedMachineCode> repaired;
  bool used_repair = false;
  bool repair_uncertain = false;
  std::optional<DecodedMachineCode> certain;
  std::vector<std::string> certain_damage;
};
PastedCode ReadPastedCode(const CString& text, bool repair);

// Takes apart a code exactly as Wren composed it: no white space around it, no escaped forms read back (a
// licence carries its code so, whatever the serial holds).
DecodeResult DecodeMachineCodeExactly(const CString& code);

// Which pieces of two decoded codes differ, by piece number.
PieceFlags DifferingPieces(const DecodedMachineCode& old_code, const DecodedMachineCode& new_code);

// A decoded code for the reports, in UTF-8: the code, its parts and the filler, and each piece's text in the order
// of the piece table (the hardware pieces as they stand in the code).
struct DecodedRows {
  std::string machine_code;
  std::string hardware_part;
  std::string environment_part;
  std::string filler;
  PieceTexts texts;
};

DecodedRows RowsOfDecoded(const DecodedMachineCode& code);

}  // namespace wren
