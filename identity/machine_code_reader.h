#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <variant>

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
