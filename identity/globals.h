#pragma once

#include "identity/text.h"

namespace wren {

// The process-wide texts of one press, constructed in this order and destroyed in reverse.
extern CString g_strDiskSerial;       // serial text of physical drive 0, or empty
extern CString g_strHardwarePart;     // hardware part after its passes
extern CString g_strEnvironmentPart;  // environment part after its passes
extern CString g_strOsCode;           // two-character OS code
extern CString g_strTimeZone;         // whole-hour UTC offset, "%d"; default "+08"
extern CString g_strLanguage;         // language identifier, "%x"; default "0x804"
extern CString g_strIpAddress;        // dotted IPv4 address of the host name; default "0.0.0.0"
extern CString g_strSeparator;        // "." for the whole run

}  // namespace wren
