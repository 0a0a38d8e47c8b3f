#include "app/cli/code_reports.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "identity/code_escapes.h"
#include "identity/licence_rule.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_changes.h"
#include "identity/piece_meanings.h"
#include "identity/pieces.h"
#include "identity/weak_code.h"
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

constexpr std::size_t kLineWidth = 80;

// A piece's text for a person: "(none)" for an empty one, otherwise as a terminal shows it safely.
std::string Shown(const std::string& text) { return text.empty() ? "(none)" : EscapedForTerminal(text); }

// A piece's text with its clear name beside it, for the tables of two codes: "804 (zh_CN)".
std::string ShownWithName(Piece piece, const std::string& text) {
  const std::string name = PieceClearName(piece, text);
  return Shown(text) + (name.empty() ? "" : " (" + name + ")");
}

// A code as read from what a person pasted: the code (or why it is none), and what transit did to the text.
struct ReadCode {
  std::optional<DecodedMachineCode> code;
  std::optional<DecodeError> error;
  std::vector<std::string> damage;
  std::optional<std::string> repaired_code;  // the code without the damage, when that is one
  bool used_repair = false;
};

ReadCode Read(const std::string& text, bool repair) {
  const std::optional<CString> wide = FromUtf8(text);
  if (!wide) {
    const std::size_t byte = FirstInvalidUtf8Byte(text).value_or(0);
    ReadCode unreadable;
    unreadable.error = DecodeError{0, "the text is not valid UTF-8 (byte " + std::to_string(byte + 1) + ")"};
    return unreadable;
  }
  PastedCode pasted = ReadPastedCode(*wide, repair);
  ReadCode read;
  if (auto* error = std::get_if<DecodeError>(&pasted.result)) {
    read.error = std::move(*error);
  } else {
    read.code = std::get<DecodedMachineCode>(std::move(pasted.result));
  }
  read.damage = std::move(pasted.damage);
  if (pasted.repaired) {
    read.repaired_code = ToUtf8(pasted.repaired->machine_code);
  }
  read.used_repair = pasted.used_repair;
  return read;
}

void ReportError(std::string& err, const std::string& which, const DecodeError& error) {
  err += "wren-code: " + which + " is not a machine code";
  if (error.position > 0) {
    err += " (character " + std::to_string(error.position) + ")";
  }
  err += ": " + error.reason + '\n';
}

// What transit did to a code, for a person: each step, and what the code reads without the damage.
void ReportDamage(std::string& err, const std::string& which, const ReadCode& read) {
  if (read.damage.empty()) {
    return;
  }
  err += "wren-code: " + which + " looks damaged in transit (by e-mail or a chat program):\n";
  for (const std::string& step : read.damage) {
    err += "  " + Wrapped(EscapedForTerminal(step), kLineWidth - 2, 4) + '\n';
  }
  if (!read.repaired_code) {
    err += "  Without that it is no machine code either: ask for the code again, as an attachment or as the output\n"
           "  of wren-code --json.\n";
  } else if (read.used_repair) {
    err += "  Read as repaired (--repair): " + EscapedForTerminal(*read.repaired_code) + '\n';
  } else {
    err += "  Without that damage it reads " + EscapedForTerminal(*read.repaired_code) +
           "\n  (--repair reads it so).\n";
  }
}

Json DamageJson(const ReadCode& read) {
  if (read.damage.empty()) {
    return nullptr;
  }
  return Json{{"steps", read.damage},
              {"repaired_code", read.repaired_code ? Json(*read.repaired_code) : Json(nullptr)},
              {"repaired", read.used_repair}};
}

// Two codes taken apart, side by side.
struct CodePair {
  ReadCode first;
  ReadCode second;
  DecodedRows first_rows;
  DecodedRows second_rows;
  PieceFlags differing;
};

// Two codes taken apart, or, with every reason said on `err`, nothing. What transit did to either is said on
// `err` unless the report is JSON, which carries it.
std::optional<CodePair> ReadBoth(const std::string& first, const std::string& first_name, const std::string& second,
                                 const std::string& second_name, ReportStyle style, std::string& err) {
  CodePair pair{Read(first, style.repair), Read(second, style.repair), {}, {}, {}};
  for (const auto& [read, name] : {std::pair{&pair.first, &first_name}, std::pair{&pair.second, &second_name}}) {
    if (!read->code) {
      ReportError(err, *name, *read->error);
    }
    if (!read->code || !style.as_json) {
      ReportDamage(err, *name, *read);
    }
  }
  if (!pair.first.code || !pair.second.code) {
    return std::nullopt;
  }
  pair.first_rows = RowsOfDecoded(*pair.first.code);
  pair.second_rows = RowsOfDecoded(*pair.second.code);
  pair.differing = DifferingPieces(*pair.first.code, *pair.second.code);
  return pair;
}

std::string_view CauseKey(ChangeCause cause) {
  switch (cause) {
    case ChangeCause::kDamagedInTransit:
      return "damaged_in_transit";
    case ChangeCause::kDriveUnreadableNow:
      return "drive_unreadable_now";
    case ChangeCause::kDriveUnreadableBefore:
      return "drive_unreadable_before";
    case ChangeCause::kChanged:
      break;
  }
  return "changed";
}

// The hints of the pieces that differ, one paragraph each, wrapped for a terminal.
void PrintHints(std::string& out, const std::vector<PieceChange>& changes) {
  for (const PieceChange& change : changes) {
    out += Wrapped(std::string(kPieces[IndexOf(change.piece)].label) + ": " + change.hint + ".", kLineWidth, 4) +
           '\n';
  }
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

std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent) {
  std::string wrapped;
  std::size_t column = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(' ', start);
    end = end == std::string::npos ? text.size() : end;
    const std::string word = text.substr(start, end - start);
    const std::size_t word_width = DisplayWidth(word);
    if (column > indent && column + 1 + word_width > width) {
      wrapped += '\n' + std::string(indent, ' ');
      column = indent;
    } else if (!wrapped.empty()) {
      wrapped += ' ';
      ++column;
    }
    wrapped += word;
    column += word_width;
    start = end + 1;
  }
  return wrapped;
}

void PrintPress(const MachineCodePress& press, const Virtualization* virtualization, bool for_terminal,
                std::string& out) {
  const PressRows rows = RowsOfPress(press);
  const bool as_json = virtualization != nullptr;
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
  // Beside the pieces, never in them: where the code was made, and why it may name a kind of machine.
  report["virtualization"] = Json{{"hypervisor", virtualization->hypervisor ? Json(*virtualization->hypervisor) : Json(nullptr)},
                                  {"container", virtualization->container ? Json(*virtualization->container) : Json(nullptr)},
                                  {"evidence", virtualization->evidence}};
  report["warnings"] = WeakCodeWarnings(rows);
  out += Dump(report) + '\n';
}

int PrintDecoded(const std::string& code_text, ReportStyle style, std::string& out, std::string& err) {
  const ReadCode read = Read(code_text, style.repair);
  if (!read.code) {
    ReportError(err, "the code", *read.error);
    ReportDamage(err, "the code", read);
    return kExitUsage;
  }
  const DecodedRows rows = RowsOfDecoded(*read.code);
  if (style.as_json) {
    Json json = DecodedJson(rows);
    json["damage"] = DamageJson(read);
    out += Dump(json) + '\n';
    return kExitOk;
  }
  ReportDamage(err, "the code", read);
  for (const PieceFacts& facts : kPieces) {
    const std::string& text = rows.texts[IndexOf(facts.piece)];
    PrintRow(out, facts.label, Shown(text), PieceMeaning(facts.piece, text));
    if (facts.piece == Piece::kProcessorSignature) {
      PrintRow(out, "filler", rows.filler, "");
    }
  }
  return kExitOk;
}

int PrintMatch(const std::string& licensed, const std::string& current, const PieceFlags& tolerated,
               ReportStyle style, std::string& out, std::string& err) {
  const std::optional<CodePair> codes =
      ReadBoth(licensed, "the licensed code", current, "the current code", style, err);
  if (!codes) {
    return kExitUsage;
  }
  const DecodedRows& licensed_rows = codes->first_rows;
  const DecodedRows& current_rows = codes->second_rows;
  const PieceFlags& differing = codes->differing;
  const bool holds = HoldsLicence(differing, tolerated);
  std::vector<PieceChange> changes;
  std::vector<PieceChange> refused;
  for (const PieceFacts& facts : kPieces) {
    const std::size_t i = IndexOf(facts.piece);
    if (differing[i]) {
      changes.push_back(ExplainChange(facts.piece, licensed_rows.texts[i], current_rows.texts[i]));
      if (!tolerated[i]) {
        refused.push_back(changes.back());
      }
    }
  }
  const std::string next_step = NextStep(refused);
  if (style.as_json) {
    Json tolerated_keys = Json::array();
    for (const PieceFacts& facts : kPieces) {
      if (tolerated[IndexOf(facts.piece)]) {
        tolerated_keys.push_back(facts.key);
      }
    }
    Json rows = Json::array();
    for (const PieceChange& change : changes) {
      const std::size_t i = IndexOf(change.piece);
      rows.push_back(Json{{"piece", kPieces[i].key},
                          {"licensed", licensed_rows.texts[i]},
                          {"current", current_rows.texts[i]},
                          {"tolerated", tolerated[i]},
                          {"cause", CauseKey(change.cause)},
                          {"hint", change.hint}});
    }
    out += Dump(Json{{"matches", holds},
                     {"tolerated", tolerated_keys},
                     {"differing", rows},
                     {"next_step", holds ? Json(nullptr) : Json(next_step)},
                     {"damage", Json{{"licensed", DamageJson(codes->first)}, {"current", DamageJson(codes->second)}}}}) +
           '\n';
    return holds ? kExitOk : kExitCodesDiffer;
  }
  if (!changes.empty()) {
    std::size_t width = 10;
    for (const PieceChange& change : changes) {
      const std::size_t i = IndexOf(change.piece);
      width = std::max({width, DisplayWidth(ShownWithName(change.piece, licensed_rows.texts[i])) + 2,
                        DisplayWidth(ShownWithName(change.piece, current_rows.texts[i])) + 2});
    }
    out += Padded("piece", kLabelWidth) + Padded("licensed", width) + Padded("current", width) + "result\n";
    for (const PieceChange& change : changes) {
      const std::size_t i = IndexOf(change.piece);
      out += Padded(std::string(kPieces[i].label), kLabelWidth) +
             Padded(ShownWithName(change.piece, licensed_rows.texts[i]), width) +
             Padded(ShownWithName(change.piece, current_rows.texts[i]), width) +
             (tolerated[i] ? "differs, tolerated\n" : "differs\n");
    }
    out += '\n';
    PrintHints(out, changes);
    out += '\n';
  }
  const int refused_count = static_cast<int>(refused.size());
  if (refused_count > 0) {
    out += "The licence does not hold: " + std::to_string(refused_count) +
           (refused_count == 1 ? " piece differs that is not tolerated.\n" : " pieces differ that are not tolerated.\n");
    out += Wrapped(next_step, kLineWidth, 0) + '\n';
  } else if (!changes.empty()) {
    out += "The licence holds: every piece that differs is tolerated.\n";
  } else {
    out += "The codes are equal: the licence holds.\n";
  }
  return holds ? kExitOk : kExitCodesDiffer;
}

int PrintComparison(const std::string& old_text, const std::string& new_text, ReportStyle style, std::string& out,
                    std::string& err) {
  const std::optional<CodePair> codes = ReadBoth(old_text, "the old code", new_text, "the new code", style, err);
  if (!codes) {
    return kExitUsage;
  }
  const DecodedRows& old_rows = codes->first_rows;
  const DecodedRows& new_rows = codes->second_rows;
  const PieceFlags& differing = codes->differing;
  const bool equal = old_rows.machine_code == new_rows.machine_code;
  std::vector<PieceChange> changes;
  for (const PieceFacts& facts : kPieces) {
    const std::size_t i = IndexOf(facts.piece);
    if (differing[i]) {
      changes.push_back(ExplainChange(facts.piece, old_rows.texts[i], new_rows.texts[i]));
    }
  }
  if (style.as_json) {
    Json rows = Json::array();
    for (const PieceFacts& facts : kPieces) {
      const std::size_t i = IndexOf(facts.piece);
      const auto change = std::find_if(changes.begin(), changes.end(),
                                       [&facts](const PieceChange& c) { return c.piece == facts.piece; });
      rows.push_back(Json{{"piece", facts.key},
                          {"old", old_rows.texts[i]},
                          {"new", new_rows.texts[i]},
                          {"same", !differing[i]},
                          {"cause", change != changes.end() ? Json(CauseKey(change->cause)) : Json(nullptr)},
                          {"hint", change != changes.end() ? Json(change->hint) : Json(nullptr)}});
    }
    out += Dump(Json{{"equal", equal},
                     {"pieces", rows},
                     {"damage", Json{{"old", DamageJson(codes->first)}, {"new", DamageJson(codes->second)}}}}) +
           '\n';
    return equal ? kExitOk : kExitCodesDiffer;
  }
  PieceTexts old_shown;
  PieceTexts new_shown;
  std::size_t width = 8;
  for (const PieceFacts& facts : kPieces) {
    const std::size_t i = IndexOf(facts.piece);
    old_shown[i] = ShownWithName(facts.piece, old_rows.texts[i]);
    new_shown[i] = ShownWithName(facts.piece, new_rows.texts[i]);
    width = std::max({width, DisplayWidth(old_shown[i]) + 2, DisplayWidth(new_shown[i]) + 2});
  }
  out += Padded("piece", kLabelWidth) + Padded("old", width) + Padded("new", width) + "result\n";
  for (const PieceFacts& facts : kPieces) {
    const std::size_t i = IndexOf(facts.piece);
    out += Padded(std::string(facts.label), kLabelWidth) + Padded(old_shown[i], width) + Padded(new_shown[i], width) +
           (differing[i] ? "differs\n" : "same\n");
  }
  if (!changes.empty()) {
    out += '\n';
    PrintHints(out, changes);
  }
  if (equal) {
    out += "\nThe codes are equal.\n";
  } else {
    const std::size_t count = changes.size();
    out += "\nThe codes differ in " + std::to_string(count) + (count == 1 ? " piece.\n" : " pieces.\n");
  }
  return equal ? kExitOk : kExitCodesDiffer;
}

}  // namespace wren
