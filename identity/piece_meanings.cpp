/*
 * Routes a piece's text to the functions of the probe that knows it, for a full meaning or a short
 * name. The short form checks the text's grammar before naming a time zone, OS code or language,
 * and gives an empty string where there is nothing to add.
 */
#include "identity/piece_meanings.h"

#include <optional>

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

std::string PieceClearName(Piece piece, const std::string& text) {
  // The grammar checks take wide text and the naming functions UTF-8, so both forms are needed;
  // text that cannot be converted gets no name.
  const std::optional<CString> wide = FromUtf8(text);
  if (!wide) {
    return "";
  }
  switch (piece) {
    case Piece::kProcessorSignature:
    case Piece::kDiskSerial:
      return "";
    case Piece::kTimeZone:
      return IsTimeZoneText(*wide) ? TimeZoneClearName(text) : "";
    case Piece::kOsCode:
      return IsOsCode(*wide) ? DescribeOsCode(text) : "";
    case Piece::kLanguage:
      if (!IsLanguageText(*wide)) {
        return "";
      }
      // The default is compared first, so "0x804" shows as "default" while "804" goes to the
      // locale lookup; an identifier without a locale gives an empty string.
      return text == kDefaultLanguage ? "default" : LocaleOfLanguageText(text).value_or("");
    case Piece::kIpAddress:
      break;
  }
  return text == kDefaultIpAddress ? "default" : "";
}

}  // namespace wren
