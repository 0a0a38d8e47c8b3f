#pragma once

#include <string>

#include "identity/pieces.h"
#include "identity/probes/drive/disk_serial.h"
#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"
#include "identity/text.h"

namespace wren {

// The environment part for four clear texts: "-", then time zone, OS code, language and address joined by ".",
// through the environment passes. The press and the decoder both build it here.
CString ComposeEnvironmentPart(const CString& time_zone, const CString& os_code, const CString& language,
                               const CString& ip_address);

// The four environment probes' texts and the environment part made of them.
struct EnvironmentPieces {
  ProbedText time_zone;
  ProbedText os_code;
  ProbedText ip_address;
  ProbedText language;
  CString environment_part;
};

// Everything one press finds: the environment pieces, drive 0, the processor signature and the code.
struct MachineCodePress : EnvironmentPieces {
  CString machine_code;         // hardware part + environment part: the text of the edit box
  CString hardware_part;
  ProbedText processor_signature;  // the signature before the hardware passes
  DiskSerialPiece disk_serial;
};

// Runs the four environment probes, in the order time zone, OS code, address, language, and composes the
// environment part. Touches no process-wide state, so presses on different threads do not meet.
EnvironmentPieces ProbeEnvironment(Platform& platform);

// One press: the environment part, then drive 0 and the processor signature, and the code. No process-wide state.
MachineCodePress PressMachineCode(Platform& platform);

// A press for the reports, in valid UTF-8: the code and its parts, and each piece's text and why it fell back
// (empty where it was probed), in the order of the piece table.
struct PressRows {
  std::string machine_code;
  std::string hardware_part;
  std::string environment_part;
  PieceTexts texts;
  PieceTexts reasons;
  std::string disk;                // drive 0 as the platform names it; empty when none was found
  std::string disk_serial_source;  // where its serial came from; empty when none was read
};

PressRows RowsOfPress(const MachineCodePress& press);

}  // namespace wren
