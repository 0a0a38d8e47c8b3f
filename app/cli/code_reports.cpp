#include "app/cli/code_reports.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "identity/code_escapes.h"
#include "identity/licence_rule.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_meanings.h"
#include "identity/pieces.h"
#include "identity/probes/language/language.h"
#include "identity/probes/os_code/os_code.h"

namespace wren {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kLabelWidth = 21;

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// JSON text of a report. Text from the environment (a locale name in a reason) need not be UTF-8: bytes that are
// not become U+FFFD rather than an error.
std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

// Columns on a terminal: a wide East Asian character takes two, a control or combining character none. The text
// is valid UTF-8, as every text of a report is.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [code, length] = Utf8SequenceAt(text, i).value_or(std::make_pair(U'\uFFFD', std::size_t{1}));
    i += length;
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0x300 && code < 0x370)) {
      continue;
    }
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x10000;
    width += wide ? 2 : 1;
  }
  return width;
}

// `text` and then spaces up to `width` columns.
std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t used = DisplayWidth(text);
  return text + std::string(used < width ? width - used : 0, ' ');
}

void PrintRow(std::string& out, std::string_view label, const std::string& text, const std::string& meaning) {
  out += Padded(std::string(label), kLabelWidth) + text;
  if (!meaning.empty()) {
    out += "   (" + meaning + ")";
  }
  out += '\n';
}

struct ReadCode {
  std::optional<DecodedMachineCode> code;
  std::optional<DecodeError> error;
};

ReadCode Read(const std::string& text) {
  const std::optional<CString> wide = FromUtf8(text);
  if (!wide) {
    const std::size_t byte = FirstInvalidUtf8Byte(text).value_or(0);
    return {std::nullopt, DecodeError{0, "the text is not valid UTF-8 (byte " + std::to_string(byte + 1) + ")"}};
  }
  DecodeResult result = DecodeMachineCode(*wide);
  if (auto* error = std::get_if<DecodeError>(&result)) {
    return {std::nullopt, *error};
  }
  return {std::get<DecodedMachineCode>(std::move(result)), std::nullopt};
}

void ReportError(std::string& err, const std::string& which, const DecodeError& error) {
  err += "wren-code: " + which + " is not a machine code";
  if (error.position > 0) {
    err += " (character " + std::to_string(error.position) + ")";
  }
  err += ": " + error.reason + '\n';
}

// Two codes taken apart, side by side.
struct CodePair {
  DecodedRows first;
  DecodedRows second;
  PieceFlags differing;
};

// Two codes taken apart, or, with every reason said on `err`, nothing.
std::optional<CodePair> ReadBoth(const std::string& first, const std::string& first_name, const std::string& second,
                                 const std::string& second_name, std::string& err) {
  ReadCode first_read = Read(first);
  ReadCode second_read = Read(second);
  if (!first_read.code) {
    ReportError(err, first_name, *first_read.error);
  }
  if (!second_read.code) {
    ReportError(err, second_name, *second_read.error);
  }
  if (!first_read.code || !second_read.code) {
    return std::nullopt;
  }
  return CodePair{RowsOfDecoded(*first_read.code), RowsOfDecoded(*second_read.code),
                  DifferingPieces(*first_read.code, *second_read.code)};
}

Json DecodedJson(const DecodedRows& rows) {
  Json json{
      {"machine_code", rows.machine_code},
      {"hardware_part", rows.hardware_part},
      {"environment_part", rows.environment_part},
  };
  for (const PieceFacts& facts : kPieces) {
    const std::string& text = rows.texts[IndexOf(facts.piece)];
    // The hardware pieces stand in the code as the substitutions left them.
    const bool coded = facts.piece == Piece::kProcessorSignature || facts.piece == Piece::kDiskSerial;
    json[(coded ? "coded_" : "") + std::string(facts.key)] = text;
    if (facts.piece == Piece::kProcessorSignature) {
      json["filler"] = rows.filler;
    } else if (facts.piece == Piece::kOsCode) {
      json["os_version"] = DescribeOsCode(text);
    } else if (facts.piece == Piece::kLanguage) {
      const std::optional<std::string> locale = LocaleOfLanguageText(text);
      json["locale"] = locale ? Json(*locale) : Json(nullptr);
    }
  }
  return json;
}

}  // namespace

void PrintPress(const MachineCodePress& press, bool as_json, bool for_terminal, std::string& out) {
  const PressRows rows = RowsOfPress(press);
  if (!as_json) {
    out += (for_terminal ? EscapedForTerminal(rows.machine_code) : rows.machine_code) + '\n';
    return;
  }
  Json report{
      {"machine_code", rows.machine_code},
      {"hardware_part", rows.hardware_part},
      {"environment_part", rows.environment_part},
  };
  Json reasons = Json::object();
  for (const PieceFacts& facts : kPieces) {
    const std::string key(facts.key);
    report[key] = rows.texts[IndexOf(facts.piece)];
    if (facts.piece == Piece::kDiskSerial) {
      report["disk"] = TextOrNull(rows.disk);
      report["disk_serial_source"] = TextOrNull(rows.disk_serial_source);
    }
    reasons[key] = TextOrNull(rows.reasons[IndexOf(facts.piece)]);
  }
  report["reasons"] = std::move(reasons);
  out += Dump(report) + '\n';
}

int PrintDecoded(const std::string& code_text, bool as_json, std::string& out, std::string& err) {
  const ReadCode read = Read(code_text);
  if (!read.code) {
    ReportError(err, "the code", *read.error);
    return kExitUsage;
  }
  const DecodedRows rows = RowsOfDecoded(*read.code);
  if (as_json) {
    out += Dump(DecodedJson(rows)) + '\n';
    return kExitOk;
  }
  for (const PieceFacts& facts : kPieces) {
    const std::string& text = rows.texts[IndexOf(facts.piece)];
    PrintRow(out, facts.label, EscapedForTerminal(text), PieceMeaning(facts.piece, text));
    if (facts.piece == Piece::kProcessorSignature) {
      PrintRow(out, "filler", rows.filler, "");
    }
  }
  return kExitOk;
}

int PrintMatch(const std::string& licensed, const std::string& current, const PieceFlags& tolerated, bool as_json,
               std::string& out, std::string& err) {
  const std::optional<CodePair> codes = ReadBoth(licensed, "the licensed code", current, "the current code", err);
  if (!codes) {
    return kExitUsage;
  }
  const auto& [licensed_rows, current_rows, differing] = *codes;
  const bool holds = HoldsLicence(differing, tolerated);
  if (as_json) {
    Json tolerated_keys = Json::array();
    Json rows = Json::array();
    for (const PieceFacts& facts : kPieces) {
      const std::size_t i = IndexOf(facts.piece);
      if (tolerated[i]) {
        tolerated_keys.push_back(facts.key);
      }
      if (differing[i]) {
        rows.push_back(Json{{"piece", facts.key},
                            {"licensed", licensed_rows.texts[i]},
                            {"current", current_rows.texts[i]},
                            {"tolerated", tolerated[i]}});
      }
    }
    out += Dump(Json{{"matches", holds}, {"tolerated", tolerated_keys}, {"differing", rows}}) + '\n';
    return holds ? kExitOk : kExitCodesDiffer;
  }
  std::size_t width = 10;
  PieceTexts licensed_shown;
  PieceTexts current_shown;
  int refused = 0;
  int tolerated_count = 0;
  for (std::size_t i = 0; i < kPieceCount; ++i) {
    licensed_shown[i] = EscapedForTerminal(licensed_rows.texts[i]);
    current_shown[i] = EscapedForTerminal(current_rows.texts[i]);
    if (differing[i]) {
      width = std::max({width, DisplayWidth(licensed_shown[i]) + 2, DisplayWidth(current_shown[i]) + 2});
      ++(tolerated[i] ? tolerated_count : refused);
    }
  }
  if (refused + tolerated_count > 0) {
    out += Padded("piece", kLabelWidth) + Padded("licensed", width) + Padded("current", width) + "result\n";
    for (const PieceFacts& facts : kPieces) {
      const std::size_t i = IndexOf(facts.piece);
      if (differing[i]) {
        out += Padded(std::string(facts.label), kLabelWidth) + Padded(licensed_shown[i], width) +
               Padded(current_shown[i], width) + (tolerated[i] ? "differs, tolerated\n" : "differs\n");
      }
    }
    out += '\n';
  }
  if (refused > 0) {
    out += "The licence does not hold: " + std::to_string(refused) +
           (refused == 1 ? " piece differs that is not tolerated.\n" : " pieces differ that are not tolerated.\n");
  } else if (tolerated_count > 0) {
    out += "The licence holds: every piece that differs is tolerated.\n";
  } else {
    out += "The codes are equal: the licence holds.\n";
  }
  return holds ? kExitOk : kExitCodesDiffer;
}

int PrintComparison(const std::string& old_text, const std::string& new_text, bool as_json, std::string& out,
                    std::string& err) {
  const std::optional<CodePair> codes = ReadBoth(old_text, "the old code", new_text, "the new code", err);
  if (!codes) {
    return kExitUsage;
  }
  const auto& [old_rows, new_rows, differing] = *codes;
  const bool equal = old_rows.machine_code == new_rows.machine_code;
  if (as_json) {
    Json rows = Json::array();
    for (const PieceFacts& facts : kPieces) {
      const std::size_t i = IndexOf(facts.piece);
      rows.push_back(Json{{"piece", facts.key},
                          {"old", old_rows.texts[i]},
                          {"new", new_rows.texts[i]},
                          {"same", !differing[i]},
                          {"hint", differing[i] ? Json(facts.hint) : Json(nullptr)}});
    }
    out += Dump(Json{{"equal", equal}, {"pieces", rows}}) + '\n';
    return equal ? kExitOk : kExitCodesDiffer;
  }
  PieceTexts old_shown;
  PieceTexts new_shown;
  std::size_t width = 8;
  for (std::size_t i = 0; i < kPieceCount; ++i) {
    old_shown[i] = EscapedForTerminal(old_rows.texts[i]);
    new_shown[i] = EscapedForTerminal(new_rows.texts[i]);
    width = std::max({width, DisplayWidth(old_shown[i]) + 2, DisplayWidth(new_shown[i]) + 2});
  }
  out += Padded("piece", kLabelWidth) + Padded("old", width) + Padded("new", width) + "result\n";
  int differing_count = 0;
  for (const PieceFacts& facts : kPieces) {
    const std::size_t i = IndexOf(facts.piece);
    out += Padded(std::string(facts.label), kLabelWidth) + Padded(old_shown[i], width) + Padded(new_shown[i], width);
    if (differing[i]) {
      ++differing_count;
      out += "differs: " + std::string(facts.hint) + '\n';
    } else {
      out += "same\n";
    }
  }
  if (equal) {
    out += "\nThe codes are equal.\n";
  } else {
    out += "\nThe codes differ in " + std::to_string(differing_count) +
           (differing_count == 1 ? " piece.\n" : " pieces.\n");
  }
  return equal ? kExitOk : kExitCodesDiffer;
}

}  // namespace wren
