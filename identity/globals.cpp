/*
 * Copies the texts of a finished press into process-wide strings; nothing here takes a lock, so
 * calls from several threads must be kept apart by the caller.
 */
#include "identity/globals.h"

#include "identity/machine_code.h"
#include "identity/substitution_passes.h"

namespace wren {

// Defined in one translation unit so that their construction order is the order written here.
CString g_strDiskSerial;
CString g_strHardwarePart;
CString g_strEnvironmentPart;
CString g_strOsCode;
CString g_strTimeZone;
CString g_strLanguage;
CString g_strIpAddress;
CString g_strSeparator = FromAscii(kSeparator);

void StoreInGlobals(const EnvironmentPieces& environment) {
  g_strTimeZone = environment.time_zone.text;
  g_strOsCode = environment.os_code.text;
  g_strIpAddress = environment.ip_address.text;
  g_strLanguage = environment.language.text;
  g_strEnvironmentPart = environment.environment_part;
}

void StoreInGlobals(const MachineCodePress& press) {
  // The cast to the base selects the other overload; passing press as it is would call this
  // function again without end.
  StoreInGlobals(static_cast<const EnvironmentPieces&>(press));
  g_strDiskSerial = press.disk_serial.text;
  g_strHardwarePart = press.hardware_part;
}

}  // namespace wren
