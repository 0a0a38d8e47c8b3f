// The decoder of pasted machine codes on arbitrary bytes: it either takes the text apart, and then composing the
// pieces again gives the text back, or it names a position inside the text and a reason. The C interface's
// wren_decode, given the same bytes, must agree with it: the same code, or the same position and reason.
// The same bytes as a drive's serial: the code composed with it reads back as itself, raw and as a terminal is
// shown it, whatever the serial holds (backslashes and forms of escapes included). And a repair never makes two
// machines one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "identity/code_escapes.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/text.h"
#include "identity/transit_damage.h"
#include "report/pasted_code.h"
#include "report/reports.h"
#include "tests/support/fake_platform.h"
#include "wren.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// wren_decode on the same bytes, as a C caller hands them over: up to the first zero byte.
void CheckTheCInterface(std::string_view bytes, const std::optional<wren::CString>& text,
                        const wren::DecodeResult* result) {
  const std::string c_text(bytes.substr(0, bytes.find('\0')));
  wren_report* report = nullptr;
  wren_decode_error error{};
  const wren_status status = wren_decode(c_text.c_str(), &report, &error);
  Require(std::strlen(error.reason) < sizeof error.reason);
  if (c_text.size() != bytes.size()) {
    wren_report_free(report);  // a zero byte inside: C sees a shorter text, which the checks below do not model
    return;
  }
  if (!text) {
    Require(status == WREN_ERROR_NOT_UTF8 && report == nullptr && error.position == 0);
    return;
  }
  if (const auto* code = std::get_if<wren::DecodedMachineCode>(result)) {
    Require(status == WREN_OK && report != nullptr && wren::ToUtf8(code->machine_code) == wren_report_code(report));
    for (int piece = 0; piece < WREN_PIECE_COUNT; ++piece) {
      Require(wren_report_piece(report, static_cast<wren_piece>(piece)) != nullptr);
    }
    wren_report_free(report);
    return;
  }
  // The C reason is the decoder's, perhaps cut short at 255 bytes, and then perhaps what transit damage hides.
  const auto& failure = std::get<wren::DecodeError>(*result);
  const std::string reason = error.reason;
  const std::size_t common = std::min(reason.size(), failure.reason.size());
  Require(status == WREN_ERROR_NOT_A_CODE && report == nullptr && error.position == failure.position &&
          reason.compare(0, common, failure.reason, 0, common) == 0 && wren::FirstInvalidUtf8Byte(reason) == std::nullopt);
}

// A pasted text read with and without repair: unasked, as the decoder reads it; asked, a repaired code only where
// damage was named and the code without it is one.
void CheckThePastedReading(const wren::CString& text, const wren::DecodeResult& plain) {
  const wren::PastedCode as_it_stands = wren::ReadPastedCode(text, false);
  Require(as_it_stands.result.index() == plain.index() && !as_it_stands.used_repair);
  const wren::PastedCode repaired = wren::ReadPastedCode(text, true);
  Require(repaired.damage == as_it_stands.damage);
  Require(repaired.used_repair == repaired.repaired.has_value());
  Require(!repaired.used_repair || (!repaired.damage.empty() &&
                                    std::holds_alternative<wren::DecodedMachineCode>(repaired.result)));
}

// A serial that holds `text` (without zero bytes, which end a serial): its code, raw and printed, decodes to the
// code itself.
void CheckASerialThatHolds(const wren::CString& text) {
  wren::CString serial;
  for (const wchar_t c : text) {
    if (c != 0) {
      serial.push_back(c);
    }
  }
  wren::testing::FakePlatform machine;
  machine.drive = wren::DriveSerial{serial, "/dev/sda", "vpd_pg80", ""};
  const wren::CString code = wren::PressMachineCode(machine).machine_code;
  const std::optional<wren::CString> printed = wren::FromUtf8(wren::EscapedForTerminal(wren::ToUtf8(code)));
  Require(printed.has_value());
  const wren::DecodeResult from_printed = wren::DecodeMachineCode(*printed);
  const auto* decoded = std::get_if<wren::DecodedMachineCode>(&from_printed);
  Require(decoded != nullptr && decoded->machine_code == code);
  if (serial.find(L'\\') == wren::CString::npos) {  // the one text read two ways needs a backslash
    const wren::DecodeResult from_raw = wren::DecodeMachineCode(code);
    const auto* raw = std::get_if<wren::DecodedMachineCode>(&from_raw);
    Require(raw != nullptr && raw->machine_code == code);
  }
}

}  // namespace

// Repair never makes two machines one: where the text is also the code of another machine with only what is
// transit's for certain removed, the text holds plainly for that machine's licence alone, and a licence for the
// code the whole repair gives holds only "if the repair is right".
void CheckTheRepairNeverMakesTwoMachinesOne(const wren::CString& text) {
  const std::string utf8 = wren::ToUtf8(text);
  const wren::ReadCode repaired = wren::ReadPasted(utf8, true);
  const wren::ReadCode other = wren::ReadPasted(wren::ToUtf8(wren::WithoutCertainDamage(text)), false);
  if (!repaired.code || !repaired.used_repair || !other.code ||
      other.code->machine_code == repaired.code->machine_code) {
    return;
  }
  Require(repaired.repair_uncertain);
  wren::ReadCode repairs_machine;
  repairs_machine.code = *repaired.code;
  Require(!wren::ReportMatch(repairs_machine, repaired, {}).holds);
  Require(!wren::ReportComparison(repairs_machine, repaired).equal);
  Require(wren::ReportMatch(other, repaired, {}).holds);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<wren::CString> text = wren::FromUtf8(bytes);
  if (text) {
    CheckASerialThatHolds(*text);
  }
  if (!text) {
    CheckTheCInterface(bytes, text, nullptr);
    return 0;
  }
  const wren::DecodeResult result = wren::DecodeMachineCode(*text);
  CheckTheCInterface(bytes, text, &result);
  CheckThePastedReading(*text, result);
  CheckTheRepairNeverMakesTwoMachinesOne(*text);
  if (const auto* code = std::get_if<wren::DecodedMachineCode>(&result)) {
    const wren::CString again = code->hardware_part + wren::ComposeEnvironmentPart(code->time_zone, code->os_code,
                                                                                  code->language, code->ip_address);
    const bool escaped = text->find(L'\\') != wren::CString::npos;
    const bool found =
        code->machine_code.size() <= text->size() && text->find(code->machine_code) != wren::CString::npos;
    if (again != code->machine_code || (!escaped && !found)) {
      std::abort();
    }
    // Shown as a terminal shows it, the code reads back as itself.
    const std::optional<wren::CString> shown =
        wren::FromUtf8(wren::EscapedForTerminal(wren::ToUtf8(code->machine_code)));
    const wren::DecodeResult reread = wren::DecodeMachineCode(shown.value_or(wren::CString()));
    const auto* again_decoded = std::get_if<wren::DecodedMachineCode>(&reread);
    if (again_decoded == nullptr || again_decoded->machine_code != code->machine_code) {
      std::abort();
    }
    return 0;
  }
  const auto& error = std::get<wren::DecodeError>(result);
  if (error.reason.empty() || error.position < 1 || error.position > text->size() + 1) {
    std::abort();
  }
  return 0;
}
