#pragma once

#include "identity/text.h"

namespace wren {

struct EnvironmentPieces;
struct MachineCodePress;

// The process-wide texts of the last press of the desktop programs, constructed in this order and destroyed in
// reverse. Only StoreInGlobals writes them; nothing in the composition reads them.
extern CString g_strDiskSerial;       // serial text of physical drive 0, or empty
extern CString g_strHardwarePart;     // hardware part after its passes
extern CString g_strEnvironmentPart;  // environment part after its passes
extern CString g_strOsCode;           // two-character OS code
extern CString g_strTimeZone;         // whole-hour UTC offset, "%d"; default "+08"
extern CString g_strLanguage;         // language identifier, "%x"; default "0x804"
extern CString g_strIpAddress;        // dotted IPv4 address of the host name; default "0.0.0.0"
extern CString g_strSeparator;        // "." for the whole run

// Leaves the four environment texts and the environment part in their global texts.
void StoreInGlobals(const EnvironmentPieces& environment);

// Leaves every text of a press in its global text.
void StoreInGlobals(const MachineCodePress& press);

}  // namespace wren
