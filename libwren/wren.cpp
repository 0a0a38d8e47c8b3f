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
#include <variant>

#include "identity/machine_code.h"
#include "identity/licence_rule.h"
#include "identity/machine_code_reader.h"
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
};

namespace {

bool ValidPiece(wren_piece piece) { return piece >= 0 && piece < WREN_PIECE_COUNT; }

// A text the report hands out as NULL when it is empty (a reason, a disk, a source).
std::optional<std::string> TextOrNothing(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

using wren::c_interface::Describe;
using wren::c_interface::Guarded;

// Decodes UTF-8 `text`, or says why it is not a code; `which` names the text in the reason ("" for one).
std::variant<wren::DecodedMachineCode, wren_status> Decoded(const char* text, const std::string& which,
                                                             wren_decode_error* error) {
  const std::optional<wren::CString> wide = wren::FromUtf8(text);
  if (!wide) {
    Describe(error, 0, which + "the text is not valid UTF-8 (byte " +
                           std::to_string(wren::FirstInvalidUtf8Byte(text).value_or(0) + 1) + ")");
    return WREN_ERROR_NOT_UTF8;
  }
  wren::DecodeResult result = wren::DecodeMachineCode(*wide);
  if (const auto* failure = std::get_if<wren::DecodeError>(&result)) {
    Describe(error, failure->position, which + failure->reason);
    return WREN_ERROR_NOT_A_CODE;
  }
  return std::get<wren::DecodedMachineCode>(std::move(result));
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

wren_status Compared(const char* old_code, const char* new_code, unsigned& differing, wren_decode_error* error) {
  auto old_decoded = Decoded(old_code, "old code: ", error);
  if (const auto* status = std::get_if<wren_status>(&old_decoded)) {
    return *status;
  }
  auto new_decoded = Decoded(new_code, "new code: ", error);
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
    auto made = std::make_unique<wren_report>();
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
    auto decoded = Decoded(code, "", error);
    if (const auto* status = std::get_if<wren_status>(&decoded)) {
      return *status;
    }
    wren::DecodedRows rows = wren::RowsOfDecoded(std::get<wren::DecodedMachineCode>(decoded));
    auto made = std::make_unique<wren_report>();
    made->code = std::move(rows.machine_code);
    made->pieces = std::move(rows.texts);
    *report = made.release();
    return WREN_OK;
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
  return Guarded([&] { return Compared(old_code, new_code, *differing, error); });
}

wren_status wren_match(const char* licensed, const char* current, unsigned tolerated, int* matches,
                       unsigned* differing, wren_decode_error* error) {
  if (licensed == nullptr || current == nullptr || matches == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    unsigned pieces = 0;
    const wren_status status = Compared(licensed, current, pieces, error);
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
