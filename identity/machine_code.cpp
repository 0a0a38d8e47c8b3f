#include "identity/machine_code.h"

#include "identity/globals.h"
#include "identity/probes/ip_address.h"
#include "identity/probes/language.h"
#include "identity/probes/os_code.h"
#include "identity/probes/processor_signature.h"
#include "identity/probes/time_zone.h"
#include "identity/substitution_passes.h"

namespace wren {

CString ComposeEnvironmentPart(const CString& time_zone, const CString& os_code, const CString& language,
                               const CString& ip_address) {
  const CString separator = FromAscii(kSeparator);
  CString part = FromAscii(kEnvironmentMark) + time_zone + separator + os_code + separator + language + separator +
                 ip_address;
  ApplyPasses(part, kEnvironmentPasses);
  return part;
}

CString ComposeHardwarePart(const CString& processor_signature, const CString& disk_serial) {
  CString part;
  part += processor_signature;
  part += FromAscii(kFiller);
  part += disk_serial;
  ApplyPasses(part, kHardwarePasses);
  return part;
}

EnvironmentPieces ProbeEnvironment(Platform& platform) {
  EnvironmentPieces pieces;
  pieces.time_zone = CollectTimeZone(platform);
  pieces.os_code = CollectOsCode(platform);
  pieces.ip_address = CollectIpAddress(platform);
  pieces.language = CollectLanguage(platform);
  pieces.environment_part = ComposeEnvironmentPart(pieces.time_zone.text, pieces.os_code.text, pieces.language.text,
                                                   pieces.ip_address.text);
  return pieces;
}

namespace {

DiskSerialPiece ReadDiskSerial(Platform& platform) {
  DriveSerial drive = platform.ReadDriveZeroSerial();
  DiskSerialPiece piece{{}, std::move(drive.disk), std::move(drive.source), std::move(drive.why)};
  if (drive.serial) {
    piece.text = platform.WidenAnsi(*drive.serial);
    if (piece.text.empty() && piece.why.empty()) {
      piece.why = "the drive reports an empty serial number";
    }
  } else {
    piece.source.clear();  // nothing came from where the platform looked last
    if (piece.why.empty()) {
      piece.why = "drive 0 could not be read";
    }
  }
  return piece;
}

}  // namespace

MachineCodePress PressMachineCode(Platform& platform) {
  MachineCodePress press;
  static_cast<EnvironmentPieces&>(press) = ProbeEnvironment(platform);
  press.disk_serial = ReadDiskSerial(platform);
  const CString CPUID_1 = GetProcessorSignature(platform);
  press.processor_signature = CPUID_1;
  press.hardware_part = ComposeHardwarePart(CPUID_1, press.disk_serial.text);
  press.machine_code = press.hardware_part + press.environment_part;
  return press;
}

void BuildEnvironmentPart() { StoreInGlobals(ProbeEnvironment(CurrentPlatform())); }

MachineCodePress BuildMachineCode() {
  MachineCodePress press = PressMachineCode(CurrentPlatform());
  StoreInGlobals(press);
  return press;
}

}  // namespace wren
