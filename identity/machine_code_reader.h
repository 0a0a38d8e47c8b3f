#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

// Takes a machine code apart. White space around it (any Unicode white space, and a byte-order mark) is ignored.
DecodeResult DecodeMachineCode(const CString& text);

// One piece of a machine code, for comparisons.
struct PieceDifference {
  const char* key;    // "processor_signature", "disk_serial", ...
  const char* label;  // "processor signature", ...
  CString old_text;
  CString new_text;
  bool same = true;
  const char* hint;   // what a change of this piece usually means
};

// The pieces of two decoded codes side by side, in the order they appear in a code.
std::vector<PieceDifference> ComparePieces(const DecodedMachineCode& old_code, const DecodedMachineCode& new_code);

}  // namespace wren
