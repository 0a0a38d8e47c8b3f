/*
 * Keeps the texts of the last press in process-wide strings and picks the platform a press asks.
 * Both presses probe CurrentPlatform and store their environment texts through StoreInGlobals.
 */
#include "app/shell/globals.h"

#include "identity/code_format.h"

namespace wren {

// Defined in one translation unit so that their construction order is the order written here.
CString g_strDiskSerial;
CString g_strHardwarePart;
CString g_strEnvironmentPart;
CString g_strOsCode;
CString g_strTimeZone;
CString g_strLanguage;
CString g_strIpAddress;
CString g_strSeparator(1, kSeparator);

namespace {

Platform* g_installed_platform = nullptr;

void StoreInGlobals(const EnvironmentPieces& environment) {
  g_strTimeZone = environment.time_zone.text;
  g_strOsCode = environment.os_code.text;
  g_strIpAddress = environment.ip_address.text;
  g_strLanguage = environment.language.text;
  g_strEnvironmentPart = environment.environment_part;
}

}  // namespace

// The disk serial and hardware part keep what an earlier full press left, since only
// BuildMachineCode writes them.
void BuildEnvironmentPart() { StoreInGlobals(ProbeEnvironment(CurrentPlatform())); }

MachineCodePress BuildMachineCode() {
  MachineCodePress press = PressMachineCode(CurrentPlatform());
  StoreInGlobals(static_cast<const EnvironmentPieces&>(press));
  g_strDiskSerial = press.disk_serial.text;
  g_strHardwarePart = press.hardware_part;
  return press;
}

Platform& CurrentPlatform() { return g_installed_platform != nullptr ? *g_installed_platform : NativePlatform(); }

// Remembering the previous platform lets scopes nest, provided they end in reverse order. The
// pointer is not owned, so the platform must outlive this object.
ScopedPlatform::ScopedPlatform(Platform& platform) : previous_(g_installed_platform) {
  g_installed_platform = &platform;
}

ScopedPlatform::~ScopedPlatform() { g_installed_platform = previous_; }

}  // namespace wren
