/*
 * Rebuilds the code that the session's own language and zone would give, and words the messages
 * about licences issued for it. One press supplies the hardware part, OS code and address for both
 * codes, so the two can differ only in zone and language. The resulting LegacyCode keeps both sets
 * of piece texts side by side, and the hint is decided by comparing against them, without probing
 * again.
 */
#include "identity/legacy_code.h"

#include "identity/code_escapes.h"
#include "identity/probes/language/language.h"
#include "identity/probes/time_zone/time_zone.h"

namespace wren {

LegacyCode LegacyCodeOf(const MachineCodePress& press, const SessionReading& reading) {
  const CString time_zone = TimeZoneText(reading.local_hour.value);
  const CString language = LanguageText(reading.language.value);
  const CString environment_part =
      ComposeEnvironmentPart(time_zone, press.os_code.text, language, press.ip_address.text);
  const PressRows rows = RowsOfPress(press);
  LegacyCode legacy;
  legacy.machine_code = rows.machine_code;
  legacy.code = ToUtf8(press.hardware_part + environment_part);
  legacy.machine_texts = rows.texts;
  // Starts as a copy of the machine's texts; the two session pieces must be overwritten after it.
  legacy.texts = rows.texts;
  legacy.texts[IndexOf(Piece::kTimeZone)] = ToUtf8(time_zone);
  legacy.texts[IndexOf(Piece::kLanguage)] = ToUtf8(language);
  // An environment variable may hold any bytes, while EscapedForTerminal expects valid UTF-8
  // later.
  legacy.zone_variable = ValidUtf8(reading.zone_variable);
  legacy.language_variable = ValidUtf8(reading.language_variable);
  return legacy;
}

LegacyCode PressLegacyCode(Platform& platform) {
  const MachineCodePress press = PressMachineCode(platform);
  return LegacyCodeOf(press, platform.LegacySessionReading());
}

std::optional<std::string> LegacyReadingHint(const LegacyCode& legacy, Piece piece, const std::string& licensed,
                                             const std::string& current) {
  if (piece != Piece::kTimeZone && piece != Piece::kLanguage) {
    return std::nullopt;
  }
  const std::size_t i = IndexOf(piece);
  // Direction matters: with "407" from the session and "409" from the machine, licensed "407"
  // against current "409" passes, the reverse does not.
  if (licensed != legacy.texts[i] || current != legacy.machine_texts[i] || licensed == current) {
    return std::nullopt;
  }
  const std::string& variable = piece == Piece::kTimeZone ? legacy.zone_variable : legacy.language_variable;
  // The variable may hold anything a terminal would act on: shown escaped.
  const std::string made_from = variable.empty() ? "made where the session set no LC_ALL, LC_MESSAGES or LANG"
                                                 : "made from the session's " + EscapedForTerminal(variable);
  return "probably a code of Wren 1.x, " + made_from +
         "; since 2.0.0.0 the system's setting is used: re-issue the licence for the current code";
}

// Checks nothing itself: the caller must already know that the licence holds only through the
// legacy code.
std::string HoldsAsLegacyCode(const LegacyCode& legacy) {
  return "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code " +
         legacy.machine_code;
}

}  // namespace wren
