/*
 * Checks that decoding undoes composing, and that texts no press can produce are refused at a
 * stated character. The round-trip tests give a FakePlatform chosen probe answers, press a code
 * from it and decode that code again. The refusal tests feed literal texts, many of them a sample
 * code altered in one place. The last tests go a step further: two decoded codes are compared
 * piece by piece into flags, and such flags, set against the tolerated ones, decide whether a
 * licence holds.
 */
#include "identity/machine_code_reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

#include "identity/licence_rule.h"
#include "identity/machine_code.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

using testing::FakePlatform;

// On an error this records a failure without stopping the test and returns an empty value, so the
// caller's comparisons still run and fail with readable output. Calling std::get straight away
// would throw instead and hide the position and reason.
DecodedMachineCode Decoded(const DecodeResult& result) {
  if (const auto* error = std::get_if<DecodeError>(&result)) {
    ADD_FAILURE() << "not decoded: character " << error->position << ": " << error->reason;
    return {};
  }
  return std::get<DecodedMachineCode>(result);
}

// Composes a code from the fake, decodes it and checks that every probe text comes back exactly.
void ExpectRoundTrip(FakePlatform& fake) {
  const MachineCodePress press = PressMachineCode(fake);
  const DecodeResult result = DecodeMachineCode(press.machine_code);
  const DecodedMachineCode code = Decoded(result);
  EXPECT_EQ(code.hardware_part, press.hardware_part);
  EXPECT_EQ(code.environment_part, press.environment_part);
  EXPECT_EQ(code.time_zone, press.time_zone.text);
  EXPECT_EQ(code.os_code, press.os_code.text);
  EXPECT_EQ(code.language, press.language.text);
  EXPECT_EQ(code.ip_address, press.ip_address.text);
  // Compared with the pressed hardware part and not with the probe's own text, because the
  // substitutions cannot be undone: BFEBFBFF becomes FFKFFFFF, and an F may have been a B. The
  // signature takes 16 characters and the filler 3, so the serial starts at index 19.
  EXPECT_EQ(code.processor_signature, press.hardware_part.substr(0, 16));
  EXPECT_EQ(code.filler, L"417");
  EXPECT_EQ(code.disk_serial, press.hardware_part.substr(19));
  // Composing again from the decoded texts must give the whole code, which shows that no character
  // was lost between two pieces.
  EXPECT_EQ(code.hardware_part + ComposeEnvironmentPart(code.time_zone, code.os_code, code.language,
                                                       code.ip_address),
            press.machine_code);
}

TEST(MachineCodeReader, DecodesGeneratedCodesBackToTheProbeTexts) {
  // The fixed seed repeats the same sequence, so a failing case comes back on the next run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> any(0, 255);
  const std::string serial_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_ /.";
  for (int i = 0; i < 400; ++i) {
    FakePlatform fake;
    // The different divisors (13, 9, 17 and 5) spread the failed probes, so fallback texts appear
    // alone and in combination with ordinary ones.
    fake.local_hour = (i % 13 == 0) ? std::nullopt : std::optional<int>(any(random) % 24);
    fake.windows_version = OsVersionPair{static_cast<std::uint32_t>(any(random) % 12),
                                         static_cast<std::uint32_t>(any(random) % 5)};
    // Multiplying by 257 fills both bytes: 1 gives 0x0102 and 254 gives 0xFEFF. Drawing 0 gives 1,
    // and 255 gives 65536, which the cast wraps to 0, so short language texts are covered too.
    fake.language_id = (i % 9 == 0) ? std::nullopt
                                    : std::optional<std::uint16_t>(static_cast<std::uint16_t>(any(random) * 257 + 1));
    const CString address = std::to_wstring(any(random)) + L"." + std::to_wstring(any(random)) + L"." +
                            std::to_wstring(any(random)) + L"." + std::to_wstring(any(random));
    fake.host_address = i % 17 != 0 ? Answer<CString>::Of(address) : Answer<CString>::None("no network");
    fake.processor = Answer<ProcessorIdentification>::Of(
        CpuidRegisters{static_cast<std::uint32_t>(random()), 0, 0, static_cast<std::uint32_t>(random())});
    std::string serial;
    // The length is drawn once, from 0 to 20, so a drive that answers with an empty serial is
    // among the cases.
    for (int k = any(random) % 21; k > 0; --k) {
      serial.push_back(serial_alphabet[static_cast<std::size_t>(any(random)) % serial_alphabet.size()]);
    }
    if (i % 5 != 0) {
      fake.SetDriveSerial(serial);
    } else {
      fake.SetDriveUnreadable();
    }
    ExpectRoundTrip(fake);
  }
}

TEST(MachineCodeReader, IgnoresWhiteSpaceAroundAPastedCode) {
  const CString code = L"FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
  // ASCII white space, a no-break space, an ideographic space, a byte-order mark, a narrow no-break space.
  for (const CString& before : {CString(L" \t"), CString(L"\u00A0"), CString(L"\uFEFF\u3000"), CString(L"\u202F ")}) {
    // All sixteen pairs of leading and trailing blanks are tried. U+FEFF does not count as white
    // space in Unicode, yet it has to be trimmed as well.
    for (const CString& after : {CString(L"\r\n"), CString(L"\u3000"), CString(L"\u00A0\uFEFF"), CString(L"\u2029")}) {
      CString pasted = before;
      pasted.append(code).append(after);
      const DecodedMachineCode decoded = Decoded(DecodeMachineCode(pasted));
      // The decoded code is the trimmed text. The address is the last piece, so it would show a
      // blank left at the end.
      EXPECT_EQ(decoded.machine_code, code);
      EXPECT_EQ(decoded.ip_address, L"192.168.1.20");
    }
  }
}

// Trimming at the ends cannot reach these characters: the serial lies between the 19 leading
// characters and the "-", so even a blank that ends it is inside the text.
TEST(MachineCodeReader, EveryComposedCodeDecodesAgainWhateverBytesItsSerialHolds) {
  // Control characters, DEL, bytes above 0x7F (C1 controls and Latin-1 white space among them) and inner spaces.
  for (const std::string& serial : {std::string("A\tB"), std::string("\x01\x7F"), std::string("\x85\xA0x"),
                                   std::string(" \x1B[0m "), std::string("\xFF\xFE")}) {
    FakePlatform fake;
    fake.SetDriveSerial(serial);
    ExpectRoundTrip(fake);
  }
}

TEST(MachineCodeReader, DecodesDefaultsAndAnUnreadableDrive) {
  const DecodedMachineCode decoded = Decoded(DecodeMachineCode(L"0000000000000000417-+UQKXXKUxQUHKUKUKUKU"));
  EXPECT_EQ(decoded.disk_serial, L"");
  EXPECT_EQ(decoded.time_zone, L"+08");
  EXPECT_EQ(decoded.os_code, L"XX");
  EXPECT_EQ(decoded.language, L"0x804");
  EXPECT_EQ(decoded.ip_address, L"0.0.0.0");
}

TEST(MachineCodeReader, RejectsTextsThatCannotBeMachineCodesNamingPositionAndReason) {
  // Positions count from 1. The reason is matched by a fragment, so its wording may change around
  // it.
  struct Case {
    const wchar_t* code;
    std::size_t position;
    const char* reason_part;
  };
  // A text that ends too soon is reported one past its last character: 19 characters give 20. A
  // character that cannot stand where it is gets its own position. A piece whose characters are
  // possible but whose value is not gets the position of its first character, as with the address
  // at 30.
  const Case cases[] = {
      {L"", 0 + 1, "empty"},
      {L"   ", 1, "empty"},
      {L"FFKFFFFF000706C7417", 20, "too short"},
      {L"FFKF", 5, "too short"},
      {L"FFKFFFFF000706C7417WAWCC4N7127456", 34, "no \"-\""},
      {L"FFKF-FFF000706C7417-QKWUKQUHKGSRKGMQKGKRU", 5, "first 19"},
      {L"FFKFFFFF000706C7-17-QKWUKQUHKGSRKGMQKGKRU", 17, "first 19"},
      {L"FFBFFFFF000706C7417-QKWUKQUHKGSRKGMQKGKRU", 3, "processor signature"},   // B never survives
      {L"FFKFFFFF000706G7417-QKWUKQUHKGSRKGMQKGKRU", 15, "processor signature"},
      {L"FFKFFFFF000706C7999-QKWUKQUHKGSRKGMQKGKRU", 17, "filler"},
      {L"FFKFFFFF000706C7417WA3C-QKWUKQUHKGSRKGMQKGKRU", 22, "drive serial"},     // 3 never survives
      {L"FFKFFFFF000706C7417-QKW0KQUHKGSRKGMQKGKRU", 24, "digit"},
      {L"FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQ.GKRU", 37, "digit or \".\""},
      {L"FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQKGKRZ", 41, "cannot hold"},
      {L"FFKFFFFF000706C7417-QKWUKQUH", 29, "too few separators"},
      {L"FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQKGK", 30, "dotted IPv4"},       // "192.168.1." is not an address
      {L"FFKFFFFF000706C7417-GTKWUKQUHKGSRKGMQKGKRU", 21, "time zone"},      // 13 hours
      {L"FFKFFFFF000706C7417-UQKWUKQUHKGSRKGMQKGKRU", 21, "time zone"},      // leading zero
      {L"FFKFFFFF000706C7417--UKWUKQUHKGSRKGMQKGKRU", 21, "time zone"},      // "-0"
      {L"FFKFFFFF000706C7417-QKWJKQUHKGSRKGMQKGKRU", 23, "OS code"},         // W5
      {L"FFKFFFFF000706C7417-QKWUKUQUHKGSRKGMQKGKRU", 26, "language"},       // leading zero
      {L"FFKFFFFF000706C7417-QKWUKGRTHJKGSRKGMQKGKRU", 26, "language"},      // five digits
      {L"FFKFFFFF000706C7417-QKWUKQUHKRJMKGMQKGKRU", 30, "dotted IPv4"},     // 256.168.1.20
      {L"FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQKGKRUKG", 30, "dotted IPv4"},   // five numbers
  };
  for (const Case& c : cases) {
    const DecodeResult result = DecodeMachineCode(c.code);
    const auto* error = std::get_if<DecodeError>(&result);
    if (error == nullptr) {
      ADD_FAILURE() << "decoded: " << ToUtf8(c.code);
      // Goes on to the next case, so one text that decodes by mistake does not hide the results of
      // the others.
      continue;
    }
    EXPECT_EQ(error->position, c.position) << ToUtf8(c.code) << ": " << error->reason;
    EXPECT_NE(error->reason.find(c.reason_part), std::string::npos) << ToUtf8(c.code) << ": " << error->reason;
  }
}

TEST(MachineCodeReader, PositionsCountCharactersOnEverySystem) {
  // Two birds (U+1F426) in the serial: two characters, whatever the width of the system's wide characters.
  const std::optional<CString> pasted =
      FromUtf8("FFKFFFFF000706C7417\xF0\x9F\x90\xA6\xF0\x9F\x90\xA6-QKWUKQUHKGSRKGMQKGKR1");
  ASSERT_TRUE(pasted);
  const DecodeResult result = DecodeMachineCode(*pasted);
  ASSERT_TRUE(std::holds_alternative<DecodeError>(result));
  // The digit would be character 41 without the birds, and each bird adds one. Where wide
  // characters have 16 bits a bird takes two units, and counting units would give 45.
  EXPECT_EQ(std::get<DecodeError>(result).position, 43u) << "the digit at the end";
}

TEST(MachineCodeReader, ComparisonNamesExactlyThePieceThatDiffers) {
  struct Variant {
    const char* piece;
    void (*change)(FakePlatform&);
  };
  // A change has to survive the substitutions to be seen: serials that differ only in a 3 against
  // a 7 give the same code.
  const Variant variants[] = {
      {"processor_signature", [](FakePlatform& f) { std::get<CpuidRegisters>(*f.processor.value).eax += 1; }},
      {"disk_serial", [](FakePlatform& f) { f.SetDriveUnreadable(); }},
      {"time_zone", [](FakePlatform& f) { f.local_hour = 19; }},
      {"os_code", [](FakePlatform& f) { f.windows_version = OsVersionPair{6, 1}; }},
      {"language", [](FakePlatform& f) { f.language_id = 0x0409; }},
      {"ip_address", [](FakePlatform& f) { f.host_address = Answer<CString>::None("no network"); }},
  };
  FakePlatform base;
  const CString base_code = PressMachineCode(base).machine_code;
  for (const Variant& variant : variants) {
    // A new fake for each variant keeps the changes from adding up.
    FakePlatform changed;
    variant.change(changed);
    const CString changed_code = PressMachineCode(changed).machine_code;
    const PieceFlags differing =
        DifferingPieces(Decoded(DecodeMachineCode(base_code)), Decoded(DecodeMachineCode(changed_code)));
    // Going through all pieces also proves that the unchanged ones are not flagged.
    for (const PieceFacts& facts : kPieces) {
      EXPECT_EQ(differing[IndexOf(facts.piece)], facts.key == variant.piece) << variant.piece << " vs " << facts.key;
    }
  }
}

TEST(MachineCodeReader, ALicenceHoldsWhenEveryPieceThatDiffersIsTolerated) {
  const auto flags = [](std::initializer_list<Piece> pieces) {
    // The empty braces clear every flag, so the pieces not listed count as unset.
    PieceFlags set{};
    for (const Piece piece : pieces) {
      set[IndexOf(piece)] = true;
    }
    return set;
  };
  // The first argument holds the pieces that differ, the second those tolerated. The first must be
  // a subset of the second; tolerating a piece that did not change does no harm, but one differing
  // piece outside the set is enough to refuse.
  EXPECT_TRUE(HoldsLicence(flags({}), flags({})));
  EXPECT_TRUE(HoldsLicence(flags({Piece::kIpAddress}), flags({Piece::kIpAddress})));
  EXPECT_TRUE(HoldsLicence(flags({}), flags({Piece::kIpAddress, Piece::kTimeZone})));
  EXPECT_FALSE(HoldsLicence(flags({Piece::kIpAddress}), flags({})));
  EXPECT_FALSE(HoldsLicence(flags({Piece::kIpAddress, Piece::kDiskSerial}), flags({Piece::kIpAddress})));
  EXPECT_EQ(PieceOfKey("ip_address"), Piece::kIpAddress);
  EXPECT_EQ(PieceOfKey("host address"), std::nullopt) << "the label is no key";
}

}  // namespace
}  // namespace wren
