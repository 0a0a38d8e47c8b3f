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

#include "identity/licence_rule.h"
#include "identity/legacy_code.h"
#include "identity/machine_code.h"
#include "identity/piece_changes.h"
#include "identity/piece_meanings.h"
#include "identity/pieces.h"
#include "identity/probes/platform.h"
#include "libwren/c_interface.h"
#include "report/pasted_code.h"
#include "report/report_json.h"
#include "report/reports.h"
#include "wren_version.h"

static_assert(WREN_API_VERSION == WREN_VERSION_INTERFACE, "wren.h's interface version is the build's (libwren.so's soname)");
// The C enum's numbers index the library's piece arrays and are cast straight to wren::Piece
// below. If count or order drifted apart, a caller would get one piece's text under another's
// name, so a mismatch stops the build here.
static_assert(WREN_PIECE_COUNT == wren::kPieceCount);
static_assert(WREN_PIECE_PROCESSOR_SIGNATURE == wren::IndexOf(wren::Piece::kProcessorSignature));
static_assert(WREN_PIECE_DISK_SERIAL == wren::IndexOf(wren::Piece::kDiskSerial));
static_assert(WREN_PIECE_TIME_ZONE == wren::IndexOf(wren::Piece::kTimeZone));
static_assert(WREN_PIECE_OS_CODE == wren::IndexOf(wren::Piece::kOsCode));
static_assert(WREN_PIECE_LANGUAGE == wren::IndexOf(wren::Piece::kLanguage));
static_assert(WREN_PIECE_IP_ADDRESS == wren::IndexOf(wren::Piece::kIpAddress));

// A report of the report layer as libwren hands it out: its JSON, and the texts its accessors give, made once so
// that they live as long as the report does.
struct wren_report {
  // Filled for every kind of report. For a comparison or a match it is the only field set, which
  // is why the other accessors then give NULL or 0.
  std::string json;
  std::optional<std::string> code;
  // An empty piece is stored as an empty string, not as nothing: a drive serial that was not read
  // comes back as "", while NULL means that the report has no such piece.
  std::array<std::optional<std::string>, WREN_PIECE_COUNT> pieces;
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

// The value comes from C, where an enum variable can hold a number outside its list, so both ends
// are checked before it is used as an index or cast. WREN_PIECE_COUNT itself (6) is refused.
bool ValidPiece(wren_piece piece) { return piece >= 0 && piece < WREN_PIECE_COUNT; }

// A text the report hands out as NULL when it is empty (a reason, a disk, a source).
std::optional<std::string> TextOrNothing(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

using wren::c_interface::Describe;
using wren::c_interface::Guarded;
using wren::c_interface::MaskOf;
using wren::c_interface::FlagsOfMask;

// Texts one a line, or nothing for none.
std::optional<std::string> Lines(const std::vector<std::string>& texts) {
  if (texts.empty()) {
    return std::nullopt;
  }
  // Each text gets its own line end, the last one included, so two texts give two line ends.
  // Passing through ValidUtf8 keeps to the header's rule that texts going out are UTF-8.
  std::string lines;
  for (const std::string& text : texts) {
    lines += wren::ValidUtf8(text) + '\n';
  }
  return lines;
}

// Reads UTF-8 `text` as a pasted code, or says why it is not one; `which` names the text in the reason ("" for
// one).
std::variant<wren::ReadCode, wren_status> Read(const char* text, bool repair, const std::string& which,
                                               wren_decode_error* error) {
  // On success the variant holds a ReadCode whose `code` is set; callers dereference it without
  // asking again. On failure it holds only the status, and the details have already gone into
  // `error`.
  wren::ReadCode read = wren::ReadPasted(text, repair);
  if (!read.code) {
    // `which` goes in front of the reason, so a caller of a two-code function sees which text
    // failed. Describe does nothing for a null `error` and cuts a long reason to fit its fixed
    // array.
    Describe(error, read.error->position, which + wren::OneLineReason(read));
    return read.not_utf8 ? WREN_ERROR_NOT_UTF8 : WREN_ERROR_NOT_A_CODE;
  }
  return read;
}

// Copies every text into the new report, because `value` ends with the call while the caller may
// hold the accessors' pointers until wren_report_free(). The damage fields stay unset: nothing was
// pasted here.
std::unique_ptr<wren_report> ReportOf(const wren::MachineReport& value) {
  auto made = std::make_unique<wren_report>();
  const wren::PressRows& rows = value.rows;
  made->json = wren::ReportJson(value);
  made->code = rows.machine_code;
  for (std::size_t i = 0; i < made->pieces.size(); ++i) {
    made->pieces[i] = rows.texts[i];
    // Unlike the piece itself, an empty reason becomes nothing, so that NULL tells the caller the
    // piece was found.
    made->reasons[i] = TextOrNothing(rows.reasons[i]);
  }
  made->disk = TextOrNothing(rows.disk);
  made->disk_serial_source = TextOrNothing(rows.disk_serial_source);
  made->hypervisor = value.virtualization.hypervisor;
  made->container = value.virtualization.container;
  made->evidence = Lines(value.virtualization.evidence);
  made->warnings = Lines(value.warnings);
  return made;
}

// With no steps `damage` stays unset, so wren_report_damage() gives NULL for a code that arrived
// whole. The repaired code is kept even when the report is of the text as it stood.
void FillDamage(wren_report& made, const wren::DamageReport& damage) {
  made.damage = Lines(damage.steps);
  made.repaired_code = damage.repaired_code;
  made.was_repaired = damage.repaired;
}

// Reasons, disk, host fields and warnings are left unset, since a code alone does not tell them;
// their accessors therefore give NULL for a decoded code.
std::unique_ptr<wren_report> ReportOf(const wren::DecodeReport& value) {
  auto made = std::make_unique<wren_report>();
  made->json = wren::ReportJson(value);
  made->code = value.rows.machine_code;
  for (std::size_t i = 0; i < made->pieces.size(); ++i) {
    made->pieces[i] = value.rows.texts[i];
  }
  FillDamage(*made, value.damage);
  return made;
}

// The type of `value` picks the ReportJson overload, so one template serves both the comparison
// and the match.
template <typename Value>
std::unique_ptr<wren_report> ReportOfTwo(const Value& value) {
  auto made = std::make_unique<wren_report>();
  made->json = wren::ReportJson(value);
  return made;
}

// Both codes read, or the status of the first that is none. `names`: how the reasons call the two codes
// ("old code: ", "new code: ").
std::variant<std::pair<wren::ReadCode, wren::ReadCode>, wren_status> ReadTwo(
    const char* first, const char* second, bool repair, std::pair<const char*, const char*> names,
    wren_decode_error* error) {
  // The first text is read to the end before the second is touched. When both are bad, `error`
  // describes only the first, and its status is the one returned.
  auto first_read = Read(first, repair, names.first, error);
  if (const auto* status = std::get_if<wren_status>(&first_read)) {
    return *status;
  }
  auto second_read = Read(second, repair, names.second, error);
  if (const auto* status = std::get_if<wren_status>(&second_read)) {
    return *status;
  }
  // Both variants are known to hold a ReadCode by now, so neither std::get can throw, and the
  // codes are moved out rather than copied.
  return std::make_pair(std::get<wren::ReadCode>(std::move(first_read)),
                        std::get<wren::ReadCode>(std::move(second_read)));
}

// The mask of pieces in which two read codes differ.
unsigned DifferingMask(const std::pair<wren::ReadCode, wren::ReadCode>& codes) {
  // Dereferencing both codes relies on Read, which hands back a ReadCode only when its `code` is
  // set.
  return MaskOf(wren::DifferingPieces(*codes.first.code, *codes.second.code));
}

// wren.h promises callers that a reason starts with these words, so they are part of the interface
// and not just wording.
constexpr std::pair<const char*, const char*> kCompareNames{"old code: ", "new code: "};
constexpr std::pair<const char*, const char*> kMatchNames{"licensed code: ", "current code: "};

// A report of two pasted codes into `report`, made by `make` from both as read: the comparison or the match.
template <typename Make>
wren_status ReportOfTwoCodes(const char* first, const char* second, unsigned flags,
                             std::pair<const char*, const char*> names, wren_report** report, wren_decode_error* error,
                             Make make) {
  // Masking out the one known flag leaves the unknown ones: flags 1 leaves 0 and passes, flags 3
  // leaves 2 and is refused. An unknown flag is thus an error and is not silently ignored.
  if (first == nullptr || second == nullptr || report == nullptr || (flags & ~WREN_DECODE_REPAIR) != 0) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  // Everything that may allocate or throw runs inside Guarded. The report pointer is written only
  // once the report is complete, so a failure leaves the caller's variable alone; release() then
  // passes ownership to the caller.
  return Guarded([&] {
    auto codes = ReadTwo(first, second, (flags & WREN_DECODE_REPAIR) != 0, names, error);
    if (const auto* status = std::get_if<wren_status>(&codes)) {
      return *status;
    }
    *report = ReportOfTwo(make(std::get<0>(codes))).release();
    return WREN_OK;
  });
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
  // Reached for a number that is none of the listed statuses, so that the function keeps its
  // promise never to return NULL.
  return "an unknown status";
}

const char* wren_piece_name(wren_piece piece) {
  // The keys are literals of the piece table, so their text ends in a zero byte.
  return ValidPiece(piece) ? wren::kPieces[static_cast<std::size_t>(piece)].key.data() : nullptr;
}

const char* wren_version(void) { return WREN_VERSION_TEXT; }

int wren_api_version(void) { return WREN_API_VERSION; }

// A null buffer is accepted only with `*size` 0, which is how a caller asks for the room needed: a
// code of 40 bytes then gives WREN_ERROR_BUFFER_TOO_SMALL and sets `*size` to 41. The code is
// computed again on each call, also on the second one that fetches the text.
wren_status wren_machine_code(char* buffer, size_t* size) {
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    return wren::c_interface::CopyOut(wren::ToUtf8(wren::PressMachineCode(wren::NativePlatform()).machine_code),
                                      buffer, size);
  });
}

wren_status wren_legacy_machine_code(char* buffer, size_t* size) {
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  // Same size protocol as wren_machine_code(), but this code is already a byte string and needs no
  // ToUtf8.
  return Guarded(
      [&] { return wren::c_interface::CopyOut(wren::PressLegacyCode(wren::NativePlatform()).code, buffer, size); });
}

wren_status wren_report_machine(wren_report** report) {
  if (report == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    *report = ReportOf(wren::ReportMachine(wren::NativePlatform())).release();
    return WREN_OK;
  });
}

// Passing no flags means that damage is recorded in the report but the text is taken apart as it
// stands.
wren_status wren_decode(const char* code, wren_report** report, wren_decode_error* error) {
  return wren_decode_pasted(code, 0, report, error);
}

wren_status wren_decode_pasted(const char* text, unsigned flags, wren_report** report, wren_decode_error* error) {
  if (text == nullptr || report == nullptr || (flags & ~WREN_DECODE_REPAIR) != 0) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    // There is only one text, so the reason gets no prefix.
    auto read = Read(text, (flags & WREN_DECODE_REPAIR) != 0, "", error);
    if (const auto* status = std::get_if<wren_status>(&read)) {
      return *status;
    }
    *report = ReportOf(wren::ReportDecoded(std::get<wren::ReadCode>(read))).release();
    return WREN_OK;
  });
}

wren_status wren_compare_report(const char* old_code, const char* new_code, unsigned flags, wren_report** report,
                                wren_decode_error* error) {
  return ReportOfTwoCodes(old_code, new_code, flags, kCompareNames, report, error, [](const auto& codes) {
    return wren::ReportComparison(codes.first, codes.second);
  });
}

wren_status wren_match_report(const char* licensed, const char* current, unsigned tolerated, unsigned flags,
                              wren_report** report, wren_decode_error* error) {
  // Six pieces use bits 0 to 5, so the highest valid mask is 63, which tolerates every piece, and
  // 64 is the first one refused.
  if (tolerated >= WREN_PIECE_BIT(WREN_PIECE_COUNT)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return ReportOfTwoCodes(licensed, current, flags, kMatchNames, report, error, [tolerated](const auto& codes) {
    return wren::ReportMatch(codes.first, codes.second, FlagsOfMask(tolerated));
  });
}

wren_status wren_report_json(const wren_report* report, char* buffer, size_t* size) {
  if (report == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] { return wren::c_interface::CopyOut(report->json, buffer, size); });
}

const char* wren_report_damage(const wren_report* report) {
  // The pointer leads into the report's own string: it is not the caller's to free and ends with
  // wren_report_free().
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
  // An unknown field matches no case and leaves `text` null. The return below therefore asks two
  // things: whether the field exists, and whether this report has a value for it.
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
    // The conversion is only a test and its result is dropped; the original bytes go on to
    // PieceClearName.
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
    // Both texts are checked before the explanation is made; the status does not say which of them
    // failed.
    if (!wren::FromUtf8(licensed) || !wren::FromUtf8(current)) {
      return WREN_ERROR_NOT_UTF8;
    }
    // The full stop is added here to make the hint a complete sentence for the caller.
    return wren::c_interface::CopyOut(
        wren::ExplainChange(static_cast<wren::Piece>(piece), licensed, current).hint + ".", buffer, size);
  });
}

wren_status wren_code_address_blanked(const char* code, char* buffer, size_t* size, wren_decode_error* error) {
  if (code == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    auto read = Read(code, false, "", error);
    if (const auto* status = std::get_if<wren_status>(&read)) {
      return *status;
    }
    // This refers into `read`, which has to stay alive until the new code is composed.
    const wren::DecodedMachineCode& decoded = *std::get<wren::ReadCode>(read).code;
    // The hardware half is taken over unchanged. The environment half is composed anew from its
    // own time zone, OS code and language, with the default address in the place of the old one.
    const wren::CString blanked =
        decoded.hardware_part + wren::ComposeEnvironmentPart(decoded.time_zone, decoded.os_code, decoded.language,
                                                             wren::FromAscii("0.0.0.0"));
    return wren::c_interface::CopyOut(wren::ToUtf8(blanked), buffer, size);
  });
}

const char* wren_report_code(const wren_report* report) {
  return report != nullptr && report->code ? report->code->c_str() : nullptr;
}

const char* wren_report_piece(const wren_report* report, wren_piece piece) {
  // The order of the tests matters: the array's index operator checks no bounds, so the range must
  // be settled before `pieces` is touched.
  return report != nullptr && ValidPiece(piece) && report->pieces[piece] ? report->pieces[piece]->c_str() : nullptr;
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

// Deleting a null pointer does nothing, which is what allows NULL here. Every text the accessors
// gave from this report becomes invalid.
void wren_report_free(wren_report* report) { delete report; }

wren_status wren_compare(const char* old_code, const char* new_code, unsigned* differing, wren_decode_error* error) {
  if (old_code == nullptr || new_code == nullptr || differing == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    // Read without repair, so pieces are compared as they stand in the two texts.
    auto codes = ReadTwo(old_code, new_code, false, kCompareNames, error);
    if (const auto* status = std::get_if<wren_status>(&codes)) {
      return *status;
    }
    *differing = DifferingMask(std::get<0>(codes));
    return WREN_OK;
  });
}

wren_status wren_match(const char* licensed, const char* current, unsigned tolerated, int* matches,
                       unsigned* differing, wren_decode_error* error) {
  // `differing` is missing from this test because it is optional here, unlike in wren_compare().
  if (licensed == nullptr || current == nullptr || matches == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    auto codes = ReadTwo(licensed, current, false, kMatchNames, error);
    if (const auto* status = std::get_if<wren_status>(&codes)) {
      return *status;
    }
    // One mask serves both the verdict and the caller's output. It holds tolerated pieces too: if
    // time zone (bit 2) and address (bit 5) differ, it is 4 + 32 = 36, whatever `tolerated` says.
    const unsigned pieces = DifferingMask(std::get<0>(codes));
    *matches = wren::HoldsLicence(FlagsOfMask(pieces), FlagsOfMask(tolerated)) ? 1 : 0;
    if (differing != nullptr) {
      *differing = pieces;
    }
    return WREN_OK;
  });
}

}  // extern "C"
