#include "identity/piece_meanings.h"

#include "identity/probes/drive/disk_serial.h"
#include "identity/probes/ip_address/ip_address.h"
#include "identity/probes/language/language.h"
#include "identity/probes/os_code/os_code.h"
#include "identity/probes/processor/processor_signature.h"
#include "identity/probes/time_zone/time_zone.h"

namespace wren {

std::string PieceMeaning(Piece piece, const std::string& text) {
  switch (piece) {
    case Piece::kProcessorSignature:
      return std::string(kProcessorSignatureMeaning);
    case Piece::kDiskSerial:
      return DiskSerialMeaning(text);
    case Piece::kTimeZone:
      return TimeZoneMeaning(text);
    case Piece::kOsCode:
      return DescribeOsCode(text);
    case Piece::kLanguage:
      return LanguageMeaning(text);
    case Piece::kIpAddress:
      break;
  }
  return IpAddressMeaning(text);
}

}  // namespace wren
