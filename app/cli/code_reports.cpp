#include "app/cli/code_reports.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "identity/code_escapes.h"
#include "identity/piece_meanings.h"
#include "identity/pieces.h"
#include "report/pasted_code.h"
#include "report/report_json.h"
#include "report/reports.h"
#include "report/sent_report.h"

namespace wren {
namespace {

constexpr std::size_t kLabelWidth = 21;
constexpr std::size_t kLineWidth = 80;

// Columns on a terminal: a wide East Asian character takes two, a control or combining character none. The text
// is valid UTF-8, as every text of a report is.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Where no sequence is found, one byte counts as U+FFFD, one column wide. The step of one byte
    // keeps the loop moving, so it ends on malformed text too.
    const auto [code, length] = Utf8SequenceAt(text, i).value_or(std::make_pair(U'\uFFFD', std::size_t{1}));
    i += length;
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0x300 && code < 0x370)) {
      continue;
    }
    // U+4E2D lies between U+2E80 and U+A4CF, so "A" followed by it measures 1 + 2 = 3 columns.
    // From U+10000 up each character counts as two.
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
  // The widths are unsigned, so they are compared before subtracting: 21 - 25 would wrap to a huge
  // count. A text that fills the column gets no space after it, so the tables of two codes add 2
  // to their widest text.
  return text + std::string(used < width ? width - used : 0, ' ');
}

void PrintRow(std::string& out, std::string_view label, const std::string& text, const std::string& meaning) {
  out += Padded(std::string(label), kLabelWidth) + text;
  if (!meaning.empty()) {
    out += "   (" + meaning + ")";
  }
  out += '\n';
}

// This machine's code and its 1.x code, pressed only where a language or a zone differs and this session's 1.x
// reading gives another code than the machine's: what tells a licence of 1.x from a change of the machine.
template <typename Rows>
std::optional<LegacyCode> HereIfTheSessionCounts(const Rows& rows, Platform& platform) {
  const bool asks = std::any_of(rows.begin(), rows.end(), [](const PieceComparison& row) {
    return row.differs && (row.piece == Piece::kLanguage || row.piece == Piece::kTimeZone);
  });
  if (!asks) {
    return std::nullopt;
  }
  LegacyCode here = PressLegacyCode(platform);
  return DiffersFromMachine(here) ? std::optional<LegacyCode>(std::move(here)) : std::nullopt;
}

// A piece's text for a person: "(none)" for an empty one, otherwise as a terminal shows it safely.
std::string Shown(const std::string& text) { return text.empty() ? "(none)" : EscapedForTerminal(text); }

// A piece's text with its clear name beside it, for the tables of two codes: "804 (zh_CN)".
std::string ShownWithName(Piece piece, const std::string& text) {
  const std::string name = PieceClearName(piece, text);
  return Shown(text) + (name.empty() ? "" : " (" + name + ")");
}

void ReportError(std::string& err, const std::string& which, const DecodeError& error) {
  err += "wren-code: " + which + " is not a machine code";
  // Position 0 names no character, so only the reason is printed.
  if (error.position > 0) {
    err += " (character " + std::to_string(error.position) + ")";
  }
  err += ": " + error.reason + '\n';
}

// What transit did to a code, for a person: each step, and what the code reads without the damage.
void ReportDamage(std::string& err, const std::string& which, const DamageReport& damage) {
  if (damage.steps.empty()) {
    return;
  }
  err += "wren-code: " + which + " looks damaged in transit (by e-mail or a chat program):\n";
  for (const std::string& step : damage.steps) {
    err += "  " + Wrapped(EscapedForTerminal(step), kLineWidth - 2, 4) + '\n';
  }
  if (!damage.repaired_code) {
    err += "  Without that it is no machine code either: ask for the code again, as an attachment or as the output\n"
           "  of wren-code --json.\n";
  } else if (damage.repaired) {
    err += "  Read as repaired (--repair): " + EscapedForTerminal(*damage.repaired_code) + '\n';
    if (damage.uncertain) {
      err += "  As sent it is a machine code too, and a drive serial may hold the characters repaired: the repair\n"
             "  may have made another machine's code of it.\n";
    }
  } else {
    err += "  Without that damage it reads " + EscapedForTerminal(*damage.repaired_code) +
           "\n  (--repair reads it so).\n";
  }
}

// Two pasted codes read, or, with every reason said on `err`, nothing. What transit did to a code that was read
// is said with the report of the two, which may rest on another reading of it.
std::optional<std::pair<ReadCode, ReadCode>> ReadBoth(const std::string& first, const std::string& first_name,
                                                      const std::string& second, const std::string& second_name,
                                                      ReportStyle style, std::string& err) {
  std::pair<ReadCode, ReadCode> pair{ReadPasted(first, style.repair), ReadPasted(second, style.repair)};
  for (const auto& [read, name] : {std::pair{&pair.first, &first_name}, std::pair{&pair.second, &second_name}}) {
    if (!read->code) {
      ReportError(err, *name, *read->error);
    }
    if (!read->code) {
      ReportDamage(err, *name, DamageOf(*read));
    }
  }
  if (!pair.first.code || !pair.second.code) {
    return std::nullopt;
  }
  return pair;
}

// The hints of the pieces that differ, one paragraph each, wrapped for a terminal.
void PrintHints(std::string& out, const std::vector<const PieceComparison*>& changed) {
  for (const PieceComparison* row : changed) {
    // `change` is dereferenced unchecked, so a row without one must not be passed. The rows point
    // into the caller's report, which has to outlive this call.
    out += Wrapped(std::string(kPieces[IndexOf(row->piece)].label) + ": " + row->change->hint + ".", kLineWidth, 4) +
           '\n';
  }
}

}  // namespace

// Fills each line with as many words as fit. With width 10 and indent 2, "aaaa bbbb cc" reaches
// column 9 after "bbbb"; "cc" would need 9 + 1 + 2 = 12, so it starts a new line behind two
// spaces.
std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent) {
  std::string wrapped;
  std::size_t column = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(' ', start);
    // The last word runs to the end of the text, and `start` then passes the size, which ends the
    // loop. Two spaces in a row give an empty word between them, so both survive inside a line.
    end = end == std::string::npos ? text.size() : end;
    const std::string word = text.substr(start, end - start);
    const std::size_t word_width = DisplayWidth(word);
    // The test against `indent` keeps a first word wider than the line from being pushed down
    // behind an empty line.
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

void PrintCode(const MachineCodePress& press, bool for_terminal, std::string& out) {
  const std::string code = ToUtf8(press.machine_code);
  out += (for_terminal ? EscapedForTerminal(code) : code) + '\n';
}

void PrintMachine(const MachineReport& report, std::string& out) { out += ReportJson(report) + '\n'; }

int PrintDecoded(const std::string& code_text, ReportStyle style, std::string& out, std::string& err) {
  const ReadCode read = ReadPasted(code_text, style.repair);
  if (!read.code) {
    ReportError(err, "the code", *read.error);
    ReportDamage(err, "the code", DamageOf(read));
    return kExitUsage;
  }
  const DecodeReport report = ReportDecoded(read);
  if (style.as_json) {
    out += ReportJson(report) + '\n';
    return kExitOk;
  }
  ReportDamage(err, "the code", DamageOf(read));
  for (const PieceFacts& facts : kPieces) {
    const std::string& text = report.rows.texts[IndexOf(facts.piece)];
    PrintRow(out, facts.label, Shown(text), PieceMeaning(facts.piece, text));
    if (facts.piece == Piece::kProcessorSignature) {
      PrintRow(out, "filler", report.rows.filler, "");
    }
  }
  return kExitOk;
}

int PrintMatch(const std::string& licensed, const std::string& current, const PieceFlags& tolerated,
               ReportStyle style, Platform& platform, std::string& out, std::string& err) {
  const std::optional<SentReport> sent = ReadSentReport(current);
  const auto codes =
      ReadBoth(licensed, "the licensed code", sent ? sent->machine_code : current, "the current code", style, err);
  if (!codes) {
    return kExitUsage;
  }
  MatchReport report = ReportMatch(codes->first, codes->second, tolerated);
  const std::optional<LegacyCode> here = sent ? sent->legacy : HereIfTheSessionCounts(report.differing, platform);
  if (here) {
    report = ReportMatch(codes->first, codes->second, tolerated, &*here);
  }
  const int status = report.holds ? kExitOk : report.holds_if_repair_right ? kExitIfRepairRight : kExitCodesDiffer;
  if (!style.as_json) {
    ReportDamage(err, "the licensed code", report.licensed_damage);
    ReportDamage(err, "the current code", report.current_damage);
  }
  if (style.as_json) {
    out += ReportJson(report) + '\n';
    return status;
  }
  if (!report.differing.empty()) {
    std::size_t width = 10;
    std::vector<const PieceComparison*> changed;
    for (const PieceComparison& row : report.differing) {
      width = std::max({width, DisplayWidth(ShownWithName(row.piece, row.first)) + 2,
                        DisplayWidth(ShownWithName(row.piece, row.second)) + 2});
      changed.push_back(&row);
    }
    out += Padded("piece", kLabelWidth) + Padded("licensed", width) + Padded("current", width) + "result\n";
    for (const PieceComparison& row : report.differing) {
      out += Padded(std::string(kPieces[IndexOf(row.piece)].label), kLabelWidth) +
             Padded(ShownWithName(row.piece, row.first), width) + Padded(ShownWithName(row.piece, row.second), width) +
             (row.tolerated ? "differs, tolerated\n" : "differs\n");
    }
    out += '\n';
    PrintHints(out, changed);
    out += '\n';
  }
  if (report.legacy_detail) {
    out += Wrapped("The licence " + *report.legacy_detail + ".", kLineWidth, 0) + '\n';
  } else if (report.holds_if_repair_right) {
    out += "The licence holds only if the repair is right.\n" + Wrapped(report.next_step.value_or(""), kLineWidth, 0) +
           ".\n";
  } else if (report.refused > 0) {
    out += "The licence does not hold: " + std::to_string(report.refused) +
           (report.refused == 1 ? " piece differs that is not tolerated.\n" : " pieces differ that are not tolerated.\n");
    out += Wrapped(report.next_step.value_or(""), kLineWidth, 0) + '\n';
  } else if (!report.differing.empty()) {
    out += "The licence holds: every piece that differs is tolerated.\n";
  } else {
    out += "The codes are equal: the licence holds.\n";
  }
  return status;
}

int PrintComparison(const std::string& old_text, const std::string& new_text, ReportStyle style, Platform& platform,
                    std::string& out, std::string& err) {
  const std::optional<SentReport> sent = ReadSentReport(new_text);
  const auto codes =
      ReadBoth(old_text, "the old code", sent ? sent->machine_code : new_text, "the new code", style, err);
  if (!codes) {
    return kExitUsage;
  }
  ComparisonReport report = ReportComparison(codes->first, codes->second);
  const std::optional<LegacyCode> here = sent ? sent->legacy : HereIfTheSessionCounts(report.pieces, platform);
  if (here) {
    report = ReportComparison(codes->first, codes->second, &*here);
  }
  const int status = report.equal ? kExitOk : report.equal_if_repair_right ? kExitIfRepairRight : kExitCodesDiffer;
  if (!style.as_json) {
    ReportDamage(err, "the old code", report.old_damage);
    ReportDamage(err, "the new code", report.new_damage);
  }
  if (style.as_json) {
    out += ReportJson(report) + '\n';
    return status;
  }
  PieceTexts old_shown;
  PieceTexts new_shown;
  std::size_t width = 8;
  std::vector<const PieceComparison*> changed;
  for (const PieceComparison& row : report.pieces) {
    const std::size_t i = IndexOf(row.piece);
    old_shown[i] = ShownWithName(row.piece, row.first);
    new_shown[i] = ShownWithName(row.piece, row.second);
    width = std::max({width, DisplayWidth(old_shown[i]) + 2, DisplayWidth(new_shown[i]) + 2});
    if (row.differs) {
      changed.push_back(&row);
    }
  }
  out += Padded("piece", kLabelWidth) + Padded("old", width) + Padded("new", width) + "result\n";
  for (const PieceComparison& row : report.pieces) {
    const std::size_t i = IndexOf(row.piece);
    out += Padded(std::string(kPieces[i].label), kLabelWidth) + Padded(old_shown[i], width) +
           Padded(new_shown[i], width) + (row.differs ? "differs\n" : "same\n");
  }
  if (!changed.empty()) {
    out += '\n';
    PrintHints(out, changed);
  }
  if (report.equal) {
    out += "\nThe codes are equal.\n";
  } else if (report.equal_if_repair_right) {
    out += "\nThe codes are equal only if the repair is right.\n" + Wrapped(ConfirmTheRepair(), kLineWidth, 0) + ".\n";
  } else {
    const std::size_t count = changed.size();
    out += "\nThe codes differ in " + std::to_string(count) + (count == 1 ? " piece.\n" : " pieces.\n");
  }
  return status;
}

}  // namespace wren
