// The C interface: a thin layer over the identity library. Nothing here keeps state between calls, and a press
// on the native platform touches no process-wide text, so calls from several threads do not meet.
#include "libwren/wren.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "identity/machine_code.h"
#include "identity/licence_rule.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_changes.h"
#include "identity/piece_meanings.h"
#include "identity/probes/virtualization/virtualization.h"
#include "identity/weak_code.h"
#include "identity/pieces.h"
#include "identity/probes/platform.h"
#include "libwren/c_interface.h"
#include "wren_version.h"

static_assert(WREN_API_VERSION == WREN_VERSION_MAJOR, "the interface version is the product's major version");
static_assert(WREN_PIECE_COUNT == wren::kPieceCount);
static_assert(WREN_PIECE_PROCESSOR_SIGNATURE == wren::IndexOf(wren::Piece::kProcessorSignature));
static_assert(WREN_PIECE_DISK_SERIAL == wren::IndexOf(wren::Piece::kDiskSerial));
static_assert(WREN_PIECE_TIME_ZONE == wren::IndexOf(wren::Piece::kTimeZone));
static_assert(WREN_PIECE_OS_CODE == wren::IndexOf(wren::Piece::kOsCode));
static_assert(WREN_PIECE_LANGUAGE == wren::IndexOf(wren::Piece::kLanguage));
static_assert(WREN_PIECE_IP_ADDRESS == wren::IndexOf(wren::Piece::kIpAddress));

struct wren_report {
  std::string code;
  wren::PieceTexts pieces;
  std::array<std::optional<std::string>, WREN_PIECE_COUNT> reasons;
  std::optional<std::string> disk;
  std::optional<std::string> disk_serial_source;
  std::optional<std::string> damage;         // what transit did to a pasted code, one step a line
  std::optional<std::string> repaired_code;  // that code without the damage, when it is one
  bool was_repaired = false;
  // For this machine: where it runs, and why its code may name a kind of machine.
  std::optional<std::string> hypervisor;
  std::optional<std::string> container;
  std::optional<std::string> evidence;  // one a line
  std::optional<std::string> warnings;  // one a line
};

namespace {

bool ValidPiece(wren_piece piece) { return piece >= 0 && piece < WREN_PIECE_COUNT; }

// A text the report hands out as NULL when it is empty (a reason, a disk, a source).
std::optional<std::string> TextOrNothing(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

using wren::c_interface::Describe;
using wren::c_interface::Guarded;

// Reads UTF-8 `text` as a pasted code, or says why it is not one (and, where transit damaged it, what the code
// reads without the damage); `which` names the text in the reason ("" for one).
std::variant<wren::PastedCode, wren_status> Pasted(const char* text, bool repair, const std::string& which,
                                                    wren_decode_error* error) {
  const std::optional<wren::CString> wide = wren::FromUtf8(text);
  if (!wide) {
    Describe(error, 0, which + "the text is not valid UTF-8 (byte " +
                           std::to_string(wren::FirstInvalidUtf8Byte(text).value_or(0) + 1) + ")");
    return WREN_ERROR_NOT_UTF8;
  }
  wren::PastedCode pasted = wren::ReadPastedCode(*wide, repair);
  if (const auto* failure = std::get_if<wren::DecodeError>(&pasted.result)) {
    std::string reason = which + failure->reason;
    if (pasted.repaired) {
      reason += "; it looks damaged in transit (" + pasted.damage.front() + (pasted.damage.size() > 1 ? ", ..." : "") +
                ") and reads without the damage as " + wren::ToUtf8(pasted.repaired->machine_code);
    }
    Describe(error, failure->position, reason);
    return WREN_ERROR_NOT_A_CODE;
  }
  return pasted;
}

std::variant<wren::DecodedMachineCode, wren_status> Decoded(const char* text, const std::string& which,
                                                             wren_decode_error* error) {
  auto pasted = Pasted(text, false, which, error);
  if (const auto* status = std::get_if<wren_status>(&pasted)) {
    return *status;
  }
  return std::get<wren::DecodedMachineCode>(std::get<wren::PastedCode>(std::move(pasted)).result);
}

// Texts one a line, or nothing for none.
std::optional<std::string> Lines(const std::vector<std::string>& texts) {
  if (texts.empty()) {
    return std::nullopt;
  }
  std::string lines;
  for (const std::string& text : texts) {
    lines += wren::ValidUtf8(text) + '\n';
  }
  return lines;
}

// A text for the report of a decoded code.
std::unique_ptr<wren_report> ReportOf(const wren::PastedCode& pasted) {
  wren::DecodedRows rows = wren::RowsOfDecoded(std::get<wren::DecodedMachineCode>(pasted.result));
  auto made = std::make_unique<wren_report>();
  made->code = std::move(rows.machine_code);
  made->pieces = std::move(rows.texts);
  made->damage = Lines(pasted.damage);
  if (pasted.repaired) {
    made->repaired_code = wren::ToUtf8(pasted.repaired->machine_code);
  }
  made->was_repaired = pasted.used_repair;
  return made;
}

unsigned DifferingPieceMask(const wren::DecodedMachineCode& old_code, const wren::DecodedMachineCode& new_code) {
  const wren::PieceFlags differing = wren::DifferingPieces(old_code, new_code);
  unsigned mask = 0;
  for (std::size_t i = 0; i < differing.size(); ++i) {
    if (differing[i]) {
      mask |= WREN_PIECE_BIT(i);
    }
  }
  return mask;
}

wren::PieceFlags FlagsOfMask(unsigned mask) {
  wren::PieceFlags flags{};
  for (std::size_t i = 0; i < flags.size(); ++i) {
    flags[i] = (mask & WREN_PIECE_BIT(i)) != 0;
  }
  return flags;
}

// `names`: how the reasons call the two codes ("old code: ", "new code: ").
wren_status Compared(const char* old_code, const char* new_code, std::pair<const char*, const char*> names,
                     unsigned& differing, wren_decode_error* error) {
  auto old_decoded = Decoded(old_code, names.first, error);
  if (const auto* status = std::get_if<wren_status>(&old_decoded)) {
    return *status;
  }
  auto new_decoded = Decoded(new_code, names.second, error);
  if (const auto* status = std::get_if<wren_status>(&new_decoded)) {
    return *status;
  }
  differing = DifferingPieceMask(std::get<wren::DecodedMachineCode>(old_decoded),
                              std::get<wren::DecodedMachineCode>(new_decoded));
  return WREN_OK;
}

}  // namespace

extern "C" {

const char* wren_status_message(wren_status status) {
  switch (status) {
    case WREN_OK:
      return "success";
    case WREN_ERROR_INVALID_ARGUMENT:
      return "a required argument was missing or out of range";
    case WREN_ERROR_BUFFER_TOO_SMALL:
      return "the buffer is too small for the text";
    case WREN_ERROR_NOT_UTF8:
      return "the text is not valid UTF-8";
    case WREN_ERROR_NOT_A_CODE:
      return "the text is not a machine code";
    case WREN_ERROR_OUT_OF_MEMORY:
      return "there was not enough memory";
    case WREN_ERROR_INTERNAL:
      return "an internal error in libwren";
    case WREN_ERROR_NOT_A_KEY:
      return "the text is not a Wren key of the kind asked for";
  }
  return "an unknown status";
}

const char* wren_piece_name(wren_piece piece) {
  // The keys are literals of the piece table, so their text ends in a zero byte.
  return ValidPiece(piece) ? wren::kPieces[static_cast<std::size_t>(piece)].key.data() : nullptr;
}

const char* wren_version(void) { return WREN_VERSION_TEXT; }

int wren_api_version(void) { return WREN_API_VERSION; }

wren_status wren_machine_code(char* buffer, size_t* size) {
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    return wren::c_interface::CopyOut(wren::ToUtf8(wren::PressMachineCode(wren::NativePlatform()).machine_code),
                                      buffer, size);
  });
}

wren_status wren_report_machine(wren_report** report) {
  if (report == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    wren::PressRows rows = wren::RowsOfPress(wren::PressMachineCode(wren::NativePlatform()));
    const wren::Virtualization virtualization = wren::ProbeVirtualization(wren::NativePlatform());
    auto made = std::make_unique<wren_report>();
    made->hypervisor = virtualization.hypervisor;
    made->container = virtualization.container;
    made->evidence = Lines(virtualization.evidence);
    made->warnings = Lines(wren::WeakCodeWarnings(rows));
    made->code = std::move(rows.machine_code);
    made->pieces = std::move(rows.texts);
    for (std::size_t i = 0; i < made->reasons.size(); ++i) {
      made->reasons[i] = TextOrNothing(rows.reasons[i]);
    }
    made->disk = TextOrNothing(rows.disk);
    made->disk_serial_source = TextOrNothing(rows.disk_serial_source);
    *report = made.release();
    return WREN_OK;
  });
}

wren_status wren_decode(const char* code, wren_report** report, wren_decode_error* error) {
  if (code == nullptr || report == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    auto pasted = Pasted(code, false, "", error);
    if (const auto* status = std::get_if<wren_status>(&pasted)) {
      return *status;
    }
    *report = ReportOf(std::get<wren::PastedCode>(pasted)).release();
    return WREN_OK;
  });
}

wren_status wren_decode_pasted(const char* text, unsigned flags, wren_report** report, wren_decode_error* error) {
  if (text == nullptr || report == nullptr || (flags & ~WREN_DECODE_REPAIR) != 0) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    auto pasted = Pasted(text, (flags & WREN_DECODE_REPAIR) != 0, "", error);
    if (const auto* status = std::get_if<wren_status>(&pasted)) {
      return *status;
    }
    *report = ReportOf(std::get<wren::PastedCode>(pasted)).release();
    return WREN_OK;
  });
}

const char* wren_report_damage(const wren_report* report) {
  return report != nullptr && report->damage ? report->damage->c_str() : nullptr;
}

const char* wren_report_repaired_code(const wren_report* report) {
  return report != nullptr && report->repaired_code ? report->repaired_code->c_str() : nullptr;
}

int wren_report_was_repaired(const wren_report* report) { return report != nullptr && report->was_repaired ? 1 : 0; }

const char* wren_report_host(const wren_report* report, wren_host_field field) {
  if (report == nullptr) {
    return nullptr;
  }
  const std::optional<std::string>* text = nullptr;
  switch (field) {
    case WREN_HOST_HYPERVISOR:
      text = &report->hypervisor;
      break;
    case WREN_HOST_CONTAINER:
      text = &report->container;
      break;
    case WREN_HOST_EVIDENCE:
      text = &report->evidence;
      break;
  }
  return text != nullptr && *text ? (*text)->c_str() : nullptr;
}

const char* wren_report_warnings(const wren_report* report) {
  return report != nullptr && report->warnings ? report->warnings->c_str() : nullptr;
}

wren_status wren_piece_clear_name(wren_piece piece, const char* text, char* buffer, size_t* size) {
  if (!ValidPiece(piece) || text == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    if (!wren::FromUtf8(text)) {
      return WREN_ERROR_NOT_UTF8;
    }
    return wren::c_interface::CopyOut(wren::PieceClearName(static_cast<wren::Piece>(piece), text), buffer, size);
  });
}

wren_status wren_piece_hint(wren_piece piece, const char* licensed, const char* current, char* buffer,
                            size_t* size) {
  if (!ValidPiece(piece) || licensed == nullptr || current == nullptr || size == nullptr ||
      (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    if (!wren::FromUtf8(licensed) || !wren::FromUtf8(current)) {
      return WREN_ERROR_NOT_UTF8;
    }
    return wren::c_interface::CopyOut(
        wren::ExplainChange(static_cast<wren::Piece>(piece), licensed, current).hint + ".", buffer, size);
  });
}

const char* wren_report_code(const wren_report* report) { return report != nullptr ? report->code.c_str() : nullptr; }

const char* wren_report_piece(const wren_report* report, wren_piece piece) {
  return report != nullptr && ValidPiece(piece) ? report->pieces[piece].c_str() : nullptr;
}

const char* wren_report_reason(const wren_report* report, wren_piece piece) {
  if (report == nullptr || !ValidPiece(piece) || !report->reasons[piece]) {
    return nullptr;
  }
  return report->reasons[piece]->c_str();
}

const char* wren_report_disk(const wren_report* report) {
  return report != nullptr && report->disk ? report->disk->c_str() : nullptr;
}

const char* wren_report_disk_serial_source(const wren_report* report) {
  return report != nullptr && report->disk_serial_source ? report->disk_serial_source->c_str() : nullptr;
}

void wren_report_free(wren_report* report) { delete report; }

wren_status wren_compare(const char* old_code, const char* new_code, unsigned* differing, wren_decode_error* error) {
  if (old_code == nullptr || new_code == nullptr || differing == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] { return Compared(old_code, new_code, {"old code: ", "new code: "}, *differing, error); });
}

wren_status wren_match(const char* licensed, const char* current, unsigned tolerated, int* matches,
                       unsigned* differing, wren_decode_error* error) {
  if (licensed == nullptr || current == nullptr || matches == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    unsigned pieces = 0;
    const wren_status status = Compared(licensed, current, {"licensed code: ", "current code: "}, pieces, error);
    if (status != WREN_OK) {
      return status;
    }
    *matches = wren::HoldsLicence(FlagsOfMask(pieces), FlagsOfMask(tolerated)) ? 1 : 0;
    if (differing != nullptr) {
      *differing = pieces;
    }
    return WREN_OK;
  });
}

}  // extern "C"
