#pragma once

#include <string>

#include "identity/probes/platform.h"
#include "identity/text.h"

namespace wren {

// The serial of drive 0 as it enters the code, which disk it came from and how, or why there is none.
struct DiskSerialPiece {
  CString text;
  std::string disk;
  std::string source;
  std::string why;
};

// Drive 0's serial on the machine `platform` describes: the serial text when the drive answered (empty, with a
// reason, when the drive reports none), else empty with the reason it could not be read.
DiskSerialPiece CollectDiskSerial(Platform& platform);

// Gives the reason for a serial that the code's substitutions removed whole (one of only "-"), where the piece has
// none yet.
void ExplainSerialRemovedInCode(DiskSerialPiece& piece);

// What a drive serial of the code means, for a person (the text as it stands in the code).
std::string DiskSerialMeaning(const std::string& coded_text);

}  // namespace wren
