#pragma once

#include "identity/text.h"

namespace wren {

// Runs the four environment probes and leaves the environment part, after its passes, in g_strEnvironmentPart.
// This is all the hidden button of the main dialog does.
void BuildEnvironmentPart();

// What one press of the main button yields besides the global texts.
struct MachineCodePress {
  CString machine_code;         // hardware part + environment part: the text of the edit box
  CString processor_signature;  // the signature before the hardware passes
};

// One press of the main button: builds the environment part, reads drive 0 and the processor signature and leaves
// the hardware part in g_strHardwarePart.
MachineCodePress BuildMachineCode();

}  // namespace wren
