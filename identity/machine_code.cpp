/*
 * Builds a machine code from what the probes return: the environment texts form one part, the
 * processor signature and drive serial the other. Each part goes through its own substitution
 * passes before the two are joined, so the clear texts remain only in the separate piece members.
 * A finished press can then be turned into UTF-8 rows for reports.
 */
#include "identity/machine_code.h"

#include "identity/code_format.h"
#include "identity/probes/ip_address/ip_address.h"
#include "identity/probes/language/language.h"
#include "identity/probes/os_code/os_code.h"
#include "identity/probes/processor/processor_signature.h"
#include "identity/probes/time_zone/time_zone.h"
#include "identity/substitution_passes.h"

namespace wren {

CString ComposeEnvironmentPart(const CString& time_zone, const CString& os_code, const CString& language,
                               const CString& ip_address) {
  // The mark must lead even before a negative offset: "-5" gives "--5", and the reader, which
  // takes the first "-" after the hardware head as the mark, leaves the second one to the time
  // zone.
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
  // Language comes before address here, unlike in the probing order above. All four parameters
  // share one type, so a swap would compile and put pieces in the wrong places.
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

}  // namespace

MachineCodePress PressMachineCode(Platform& platform) {
  MachineCodePress press;
  static_cast<EnvironmentPieces&>(press) = ProbeEnvironment(platform);
  press.disk_serial = CollectDiskSerial(platform);
  press.processor_signature = GetProcessorSignature(platform);
  press.hardware_part = ComposeHardwarePart(press.processor_signature.text, press.disk_serial.text);
  // A length of 19, 16 for the signature and 3 for the filler, means that no serial character
  // stands in the code. This holds too when the serial was empty before the passes.
  if (press.hardware_part.size() == kSignatureLength + kFiller.size()) {
    ExplainSerialRemovedInCode(press.disk_serial);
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
  ForEachPiece(press, [&rows](Piece piece, const auto& probed) {
    rows.texts[IndexOf(piece)] = ToUtf8(probed.text);
    rows.reasons[IndexOf(piece)] = ValidUtf8(probed.why);
  });
  rows.disk = ValidUtf8(press.disk_serial.disk);
  rows.disk_serial_source = ValidUtf8(press.disk_serial.source);
  return rows;
}

}  // namespace wren
