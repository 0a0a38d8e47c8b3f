#include "identity/machine_code.h"

#include <array>
#include <cstdint>

#include "identity/globals.h"
#include "identity/probes/ip_address.h"
#include "identity/probes/language.h"
#include "identity/probes/os_code.h"
#include "identity/probes/physical_drive.h"
#include "identity/probes/processor_signature.h"
#include "identity/probes/time_zone.h"
#include "identity/substitution_passes.h"

namespace wren {

void BuildEnvironmentPart() {
  CollectTimeZone();
  CollectOsCode();
  CollectIpAddress();
  CollectLanguage();
  g_strEnvironmentPart = FromAscii(kEnvironmentMark) + g_strTimeZone + g_strSeparator + g_strOsCode +
                         g_strSeparator + g_strLanguage + g_strSeparator + g_strIpAddress;
  ApplyPasses(g_strEnvironmentPart, kEnvironmentPasses);
}

MachineCodePress BuildMachineCode() {
  BuildEnvironmentPart();
  g_strHardwarePart.clear();
  g_strDiskSerial.clear();
  std::array<std::uint8_t, kIdentifyBlockSize> kInfo{};
  ReadPhysicalDriveInfo(0, kInfo);
  const CString CPUID_1 = GetProcessorSignature();
  g_strHardwarePart += CPUID_1;
  g_strHardwarePart += FromAscii(kFiller);
  g_strHardwarePart += g_strDiskSerial;
  ApplyPasses(g_strHardwarePart, kHardwarePasses);
  return MachineCodePress{g_strHardwarePart + g_strEnvironmentPart, CPUID_1};
}

}  // namespace wren
