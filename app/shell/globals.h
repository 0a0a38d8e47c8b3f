#pragma once

#include "identity/machine_code.h"
#include "identity/probes/platform.h"
#include "identity/text.h"

namespace wren {

// The process-wide texts of the desktop programs' last press, constructed in this order and destroyed in reverse.
// They and the dialog's hidden button are part of the desktop program's published shape (its globals, control
// 1002 wired to the environment part alone), kept so that the program stays what it has always been; nothing
// reads them back. Only the two presses below write them; the composition, wren-code and libwren use the press
// record (machine_code.h) and no process-wide state.
extern CString g_strDiskSerial;       // serial text of physical drive 0, or empty
extern CString g_strHardwarePart;     // hardware part after its passes
extern CString g_strEnvironmentPart;  // environment part after its passes
extern CString g_strOsCode;           // two-character OS code
extern CString g_strTimeZone;         // whole-hour UTC offset, "%d"; default "+08"
extern CString g_strLanguage;         // language identifier, "%x"; default "0x804"
extern CString g_strIpAddress;        // dotted IPv4 address of the host name; default "0.0.0.0"
extern CString g_strSeparator;        // "." for the whole run

// The hidden button of the main dialog: probes the environment of the current platform and leaves its texts and
// the environment part in the global texts.
void BuildEnvironmentPart();

// The main button: one press on the current platform, its texts left in the global texts.
MachineCodePress BuildMachineCode();

// The platform the desktop programs' presses ask: the native one unless a test installed another.
Platform& CurrentPlatform();

// Installs `platform` as the current one for the lifetime of this object (tests of the desktop programs).
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& platform);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace wren
