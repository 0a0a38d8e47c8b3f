#include "identity/machine_code.h"

#include "identity/code_format.h"
#include "identity/probes/ip_address.h"
#include "identity/probes/language.h"
#include "identity/probes/os_code.h"
#include "identity/probes/processor_signature.h"
#include "identity/probes/time_zone.h"
#include "identity/substitution_passes.h"

namespace wren {

CString ComposeEnvironmentPart(const CString& time_zone, const CString& os_code, const CString& language,
                               const CString& ip_address) {
  CString part = CString(1, kEnvironmentMark) + time_zone + kSeparator + os_code + kSeparator + language +
                 kSeparator + ip_address;
  ApplyPasses(part, kEnvironmentPasses);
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

// The hardware part for a processor signature and a drive serial: signature, filler and serial, through the
// hardware passes.
CString ComposeHardwarePart(const CString& processor_signature, const CString& disk_serial) {
  CString part;
  part += processor_signature;
  part += FromAscii(kFiller);
  part += disk_serial;
  ApplyPasses(part, kHardwarePasses);
  return part;
}

DiskSerialPiece ReadDiskSerial(Platform& platform) {
  DriveSerial drive = platform.ReadDriveZeroSerial();
  DiskSerialPiece piece{{}, std::move(drive.disk), std::move(drive.source), std::move(drive.why)};
  if (drive.serial) {
    piece.text = std::move(*drive.serial);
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
  press.processor_signature = GetProcessorSignature(platform);
  press.hardware_part = ComposeHardwarePart(press.processor_signature.text, press.disk_serial.text);
  if (press.hardware_part.size() == kSignatureLength + kFiller.size() && !press.disk_serial.text.empty() &&
      press.disk_serial.why.empty()) {
    press.disk_serial.why = "the drive's serial holds only \"-\", which the code's substitutions remove";
  }
  press.machine_code = press.hardware_part + press.environment_part;
  return press;
}

PressRows RowsOfPress(const MachineCodePress& press) {
  PressRows rows;
  rows.machine_code = ToUtf8(press.machine_code);
  rows.hardware_part = ToUtf8(press.hardware_part);
  rows.environment_part = ToUtf8(press.environment_part);
  // A reason may quote the environment (a locale name), which need not be UTF-8.
  const auto row = [&rows](Piece piece, const CString& text, const std::string& why) {
    rows.texts[IndexOf(piece)] = ToUtf8(text);
    rows.reasons[IndexOf(piece)] = ValidUtf8(why);
  };
  row(Piece::kProcessorSignature, press.processor_signature.text, press.processor_signature.why);
  row(Piece::kDiskSerial, press.disk_serial.text, press.disk_serial.why);
  row(Piece::kTimeZone, press.time_zone.text, press.time_zone.why);
  row(Piece::kOsCode, press.os_code.text, press.os_code.why);
  row(Piece::kLanguage, press.language.text, press.language.why);
  row(Piece::kIpAddress, press.ip_address.text, press.ip_address.why);
  rows.disk = ValidUtf8(press.disk_serial.disk);
  rows.disk_serial_source = ValidUtf8(press.disk_serial.source);
  return rows;
}

}  // namespace wren
