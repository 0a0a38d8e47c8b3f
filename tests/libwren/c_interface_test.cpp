// The C interface against a machine whose answers are real (codes of this machine) and against given codes: the
// buffer rule, statuses and messages, decoding, comparison and the tolerant match.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "identity/code_escapes.h"
#include "identity/machine_code.h"
#include "identity/probes/language/language.h"
#include "identity/probes/platform.h"
#include "tests/support/fake_platform.h"
#include "wren.h"
#include "wren_version.h"

namespace {

// The reference code of the tests below: 33 characters of hardware part, a hyphen, then the
// environment part, 55 characters in all. Several expected positions and sizes are counted on it,
// so a change here moves them.
constexpr const char* kCode = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
// Differs from kCode in its last character alone, which belongs to the address, the last piece.
constexpr const char* kOtherAddress = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG";
// Differs in the last digit of the serial and in the zone. The second hyphen is part of the zone
// piece, so this code also shows that only the first one after the serial separates the parts, and
// it is one character longer than kCode.
constexpr const char* kOtherSerialAndZone = "FFKFFFFF000706C7417WAWCC4N7127457--JKWUKQUHKGSRKGMQKGKRU";

// The buffer rule is walked through in order: ask for the size with no buffer, offer too little
// room, then offer exactly enough. The expected text comes from a press made directly through the
// C++ side, so the test needs no fixed code and runs on whatever machine it is on.
TEST(CInterface, MachineCodeFollowsTheBufferRuleAndIsThePressesCode) {
  const std::string expected = wren::ToUtf8(wren::PressMachineCode(wren::NativePlatform()).machine_code);
  std::size_t size = 0;
  // No buffer and a size of zero is the question for the size. The answer counts the terminating
  // zero, hence one more than the length of the code.
  EXPECT_EQ(wren_machine_code(nullptr, &size), WREN_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, expected.size() + 1);

  // Five bytes are held but four are declared, so the byte at index 4 stands guard just past the
  // declared room.
  std::string small(5, '#');
  size = 4;  // room for less than the code: nothing past the first four bytes is touched
  EXPECT_EQ(wren_machine_code(small.data(), &size), WREN_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(small[4], '#');
  EXPECT_EQ(size, expected.size() + 1);

  // One byte more than is declared, again as a guard. The size passed in is still the needed one
  // that the failed call left behind.
  std::string exact(size + 1, '#');
  EXPECT_EQ(wren_machine_code(exact.data(), &size), WREN_OK);
  EXPECT_EQ(std::string(exact.c_str()), expected);
  EXPECT_EQ(exact[size], '#') << "not a byte past the zero byte";

  // A null buffer that claims eight bytes of room contradicts itself, so it is refused and not
  // taken as a question for the size.
  std::size_t nonzero = 8;
  EXPECT_EQ(wren_machine_code(nullptr, &nonzero), WREN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(wren_machine_code(exact.data(), nullptr), WREN_ERROR_INVALID_ARGUMENT);
}

#if !defined(_WIN32)  // on Linux the language piece comes from the environment, which may hold any bytes
// Puts bytes into LC_ALL that cannot be UTF-8 and then reads back the texts a report hands out
// through its pieces, reasons and warnings. Callers may pass these to JSON or to Python strings,
// where one bad byte would make the whole text unusable.
TEST(CInterface, EveryTextOfAReportIsUtf8WhateverTheEnvironmentHolds) {
  const char* before = std::getenv("LC_ALL");
  // Copied before setenv is called, since the pointer getenv gave may no longer be good once the
  // variable changes.
  const std::string kept = before != nullptr ? before : "";
  // Taken while the environment is still as the test found it, so that the comparison below can
  // show that LC_ALL has no influence on the reason.
  const std::string system_reason = wren::CollectLanguage(wren::NativePlatform()).why;
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, and 0x01 is a control character; the
  // start of the value is a plausible locale name, so it is not dismissed at its first letter.
  setenv("LC_ALL", "ja_JP.UTF-8\xff\xfe\x01x", 1);
  wren_report* report = nullptr;
  ASSERT_EQ(wren_report_machine(&report), WREN_OK);
  const char* reason = wren_report_reason(report, WREN_PIECE_LANGUAGE);
  // The C interface gives null where the C++ side has an empty reason, so null is turned into an
  // empty string before the two are compared.
  EXPECT_EQ(reason != nullptr ? std::string(reason) : std::string(), system_reason)
      << "the language is the system's, whatever the session sets";
  // Walks the piece numbers from zero, which relies on the pieces being numbered without gaps up
  // to WREN_PIECE_COUNT.
  for (int piece = 0; piece < WREN_PIECE_COUNT; ++piece) {
    for (const char* text : {wren_report_piece(report, static_cast<wren_piece>(piece)),
                             wren_report_reason(report, static_cast<wren_piece>(piece))}) {
      // A null text counts as valid: a piece whose probe did not fall back has no reason to check.
      EXPECT_EQ(text != nullptr ? wren::FirstInvalidUtf8Byte(text) : std::nullopt, std::nullopt) << piece;
    }
  }
  const char* warnings = wren_report_warnings(report);
  ASSERT_NE(warnings, nullptr);
  EXPECT_EQ(wren::FirstInvalidUtf8Byte(warnings), std::nullopt) << warnings;
  wren_report_free(report);
  // The tests of one binary share one environment, so the variable is put back, and removed again
  // where it was not set before, as an empty LC_ALL would not be quite the same state.
  if (before != nullptr) {
    setenv("LC_ALL", kept.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}
#endif

// Makes the report and a press separately and holds them against each other piece by piece. This
// works because two presses on an unchanged machine give the same answers; a network address that
// changes between the two calls would show up here as a difference.
TEST(CInterface, AReportOfThisMachineHoldsEveryPieceAndItsCode) {
  wren_report* report = nullptr;
  ASSERT_EQ(wren_report_machine(&report), WREN_OK);
  const wren::MachineCodePress press = wren::PressMachineCode(wren::NativePlatform());
  EXPECT_EQ(std::string(wren_report_code(report)), wren::ToUtf8(press.machine_code));
  EXPECT_EQ(std::string(wren_report_piece(report, WREN_PIECE_PROCESSOR_SIGNATURE)),
            wren::ToUtf8(press.processor_signature.text));
  // Two parallel arrays: entry i of this one must be the same piece as entry i of the next, or the
  // loop compares unlike things.
  const wren::ProbedText* environment[] = {&press.time_zone, &press.os_code, &press.language, &press.ip_address};
  const wren_piece environment_pieces[] = {WREN_PIECE_TIME_ZONE, WREN_PIECE_OS_CODE, WREN_PIECE_LANGUAGE,
                                           WREN_PIECE_IP_ADDRESS};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(wren_report_piece(report, environment_pieces[i])), wren::ToUtf8(environment[i]->text));
    const char* reason = wren_report_reason(report, environment_pieces[i]);
    EXPECT_EQ(reason != nullptr ? std::string(reason) : std::string(), environment[i]->why);
  }
  EXPECT_EQ(std::string(wren_report_piece(report, WREN_PIECE_DISK_SERIAL)), wren::ToUtf8(press.disk_serial.text));
  // For a report of this machine the disk is a text, if perhaps an empty one, so it can be made
  // into a string directly; a decoded code gives null here.
  EXPECT_EQ(std::string(wren_report_disk(report)), press.disk_serial.disk);
  // The processor's reason is compared apart from the loop above because its field is not among
  // the ProbedText ones collected there.
  const char* processor_reason = wren_report_reason(report, WREN_PIECE_PROCESSOR_SIGNATURE);
  EXPECT_EQ(processor_reason != nullptr ? std::string(processor_reason) : std::string(), press.processor_signature.why);
  // The count is one past the last piece and so names none. Such a number must give null and not
  // read beyond the pieces, as a caller in C can pass any integer.
  EXPECT_EQ(wren_report_piece(report, WREN_PIECE_COUNT), nullptr);
  EXPECT_EQ(wren_report_piece(report, static_cast<wren_piece>(7)), nullptr);
  wren_report_free(report);
  // Freeing null does nothing, as with free, so callers can clean up without a test of their own.
  wren_report_free(nullptr);
  EXPECT_EQ(wren_report_machine(nullptr), WREN_ERROR_INVALID_ARGUMENT);
}

// Follows one code through a successful decode and then through each kind of failure: a text that
// is no code, bytes that are no UTF-8, and a null argument. Each has a status of its own, and the
// error record adds the place and the reason.
TEST(CInterface, DecodesACodeOrSaysWhereAndWhyItIsNone) {
  wren_report* report = nullptr;
  // A no-break space in front and a line feed behind are what copying from a page or a terminal
  // tends to add. Both are dropped, as the code read back equals kCode.
  ASSERT_EQ(wren_decode((std::string("\xC2\xA0") + kCode + "\n").c_str(), &report, nullptr), WREN_OK);
  EXPECT_STREQ(wren_report_code(report), kCode);
  EXPECT_STREQ(wren_report_piece(report, WREN_PIECE_PROCESSOR_SIGNATURE), "FFKFFFFF000706C7");
  EXPECT_STREQ(wren_report_piece(report, WREN_PIECE_DISK_SERIAL), "WAWCC4N7127456");
  EXPECT_STREQ(wren_report_piece(report, WREN_PIECE_TIME_ZONE), "8");
  EXPECT_STREQ(wren_report_piece(report, WREN_PIECE_LANGUAGE), "804");
  EXPECT_STREQ(wren_report_piece(report, WREN_PIECE_IP_ADDRESS), "192.168.1.20");
  // A reason and a disk are known only where probes have run, so a report made from a text has
  // neither and gives null for both.
  EXPECT_EQ(wren_report_reason(report, WREN_PIECE_IP_ADDRESS), nullptr);
  EXPECT_EQ(wren_report_disk(report), nullptr);
  wren_report_free(report);

  wren_decode_error error{};
  // Cleared so that the check after the failing call can tell that nothing was stored; the old
  // value points to a report already freed.
  report = nullptr;
  // Only the hardware part, 33 characters. Positions count from 1, so 34 is the place just after
  // the end, where the hyphen was expected, and the reason names that hyphen.
  EXPECT_EQ(wren_decode("FFKFFFFF000706C7417WAWCC4N7127456", &report, &error), WREN_ERROR_NOT_A_CODE);
  EXPECT_EQ(report, nullptr) << "nothing made on failure";
  EXPECT_EQ(error.position, 34u);
  EXPECT_NE(std::string(error.reason).find("\"-\""), std::string::npos) << error.reason;
  // 0xC3 opens a sequence of two bytes and the text ends there. The bytes cannot be counted as
  // characters, so the position stays 0 and the reason gives the byte instead: four letters, then
  // byte 5.
  EXPECT_EQ(wren_decode("FFKF\xC3", &report, &error), WREN_ERROR_NOT_UTF8);
  EXPECT_EQ(error.position, 0u);
  EXPECT_NE(std::string(error.reason).find("byte 5"), std::string::npos) << error.reason;
  EXPECT_EQ(wren_decode(nullptr, &report, &error), WREN_ERROR_INVALID_ARGUMENT);
  // The error record is optional: null is accepted in its place on success, as in the first call
  // of this test.
  EXPECT_EQ(wren_decode(kCode, &report, nullptr) == WREN_OK, true);
  wren_report_free(report);
}

// Runs both calls on the same pairs, since they must agree on what differs. Tolerance changes only
// the verdict: a tolerated piece is still reported as differing, so the third case has the address
// in its mask and matches all the same.
TEST(CInterface, ComparesPieceByPieceAndMatchesWithTolerance) {
  struct Case {
    const char* current;
    unsigned tolerated;
    unsigned differing;
    int matches;
  };
  const unsigned address = WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS);
  const unsigned serial_and_zone = WREN_PIECE_BIT(WREN_PIECE_DISK_SERIAL) | WREN_PIECE_BIT(WREN_PIECE_TIME_ZONE);
  // The columns are the current code, the tolerated mask, the differing mask and the verdict. In
  // the fourth case the address is tolerated but the serial and the zone differ, so tolerance for
  // a piece that did not change helps nothing; in the fifth both changed pieces are covered and
  // the match holds.
  const Case cases[] = {
      {kCode, 0, 0, 1},
      {kOtherAddress, 0, address, 0},
      {kOtherAddress, address, address, 1},
      {kOtherSerialAndZone, address, serial_and_zone, 0},
      {kOtherSerialAndZone, serial_and_zone, serial_and_zone, 1},
  };
  for (const Case& c : cases) {
    // 99 has four bits set and no case expects more than two, so an output that the call leaves
    // unwritten cannot pass for a right answer. The -1 given to the verdict below does the same.
    unsigned differing = 99;
    EXPECT_EQ(wren_compare(kCode, c.current, &differing, nullptr), WREN_OK);
    EXPECT_EQ(differing, c.differing) << c.current;
    int matches = -1;
    differing = 99;
    EXPECT_EQ(wren_match(kCode, c.current, c.tolerated, &matches, &differing, nullptr), WREN_OK);
    EXPECT_EQ(matches, c.matches) << c.current << " tolerating " << c.tolerated;
    EXPECT_EQ(differing, c.differing);
  }
  wren_decode_error error{};
  unsigned differing = 0;
  EXPECT_EQ(wren_compare(kCode, "nonsense", &differing, &error), WREN_ERROR_NOT_A_CODE);
  // Searching backwards from position 0 can only find the text at the very start, so this is a
  // test of the prefix. The prefix tells the caller which of the two codes was at fault.
  EXPECT_EQ(std::string(error.reason).rfind("new code: ", 0), 0u) << error.reason;
  int matches = 0;
  EXPECT_EQ(wren_match("nonsense", kCode, 0, &matches, nullptr, &error), WREN_ERROR_NOT_A_CODE);
  EXPECT_EQ(std::string(error.reason).rfind("licensed code: ", 0), 0u) << error.reason;
  EXPECT_EQ(wren_match(kCode, "nonsense", 0, &matches, nullptr, &error), WREN_ERROR_NOT_A_CODE);
  EXPECT_EQ(std::string(error.reason).rfind("current code: ", 0), 0u) << error.reason;
  // The verdict is the one output that wren_match insists on; the mask and the error record may be
  // null, as the calls above show.
  EXPECT_EQ(wren_match(kCode, kCode, 0, nullptr, nullptr, nullptr), WREN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(wren_match(nullptr, kCode, 0, &matches, nullptr, nullptr), WREN_ERROR_INVALID_ARGUMENT);
}

// The backslash form stands for the character it names: the code printed by a terminal and the raw
// one with a line feed in the serial are one code, and the report gives back the raw one.
TEST(CInterface, ACodeShownWithEscapedCharactersIsTheCodeItself) {
  const char* raw = "FFKFFFFF000706C7417WA\nWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
  // The doubled backslash makes four characters of text, a backslash, x, 0 and A, where the raw
  // code has one line feed.
  const char* shown = "FFKFFFFF000706C7417WA\\x0AWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
  int matches = 0;
  unsigned differing = 99;
  EXPECT_EQ(wren_match(raw, shown, 0, &matches, &differing, nullptr), WREN_OK);
  EXPECT_EQ(matches, 1);
  EXPECT_EQ(differing, 0u);
  wren_report* report = nullptr;
  ASSERT_EQ(wren_decode(shown, &report, nullptr), WREN_OK);
  EXPECT_STREQ(wren_report_code(report), raw);
  EXPECT_STREQ(wren_report_piece(report, WREN_PIECE_DISK_SERIAL), "WA\nWCC4N7127456");
  wren_report_free(report);
}

// Every form a machine hands its code out in (the raw code of the dialog, the report and JSON; the printed form of
// a terminal) is that machine's code and no other machine's.
TEST(CInterface, EachFormOfACodeIsThatMachinesCodeAndNoOthers) {
  struct Serial {
    std::string bytes;    // the drive's serial, each byte a character of the same value
    std::string read_as;  // a serial that a lax reader would take it for, or ""
  };
  // The serials with a read_as text hold a backslash form of a printable character. The writer
  // does not escape printable characters, so such a form is the serial itself: WA\x41 must stay
  // six characters and not become WAA. The others hold characters that are escaped when printed,
  // or none at all.
  const Serial serials[] = {
      {"WD-WCC4N7123456", ""},  {"WA\\x41", "WAA"},       {"WA\\x2d1", "WA-1"}, {"WA\\u{41}", "WAA"},
      {"WA\\\\x41", "WA\\A"}, {"WA\\x5C", "WA\\"},       {"WA\nB", ""},           {"a\x1B[2J", ""},
      {"\xA0\x85x", ""},
      // Not here: a serial that literally holds the form of a character the writer escapes ("\x1B" as four
      // printable characters), the one raw text read two ways (code_escapes.h).
  };
  for (const Serial& serial : serials) {
    wren::testing::FakePlatform machine;
    // Each byte becomes the character of the same value, so 0xA0 and 0x85 in the last serial are a
    // no-break space and a control character, not broken UTF-8.
    machine.SetDriveSerial(serial.bytes);
    const std::string raw = wren::ToUtf8(wren::PressMachineCode(machine).machine_code);
    const std::string printed = wren::EscapedForTerminal(raw);
    // The vendor and the customer may each have copied either form, so the four pairings are
    // tried: raw with raw, raw with printed, and the reverse.
    for (const std::string& licensed : {raw, printed}) {
      for (const std::string& current : {raw, printed}) {
        int matches = 0;
        unsigned differing = 99;
        ASSERT_EQ(wren_match(licensed.c_str(), current.c_str(), 0, &matches, &differing, nullptr), WREN_OK)
            << licensed << " / " << current;
        EXPECT_EQ(matches, 1) << licensed << " / " << current;
        EXPECT_EQ(differing, 0u);
      }
      wren_report* report = nullptr;
      ASSERT_EQ(wren_decode(licensed.c_str(), &report, nullptr), WREN_OK) << licensed;
      // Whichever form went in, the raw one comes out, so codes stored from different sources can
      // be compared as plain text.
      EXPECT_EQ(wren_report_code(report), raw) << "the form " << licensed << " is the code itself";
      wren_report_free(report);
    }
    if (!serial.read_as.empty()) {
      // A second machine that truly has the serial a lax reader would arrive at. If the two codes
      // matched, a licence for one drive would hold on another.
      wren::testing::FakePlatform other;
      other.SetDriveSerial(serial.read_as);
      const std::string other_code = wren::ToUtf8(wren::PressMachineCode(other).machine_code);
      // Starts as a match so that the check for 0 fails if the call does not write its answer.
      int matches = 1;
      ASSERT_EQ(wren_match(raw.c_str(), other_code.c_str(), 0, &matches, nullptr, nullptr), WREN_OK);
      EXPECT_EQ(matches, 0) << "the code of serial " << serial.bytes << " holds the licence of " << serial.read_as;
    }
  }
  // Raw: a right-to-left override in the serial; printed, its \u{} form.
  wren::testing::FakePlatform machine;
  // Set directly because SetDriveSerial takes bytes, and this character does not fit in one. The
  // literal is split in two because a hex escape takes in every hex digit that follows, and the 1
  // would otherwise become part of the character's number.
  machine.drive.serial = L"WA\x202E" L"1";
  const std::string raw = wren::ToUtf8(wren::PressMachineCode(machine).machine_code);
  int matches = 0;
  ASSERT_EQ(wren_match(raw.c_str(), wren::EscapedForTerminal(raw).c_str(), 0, &matches, nullptr, nullptr), WREN_OK);
  EXPECT_EQ(matches, 1);
}

// A licence through the C interface: made, checked, and refused for each reason, with its fields.
TEST(CInterface, APastedCodeDamagedInTransitIsNamedAndRepairedOnlyWhenAsked) {
  // The break falls after 28 characters, in the middle of the serial, and is therefore named at
  // character 29. The carriage return and the line feed count as one break.
  const std::string wrapped = "FFKFFFFF000706C7417WAWCC4N71\r\n27456-QKWUKQUHKGSRKGMQKGKRU";
  for (const unsigned flags : {0u, unsigned{WREN_DECODE_REPAIR}}) {
    wren_report* report = nullptr;
    ASSERT_EQ(wren_decode_pasted(wrapped.c_str(), flags, &report, nullptr), WREN_OK);
    EXPECT_STREQ(wren_report_damage(report), "a line break at character 29\n");
    // The repaired code is offered with or without the flag, so a caller can show it and ask
    // before using it.
    EXPECT_STREQ(wren_report_repaired_code(report), kCode);
    EXPECT_EQ(wren_report_was_repaired(report), flags != 0 ? 1 : 0);
    // A line break is allowed in a serial, so the wrapped text is a code as it stands. Without the
    // flag it is read that way, break included; only the flag makes the report speak of the
    // repaired code.
    EXPECT_EQ(std::string(wren_report_code(report)), flags != 0 ? std::string(kCode) : wrapped);
    wren_report_free(report);
  }
  // A code that is none until repaired: the reason says what it reads as.
  wren_report* report = nullptr;
  wren_decode_error error{};
  // The quotation mark of a mail reply. Unlike the line break above, it leaves a text that is no
  // code at all, so without the flag the call fails and the suggestion goes into the reason.
  const std::string quoted = std::string("> ") + kCode;
  EXPECT_EQ(wren_decode_pasted(quoted.c_str(), 0, &report, &error), WREN_ERROR_NOT_A_CODE);
  EXPECT_NE(std::string(error.reason).find(std::string("reads without the damage as ") + kCode), std::string::npos)
      << error.reason;
  EXPECT_EQ(wren_decode(quoted.c_str(), &report, &error), WREN_ERROR_NOT_A_CODE) << "wren_decode repairs nothing";
  ASSERT_EQ(wren_decode(kCode, &report, nullptr), WREN_OK);
  // Null, not an empty text, says that no damage was found, and there is then no repaired code
  // either.
  EXPECT_EQ(wren_report_damage(report), nullptr);
  EXPECT_EQ(wren_report_repaired_code(report), nullptr);
  wren_report_free(report);
  EXPECT_EQ(wren_decode_pasted(kCode, 2, &report, nullptr), WREN_ERROR_INVALID_ARGUMENT) << "an unknown flag";
  // A decoded code says nothing of where it was made; a report of this machine may, by its fields only.
  ASSERT_EQ(wren_decode(kCode, &report, nullptr), WREN_OK);
  for (const wren_host_field field : {WREN_HOST_HYPERVISOR, WREN_HOST_CONTAINER, WREN_HOST_EVIDENCE}) {
    EXPECT_EQ(wren_report_host(report, field), nullptr);
  }
  EXPECT_EQ(wren_report_warnings(report), nullptr);
  wren_report_free(report);
  ASSERT_EQ(wren_report_machine(&report), WREN_OK);
  // The three host fields are numbered from 0, so 3 is the first number that names none.
  EXPECT_EQ(wren_report_host(report, static_cast<wren_host_field>(3)), nullptr);
  // The test may run on bare hardware, in a virtual machine or in a container, so it cannot expect
  // certain values. It checks the relation that holds in all of them: evidence is null exactly
  // when both other fields are.
  EXPECT_EQ(wren_report_host(report, WREN_HOST_HYPERVISOR) == nullptr && wren_report_host(report, WREN_HOST_CONTAINER) == nullptr,
            wren_report_host(report, WREN_HOST_EVIDENCE) == nullptr)
      << "evidence exactly where something was found";
  wren_report_free(report);
}

TEST(CInterface, GivesEachPiecesClearNameAndWhatAChangeMeans) {
  // Makes the two calls of the buffer rule around any function that takes a buffer and a size.
  // Taking the call as a parameter lets the clear names and the hints share it; the result is cut
  // at the terminating zero.
  const auto text = [](auto call) {
    std::size_t size = 0;
    EXPECT_EQ(call(nullptr, &size), WREN_ERROR_BUFFER_TOO_SMALL);
    std::string buffer(size, '\0');
    EXPECT_EQ(call(buffer.data(), &size), WREN_OK);
    return std::string(buffer.c_str());
  };
  struct Name {
    wren_piece piece;
    const char* text;
    const char* name;
  };
  // An empty name is a successful answer, not an error: it needs room for the zero byte alone, so
  // even there the first call reports a buffer too small. 99 is no zone and a serial has no
  // clearer name, so both give the empty one.
  for (const Name& n : {Name{WREN_PIECE_LANGUAGE, "804", "zh_CN"}, Name{WREN_PIECE_TIME_ZONE, "-5", "UTC-5"},
                        Name{WREN_PIECE_TIME_ZONE, "+08", "default"}, Name{WREN_PIECE_TIME_ZONE, "99", ""},
                        Name{WREN_PIECE_IP_ADDRESS, "0.0.0.0", "default"}, Name{WREN_PIECE_DISK_SERIAL, "WA", ""}}) {
    EXPECT_EQ(text([&](char* buffer, std::size_t* size) { return wren_piece_clear_name(n.piece, n.text, buffer, size); }),
              n.name)
        << n.text;
  }
  // A serial that was there and is now empty points to a probe that could not read the drive and
  // not to another drive, so the hint must speak of the administrator's rights.
  EXPECT_NE(text([](char* buffer, std::size_t* size) {
              return wren_piece_hint(WREN_PIECE_DISK_SERIAL, "WAWCC4N7127456", "", buffer, size);
            }).find("administrator"),
            std::string::npos);
  std::size_t size = 0;
  // Null with size 0 would be a proper question for the size, which leaves the piece number as the
  // only thing to refuse.
  EXPECT_EQ(wren_piece_hint(WREN_PIECE_COUNT, "a", "b", nullptr, &size), WREN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(wren_piece_clear_name(WREN_PIECE_LANGUAGE, "\xFF", nullptr, &size), WREN_ERROR_NOT_UTF8);
}

// Blanks the address of a code with a negative zone, then checks by comparison that nothing else
// moved. After that come two properties callers can build on: blanking again changes nothing, and
// codes that differ in the address alone become the same text.
TEST(CInterface, BlanksACodesAddressAndKeepsEveryOtherPiece) {
  std::size_t size = 0;
  ASSERT_EQ(wren_code_address_blanked(kOtherSerialAndZone, nullptr, &size, nullptr), WREN_ERROR_BUFFER_TOO_SMALL);
  std::string blanked(size, '\0');
  ASSERT_EQ(wren_code_address_blanked(kOtherSerialAndZone, blanked.data(), &size, nullptr), WREN_OK);
  // Drops the terminating zero, so that the string holds just the code and can be compared with
  // the second blanking below.
  blanked.resize(size - 1);
  unsigned differing = 0;
  ASSERT_EQ(wren_compare(kOtherSerialAndZone, blanked.c_str(), &differing, nullptr), WREN_OK);
  // Exactly one bit: the serial and the zone, with its hyphen, came through the blanking
  // unchanged.
  EXPECT_EQ(differing, WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS));
  wren_report* report = nullptr;
  ASSERT_EQ(wren_decode(blanked.c_str(), &report, nullptr), WREN_OK);
  // The blank is an address like any other to the decoder, so a blanked code is still a whole code
  // that can be decoded, compared and matched.
  EXPECT_STREQ(wren_report_piece(report, WREN_PIECE_IP_ADDRESS), "0.0.0.0");
  wren_report_free(report);
  // Blanked twice, the same code; the addresses of two codes of one machine blank alike.
  std::string again(size, '\0');
  ASSERT_EQ(wren_code_address_blanked(blanked.c_str(), again.data(), &size, nullptr), WREN_OK);
  EXPECT_EQ(again.c_str(), blanked);
  // The size left from the longer code is enough for both: its zone takes two characters where
  // that of kCode takes one, and the rest is equally long.
  std::string first(size, '\0');
  std::string second(size, '\0');
  ASSERT_EQ(wren_code_address_blanked(kCode, first.data(), &size, nullptr), WREN_OK);
  ASSERT_EQ(wren_code_address_blanked(kOtherAddress, second.data(), &size, nullptr), WREN_OK);
  EXPECT_STREQ(first.c_str(), second.c_str());
  wren_decode_error error{};
  size = 0;
  EXPECT_EQ(wren_code_address_blanked("nonsense", nullptr, &size, &error), WREN_ERROR_NOT_A_CODE);
  EXPECT_NE(std::string(error.reason), "");
  EXPECT_EQ(wren_code_address_blanked(nullptr, nullptr, &size, nullptr), WREN_ERROR_INVALID_ARGUMENT);
}

// A key pair made through the C interface, sized as the buffer rule says: the secret key file's text and the
// public key, each with its terminating zero.
std::pair<std::string, std::string> NewKeyPair() {
  std::size_t secret_size = 0;
  std::size_t public_size = 0;
  // One call gives both sizes, with the two buffers absent.
  EXPECT_EQ(wren_key_pair(nullptr, &secret_size, nullptr, &public_size), WREN_ERROR_BUFFER_TOO_SMALL);
  std::string secret(secret_size, '\0');
  std::string public_key(public_size, '\0');
  EXPECT_EQ(wren_key_pair(secret.data(), &secret_size, public_key.data(), &public_size), WREN_OK);
  // Both strings still carry the zero byte at their end. Tests therefore hand them on through
  // c_str(), which stops there, and do not compare them whole.
  return {secret, public_key};
}

// This machine's code by the rule of 1.x, and a licence issued for it checked on this machine: on Linux it differs
// from the machine's code where the session's language or zone differs from the system's, and the licence holds
// with its detail; on Windows, whose codes never followed the environment, it is the machine's code.
TEST(CInterface, TheCodeOf1xAndALicenceIssuedForItHoldWithItsDetail) {
#if !defined(_WIN32)
  const char* before = std::getenv("LANG");
  // A copy, as the setenv below may invalidate what getenv returned.
  const std::string kept = before != nullptr ? before : "";
  const char* all = std::getenv("LC_ALL");
  const char* messages = std::getenv("LC_MESSAGES");
  ASSERT_TRUE(all == nullptr && messages == nullptr) << "LANG alone gives the 1.x language here";
  setenv("LANG", "de_DE.UTF-8", 1);
#endif
  // Pressed after LANG is set, so that it stands beside the 1.x code under the same environment:
  // the one ignores the variable, the other follows it.
  const wren::MachineCodePress press = wren::PressMachineCode(wren::NativePlatform());
  const std::string machine = wren::ToUtf8(press.machine_code);
  std::size_t size = 0;
  ASSERT_EQ(wren_legacy_machine_code(nullptr, &size), WREN_ERROR_BUFFER_TOO_SMALL);
  std::string legacy(size, '\0');
  ASSERT_EQ(wren_legacy_machine_code(legacy.data(), &size), WREN_OK);
  // Without the zero byte the string can be compared with the machine's code and searched from its
  // start.
  legacy.resize(size - 1);
  std::size_t nonzero = 8;
  EXPECT_EQ(wren_legacy_machine_code(nullptr, &nonzero), WREN_ERROR_INVALID_ARGUMENT);

  // The 1.x code has the ordinary form, so the ordinary decoder takes it apart; only the values of
  // the language and the zone are found by another rule.
  wren_report* decoded = nullptr;
  ASSERT_EQ(wren_decode(legacy.c_str(), &decoded, nullptr), WREN_OK);
  const std::string language = wren_report_piece(decoded, WREN_PIECE_LANGUAGE);
  wren_report_free(decoded);
#if !defined(_WIN32)
  // 407 is the hexadecimal language identifier of German as used in Germany, which is what de_DE
  // stands for.
  EXPECT_EQ(language, "407") << "the session's LANG, as 1.x read it";
  EXPECT_EQ(legacy.rfind(wren::ToUtf8(press.hardware_part), 0), 0u) << "the hardware part is the machine's";
#else
  EXPECT_EQ(legacy, machine);
#endif

  const auto [secret, public_key] = NewKeyPair();
  // A buffer larger than this licence needs saves the question for the size. The size must hold
  // the capacity on the way in.
  std::string licence(4096, '\0');
  size = licence.size();
  ASSERT_EQ(wren_licence_issue(secret.c_str(), legacy.c_str(), "Acme", nullptr, nullptr, 0, WREN_NOW, licence.data(),
                               &size),
            WREN_OK);
  // Starts as a verdict the test does not expect, so a check that leaves it unwritten is noticed.
  wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
  wren_licence* read = nullptr;
  // The null in place of a code means this machine, and only then does the 1.x code of the session
  // count beside the machine's own.
  ASSERT_EQ(wren_licence_check(licence.c_str(), public_key.c_str(), "Acme", nullptr, WREN_NOW, &verdict, &read,
                               nullptr),
            WREN_OK);
  EXPECT_EQ(verdict, WREN_LICENCE_HOLDS);
  const char* detail = wren_licence_detail(read);
  // The two codes can be equal on Linux as well, on a system that is itself set to German and
  // whose zone the session does not change. Asking the codes, and not the platform, keeps the test
  // right there.
  if (legacy != machine) {
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(std::string(detail),
              "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code " +
                  machine);
  } else {
    EXPECT_EQ(detail, nullptr) << "a licence of the machine's own code holds plainly";
  }
  wren_licence_free(read);
  // Held against a code given as text, only that code counts: no exception, no detail.
  ASSERT_EQ(wren_licence_check(licence.c_str(), public_key.c_str(), "Acme", machine.c_str(), WREN_NOW, &verdict,
                               &read, nullptr),
            WREN_OK);
  // The same licence and the same machine as above, yet the verdict differs: a code given as text
  // could be anyone's, so this session's environment has no say in it.
  EXPECT_EQ(verdict, legacy != machine ? WREN_LICENCE_OTHER_MACHINE : WREN_LICENCE_HOLDS);
  EXPECT_EQ(wren_licence_detail(read), nullptr);
  wren_licence_free(read);
  EXPECT_EQ(wren_licence_detail(nullptr), nullptr);
#if !defined(_WIN32)
  // Other tests in this process read the environment too, so LANG goes back to what it was, or
  // away if it was not set.
  if (before != nullptr) {
    setenv("LANG", kept.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
#endif
}

// One licence is issued and then checked under changed conditions, one at a time, so that each
// verdict has a known cause. The second half covers what is an error and not a verdict: wrong
// keys, unreadable codes, and licences that must not be issued in the first place.
TEST(CInterface, IssuesAndChecksLicencesWithEveryVerdict) {
  std::size_t secret_size = 0;
  std::size_t public_size = 0;
  ASSERT_EQ(wren_key_pair(nullptr, &secret_size, nullptr, &public_size), WREN_ERROR_BUFFER_TOO_SMALL);
  std::string secret(secret_size, '\0');
  std::string public_key(public_size, '\0');
  ASSERT_EQ(wren_key_pair(secret.data(), &secret_size, public_key.data(), &public_size), WREN_OK);
  const long long issued = 1797292800;  // 2026-12-15 00:00 UTC
  // With no buffer the call still examines its arguments, so a size in the answer also means that
  // they were accepted. The later checks on issuing rely on this.
  std::size_t size = 0;
  ASSERT_EQ(wren_licence_issue(secret.c_str(), kCode, "Acme", "Example Ltd.", "2027-01-31",
                               WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS), issued, nullptr, &size),
            WREN_ERROR_BUFFER_TOO_SMALL);
  std::string licence(size, '\0');
  ASSERT_EQ(wren_licence_issue(secret.c_str(), kCode, "Acme", "Example Ltd.", "2027-01-31",
                               WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS), issued, licence.data(), &size),
            WREN_OK);
  // Going through c_str() leaves out the zero byte. The new name is as long as the old, 12
  // characters, so the licence keeps its shape and only the signature can tell.
  std::string altered = licence.c_str();
  altered.replace(altered.find("Example Ltd."), 12, "Example Inc.");

  // A null product is not checked. Sixty days after 15 December 2026 is 13 February 2027, past the
  // expiry of 31 January. A clock may be behind the issue by 86400 seconds, one day, and still
  // pass; one second more is refused. The last case is wrong in two ways and shows that the clock
  // is judged before the machine.
  const struct {
    const char* name;
    const char* text;
    const char* product;
    const char* code;
    long long at;
    wren_verdict verdict;
  } cases[] = {
      {"holds", licence.c_str(), "Acme", kCode, issued, WREN_LICENCE_HOLDS},
      {"tolerated", licence.c_str(), nullptr, kOtherAddress, issued, WREN_LICENCE_HOLDS},
      {"other machine", licence.c_str(), nullptr, kOtherSerialAndZone, issued, WREN_LICENCE_OTHER_MACHINE},
      {"expired", licence.c_str(), nullptr, kCode, issued + 60 * 86400LL, WREN_LICENCE_EXPIRED},
      {"other product", licence.c_str(), "Other", kCode, issued, WREN_LICENCE_OTHER_PRODUCT},
      {"altered", altered.c_str(), nullptr, kCode, issued, WREN_LICENCE_NOT_SIGNED_BY_KEY},
      {"not a licence", "hello", nullptr, kCode, issued, WREN_LICENCE_NOT_A_LICENCE},
      {"the day before its issue", licence.c_str(), "Acme", kCode, issued - 86400, WREN_LICENCE_HOLDS},
      {"the clock behind", licence.c_str(), "Acme", kCode, issued - 86400 - 1, WREN_LICENCE_CLOCK_BEHIND},
      {"the clock behind, another machine", licence.c_str(), nullptr, kOtherSerialAndZone, 0,
       WREN_LICENCE_CLOCK_BEHIND},
  };
  for (const auto& c : cases) {
    wren_verdict verdict = WREN_LICENCE_HOLDS;
    wren_licence* read = nullptr;
    wren_decode_error error{};
    // The status says whether a check could be made, the verdict how it came out. An expired or
    // altered licence is therefore still WREN_OK here.
    ASSERT_EQ(wren_licence_check(c.text, public_key.c_str(), c.product, c.code, c.at, &verdict, &read, &error),
              WREN_OK)
        << c.name;
    EXPECT_EQ(verdict, c.verdict) << c.name << ": " << error.reason;
    // A licence object is handed out whenever the text could be read as one, even for a refusal,
    // so that a program can show whose licence was refused. The altered one is among them, so
    // having the object does not mean that the licence holds.
    EXPECT_EQ(read == nullptr, c.verdict == WREN_LICENCE_NOT_A_LICENCE) << c.name;
    if (c.verdict != WREN_LICENCE_HOLDS) {
      EXPECT_GT(std::strlen(error.reason), 0u) << c.name;
    }
    if (c.verdict == WREN_LICENCE_CLOCK_BEHIND) {
      EXPECT_STREQ(error.reason, "the clock is behind this licence: it was issued on 2026-12-15") << c.name;
      EXPECT_STREQ(wren_verdict_message(verdict), "the clock is behind this licence");
    }
    if (c.verdict == WREN_LICENCE_OTHER_MACHINE) {
      // The address is tolerated by this licence but does not differ here, so it is not in the
      // mask.
      EXPECT_EQ(wren_licence_differing(read),
                WREN_PIECE_BIT(WREN_PIECE_DISK_SERIAL) | WREN_PIECE_BIT(WREN_PIECE_TIME_ZONE));
    }
    if (read != nullptr) {
      // The fields are the same for each verdict, as they are read from the licence and do not
      // depend on what it was checked against. The altered case changed only the licensee, which
      // is not compared here.
      EXPECT_STREQ(wren_licence_field_text(read, WREN_LICENCE_CODE), kCode);
      EXPECT_STREQ(wren_licence_field_text(read, WREN_LICENCE_PRODUCT), "Acme");
      EXPECT_STREQ(wren_licence_field_text(read, WREN_LICENCE_EXPIRES), "2027-01-31");
      EXPECT_STREQ(wren_licence_field_text(read, WREN_LICENCE_ISSUED), "2026-12-15");
      EXPECT_STREQ(wren_licence_field_text(read, WREN_LICENCE_TOLERATED), "ip_address");
      EXPECT_EQ(wren_licence_tolerated(read), WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS));
      // A number beyond the known fields gives null, as with the pieces of a report.
      EXPECT_EQ(wren_licence_field_text(read, static_cast<wren_licence_field>(7)), nullptr);
    }
    wren_licence_free(read);
  }
  wren_verdict verdict = WREN_LICENCE_HOLDS;
  // A key that cannot be read means that nothing was checked, so this is an error status and no
  // verdict. The licence output may be null when only the verdict matters.
  EXPECT_EQ(wren_licence_check(licence.c_str(), "not a key", nullptr, kCode, issued, &verdict, nullptr, nullptr),
            WREN_ERROR_NOT_A_KEY);
  // The secret key where the public key belongs: named as such, and never in the reason.
  wren_decode_error why{};
  EXPECT_EQ(wren_licence_check(licence.c_str(), secret.c_str(), nullptr, kCode, issued, &verdict, nullptr, &why),
            WREN_ERROR_NOT_A_KEY);
  EXPECT_EQ(std::string(why.reason).rfind("this is the secret key; give the public key", 0), 0u) << why.reason;
  // Takes the 12 characters after the first colon, where the key itself begins, and looks for them
  // in the reason. Reasons end up in logs and on screens, where no part of a secret key may
  // appear.
  const std::string secret_text = secret.c_str();
  EXPECT_EQ(std::string(why.reason).find(secret_text.substr(secret_text.find(':') + 1, 12)), std::string::npos);
  EXPECT_EQ(wren_licence_check(licence.c_str(), public_key.c_str(), nullptr, "no code", issued, &verdict, nullptr,
                               nullptr),
            WREN_ERROR_NOT_A_CODE);
  EXPECT_EQ(wren_licence_check(nullptr, public_key.c_str(), nullptr, kCode, issued, &verdict, nullptr, nullptr),
            WREN_ERROR_INVALID_ARGUMENT);
  size = 0;
  // The keys mixed up the other way round: a public key cannot sign, and it is refused before any
  // size is given.
  EXPECT_EQ(wren_licence_issue(public_key.c_str(), kCode, nullptr, nullptr, nullptr, 0, issued, nullptr, &size),
            WREN_ERROR_NOT_A_KEY);
  EXPECT_EQ(wren_licence_issue(secret.c_str(), kCode, nullptr, nullptr, "2026-12-14", 0, issued, nullptr, &size),
            WREN_ERROR_INVALID_ARGUMENT)
      << "an expiry before the day of issue";
  // Nothing is issued that no reader would take: a day of issue outside 1970 to 9999, a licence over 64 KiB.
  for (const long long outside : {-2LL, -86400LL, 253402300800LL, LLONG_MAX, LLONG_MIN}) {
    size = 0;
    // 253402300800 is the first second of the year 10000, one past the last day that can be named.
    // The two extremes make sure that the range is checked before any arithmetic on days.
    EXPECT_EQ(wren_licence_issue(secret.c_str(), kCode, nullptr, nullptr, nullptr, 0, outside, nullptr, &size),
              WREN_ERROR_INVALID_ARGUMENT)
        << outside;
  }
  size = 0;
  // The complaint about the buffer is the good outcome here: the arguments passed and only the
  // room is missing.
  EXPECT_EQ(wren_licence_issue(secret.c_str(), kCode, nullptr, nullptr, nullptr, 0, 253402300799LL, nullptr, &size),
            WREN_ERROR_BUFFER_TOO_SMALL)
      << "the last second of 9999 is a day a licence can name";
  // A code that mail damaged is signed only as the caller chooses: without it, as repaired, or as it stands.
  const std::string wrapped = std::string(kCode).insert(27, "\r\n");
  size = 0;
  // The wrapped text would pass as a code, with the break in its serial, but a licence signed for
  // it would not hold on the customer's machine. Plain issuing therefore refuses and leaves the
  // choice to the flags.
  EXPECT_EQ(wren_licence_issue(secret.c_str(), wrapped.c_str(), "Acme", nullptr, nullptr, 0, issued, nullptr, &size),
            WREN_ERROR_NOT_A_CODE);
  // The two flags ask for opposite things, so neither can win.
  EXPECT_EQ(wren_licence_issue_code(secret.c_str(), wrapped.c_str(), WREN_ISSUE_REPAIR | WREN_ISSUE_CODE_AS_IS, "Acme",
                                    nullptr, nullptr, 0, issued, nullptr, &size),
            WREN_ERROR_INVALID_ARGUMENT);
  // Both choices produce a properly signed licence, for different codes. The repaired one names
  // kCode and holds for it; the one signed as it stands names a serial with a line break in it,
  // which kCode does not have.
  for (const unsigned flags : {WREN_ISSUE_REPAIR, WREN_ISSUE_CODE_AS_IS}) {
    size = 0;
    ASSERT_EQ(wren_licence_issue_code(secret.c_str(), wrapped.c_str(), flags, "Acme", nullptr, nullptr, 0, issued,
                                      nullptr, &size),
              WREN_ERROR_BUFFER_TOO_SMALL);
    // Each round sizes its buffer anew, since the two licences carry codes of different lengths.
    std::string signed_licence(size, '\0');
    ASSERT_EQ(wren_licence_issue_code(secret.c_str(), wrapped.c_str(), flags, "Acme", nullptr, nullptr, 0, issued,
                                      signed_licence.data(), &size),
              WREN_OK);
    wren_verdict held = WREN_LICENCE_NOT_A_LICENCE;
    ASSERT_EQ(wren_licence_check(signed_licence.c_str(), public_key.c_str(), "Acme", kCode, issued, &held, nullptr,
                                 nullptr),
              WREN_OK);
    EXPECT_EQ(held, flags == WREN_ISSUE_REPAIR ? WREN_LICENCE_HOLDS : WREN_LICENCE_OTHER_MACHINE) << flags;
  }
  // 70000 characters exceed the 65536 bytes of 64 KiB by themselves, before any other field is
  // added.
  const std::string licensee(70000, 'x');
  size = 0;
  EXPECT_EQ(wren_licence_issue(secret.c_str(), kCode, "Acme", licensee.c_str(), nullptr, 0, issued, nullptr, &size),
            WREN_ERROR_INVALID_ARGUMENT);
  // Null is accepted here too, as it is for a report.
  wren_licence_free(nullptr);
}

// A report's JSON by the buffer rule, parsed.
nlohmann::json JsonOf(const wren_report* report) {
  std::size_t size = 0;
  EXPECT_EQ(wren_report_json(report, nullptr, &size), WREN_ERROR_BUFFER_TOO_SMALL);
  // Filled with a character other than zero, so that the check of the last byte proves the call
  // wrote it.
  std::string text(size, '#');
  EXPECT_EQ(wren_report_json(report, text.data(), &size), WREN_OK);
  EXPECT_EQ(text.back(), '\0');
  // Takes the zero byte off, which leaves exactly the JSON text for the parser.
  text.pop_back();
  return nlohmann::json::parse(text);
}

// Signs two fields of the vendor's choosing and reads them back by index and by name. The rest
// shows which names and values are refused: a field must be unique, must not pass for a fixed one,
// and must fit the text form of a licence.
TEST(CInterface, FieldsOfTheVendorsOwnAreSignedAndReadByName) {
  const std::pair<std::string, std::string> pair = NewKeyPair();
  const std::string& secret = pair.first;  // named, not bound: the lambda below captures it
  const std::string& public_key = pair.second;
  const long long issued = 1797292800;  // 2026-12-15 00:00 UTC
  // Issues in two steps and hands back the first status if it is anything but the expected call
  // for room. A refused name or value therefore comes out as its own status, with the licence left
  // as it was. The name and the value at one index belong together, and one count serves both
  // arrays.
  const auto issue = [&](std::vector<const char*> names, std::vector<const char*> values, std::string* licence) {
    std::size_t size = 0;
    const wren_status sized = wren_licence_issue_fields(secret.c_str(), kCode, 0, "Acme", nullptr, nullptr, 0, issued,
                                                        names.data(), values.data(), names.size(), nullptr, &size);
    if (sized != WREN_ERROR_BUFFER_TOO_SMALL) {
      return sized;
    }
    licence->assign(size, '\0');
    return wren_licence_issue_fields(secret.c_str(), kCode, 0, "Acme", nullptr, nullptr, 0, issued, names.data(),
                                     values.data(), names.size(), licence->data(), &size);
  };
  std::string licence;
  ASSERT_EQ(issue({"seats", "order"}, {"5", "A-1001"}, &licence), WREN_OK);
  wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
  wren_licence* read = nullptr;
  ASSERT_EQ(wren_licence_check(licence.c_str(), public_key.c_str(), "Acme", kCode, issued, &verdict, &read, nullptr),
            WREN_OK);
  EXPECT_EQ(verdict, WREN_LICENCE_HOLDS);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(wren_licence_extra_count(read), 2u);
  // The fields went in as seats, then order, and come out sorted by name. A caller cannot count on
  // its own order and should look fields up by name.
  EXPECT_STREQ(wren_licence_extra_name(read, 0), "order");
  EXPECT_STREQ(wren_licence_extra_name(read, 1), "seats");
  EXPECT_EQ(wren_licence_extra_name(read, 2), nullptr);
  EXPECT_STREQ(wren_licence_field_named(read, "order"), "A-1001");
  EXPECT_STREQ(wren_licence_field_named(read, "product"), "Acme") << "the fixed fields by name too";
  EXPECT_STREQ(wren_licence_field_named(read, "format"), "2");
  // No expiry was given to this licence. A fixed field that is absent gives null, just like a name
  // that does not exist, so the two cannot be told apart this way.
  EXPECT_EQ(wren_licence_field_named(read, "expires"), nullptr);
  EXPECT_EQ(wren_licence_field_named(read, "nothing"), nullptr);
  EXPECT_EQ(wren_licence_field_named(nullptr, "order"), nullptr);
  wren_licence_free(read);
  // In turn: a capital letter, the name of a fixed field, an empty name, a colon inside the name,
  // no name and no value. Each is tried alone, so one accepted by mistake cannot hide behind
  // another.
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"Order", "1"}, {"code", "x"}, {"", "x"}, {"a:b", "x"}, {nullptr, "x"}, {"order", nullptr}}) {
    EXPECT_EQ(issue({name}, {value}, &licence), WREN_ERROR_INVALID_ARGUMENT) << (name ? name : "(null)");
  }
  EXPECT_EQ(issue({"order", "order"}, {"1", "2"}, &licence), WREN_ERROR_INVALID_ARGUMENT) << "a name twice";
  // The name is good and the value is not UTF-8, which has a status of its own and is not lumped
  // in with the bad names.
  EXPECT_EQ(issue({"order"}, {"\xFF"}, &licence), WREN_ERROR_NOT_UTF8);
}

// Takes an encrypted key through its whole life: made, opened, used to sign, and the licence
// checked with the public key made beside it. That last step shows that the opened key is the
// right one, which its text alone would not. Afterwards come the ways in which it must stay
// closed.
TEST(CInterface, ASecretKeyAtRestOpensWithItsPassphraseAlone) {
  std::size_t secret_size = 0;
  std::size_t public_size = 0;
  ASSERT_EQ(wren_key_pair_encrypted("correct horse", nullptr, &secret_size, nullptr, &public_size),
            WREN_ERROR_BUFFER_TOO_SMALL);
  std::string locked(secret_size, '\0');
  std::string public_key(public_size, '\0');
  ASSERT_EQ(wren_key_pair_encrypted("correct horse", locked.data(), &secret_size, public_key.data(), &public_size),
            WREN_OK);
  // The prefix marks the key as encrypted and names how the passphrase is turned into a key, so a
  // reader knows what to ask for before it tries anything.
  EXPECT_EQ(std::string(locked.c_str()).rfind("wren-ed25519-secret:encrypted:argon2id:", 0), 0u);
  // The text holds values made afresh for each pair, but its length must not depend on them, or a
  // buffer sized by the first call could be too small for the second.
  EXPECT_EQ(std::strlen(locked.c_str()) + 1, secret_size) << "the size asked for is the size written";

  std::size_t size = 0;
  ASSERT_EQ(wren_secret_key_open(locked.c_str(), "correct horse", nullptr, &size, nullptr), WREN_ERROR_BUFFER_TOO_SMALL);
  std::string opened(size, '\0');
  ASSERT_EQ(wren_secret_key_open(locked.c_str(), "correct horse", opened.data(), &size, nullptr), WREN_OK);
  size = 0;
  // The opened text serves wherever a plain secret key does.
  ASSERT_EQ(wren_licence_issue(opened.c_str(), kCode, "Acme", nullptr, nullptr, 0, WREN_NOW, nullptr, &size),
            WREN_ERROR_BUFFER_TOO_SMALL);
  std::string licence(size, '\0');
  ASSERT_EQ(wren_licence_issue(opened.c_str(), kCode, "Acme", nullptr, nullptr, 0, WREN_NOW, licence.data(), &size),
            WREN_OK);
  wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
  ASSERT_EQ(wren_licence_check(licence.c_str(), public_key.c_str(), "Acme", kCode, WREN_NOW, &verdict, nullptr,
                               nullptr),
            WREN_OK);
  EXPECT_EQ(verdict, WREN_LICENCE_HOLDS);

  // The first differs from the right passphrase in the case of one letter, the second is absent.
  // Both give the same status, and only the reason tells a wrong passphrase from a missing one, so
  // that a program can ask for it.
  for (const char* passphrase : {"Correct horse", static_cast<const char*>(nullptr)}) {
    wren_decode_error why{};
    size = 0;
    EXPECT_EQ(wren_secret_key_open(locked.c_str(), passphrase, nullptr, &size, &why), WREN_ERROR_NOT_A_KEY);
    EXPECT_NE(std::string(why.reason).find(passphrase ? "the passphrase does not open" : "its passphrase is needed"),
              std::string::npos)
        << why.reason;
  }
  EXPECT_EQ(wren_licence_issue(locked.c_str(), kCode, "Acme", nullptr, nullptr, 0, WREN_NOW, nullptr, &size),
            WREN_ERROR_NOT_A_KEY)
      << "an encrypted key signs only once opened";
  // Both sizes go back to zero, which makes the calls below proper questions for the size. Only
  // the passphrase is then left to refuse, once for being empty and once for its 1025 characters.
  secret_size = 0;
  public_size = 0;
  EXPECT_EQ(wren_key_pair_encrypted("", nullptr, &secret_size, nullptr, &public_size), WREN_ERROR_INVALID_ARGUMENT);
  const std::string long_passphrase(1025, 'p');
  EXPECT_EQ(wren_key_pair_encrypted(long_passphrase.c_str(), nullptr, &secret_size, nullptr, &public_size),
            WREN_ERROR_INVALID_ARGUMENT);
}

// Goes through the four kinds of report, decoded, machine, comparison and match, and holds the
// JSON of each against the other accessors or against the known difference of two codes. All four
// come out of the same type and the same call, so a caller needs one way to read them.
TEST(CInterface, EveryReportIsOneJsonObject) {
  wren_report* report = nullptr;
  ASSERT_EQ(wren_decode_pasted(kCode, 0, &report, nullptr), WREN_OK);
  nlohmann::json decoded = JsonOf(report);
  EXPECT_EQ(decoded["machine_code"], kCode);
  EXPECT_EQ(decoded["ip_address"], wren_report_piece(report, WREN_PIECE_IP_ADDRESS));
  // The JSON carries the clear name beside the raw piece: the language 804 of kCode is zh_CN.
  EXPECT_EQ(decoded["locale"], "zh_CN");
  // The member is present and null when there was no damage, so a reader can rely on finding it.
  EXPECT_TRUE(decoded["damage"].is_null());
  wren_report_free(report);

  ASSERT_EQ(wren_report_machine(&report), WREN_OK);
  nlohmann::json machine = JsonOf(report);
  EXPECT_EQ(machine["machine_code"], wren_report_code(report));
  // Only the shape is checked, because what the object says depends on where the test runs.
  EXPECT_TRUE(machine["virtualization"].is_object());
  wren_report_free(report);

  ASSERT_EQ(wren_compare_report(kCode, kOtherSerialAndZone, 0, &report, nullptr), WREN_OK);
  nlohmann::json compared = JsonOf(report);
  EXPECT_FALSE(compared["equal"]);
  // Equal pieces are listed as well, so the array can be indexed by the piece numbers, as the
  // lines below do.
  ASSERT_EQ(compared["pieces"].size(), std::size_t{WREN_PIECE_COUNT});
  EXPECT_FALSE(compared["pieces"][WREN_PIECE_DISK_SERIAL]["same"]);
  EXPECT_EQ(compared["pieces"][WREN_PIECE_DISK_SERIAL]["cause"], "changed");
  EXPECT_TRUE(compared["pieces"][WREN_PIECE_IP_ADDRESS]["same"]);
  EXPECT_TRUE(compared["pieces"][WREN_PIECE_IP_ADDRESS]["hint"].is_null());
  // A comparison has no code or pieces of its own.
  EXPECT_EQ(wren_report_code(report), nullptr);
  EXPECT_EQ(wren_report_piece(report, WREN_PIECE_IP_ADDRESS), nullptr);
  wren_report_free(report);

  // The serial and the zone differ but only the zone is tolerated, so one refused piece stands
  // beside one that is allowed.
  ASSERT_EQ(wren_match_report(kCode, kOtherSerialAndZone, WREN_PIECE_BIT(WREN_PIECE_TIME_ZONE), 0, &report, nullptr),
            WREN_OK);
  nlohmann::json matched = JsonOf(report);
  EXPECT_FALSE(matched["matches"]);
  EXPECT_EQ(matched["tolerated"], nlohmann::json::array({"time_zone"}));
  // Unlike the comparison, a match lists only the pieces that differ. Their index is a place in
  // this list and not a piece number, which is why the first entry is asked for its name.
  ASSERT_EQ(matched["differing"].size(), 2u);
  EXPECT_EQ(matched["differing"][0]["piece"], "disk_serial");
  EXPECT_FALSE(matched["differing"][0]["tolerated"]);
  EXPECT_TRUE(matched["differing"][1]["tolerated"]);
  EXPECT_TRUE(matched["next_step"].is_string());
  wren_report_free(report);

  ASSERT_EQ(wren_match_report(kCode, kOtherAddress, WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS), 0, &report, nullptr),
            WREN_OK);
  matched = JsonOf(report);
  EXPECT_TRUE(matched["matches"]);
  // The address differs and is tolerated, so the match holds and there is nothing for anyone to
  // do.
  EXPECT_TRUE(matched["next_step"].is_null());
  wren_report_free(report);
}

// Covers the failures of the two calls that take a pair of codes: an unreadable code on either
// side, bits or flags that have no meaning, and null. The reason names the side, and the report
// pointer stays null throughout.
TEST(CInterface, TheReportsOfTwoCodesRefuseWhatTheyCannotRead) {
  wren_report* report = nullptr;
  wren_decode_error error{};
  EXPECT_EQ(wren_compare_report(kCode, "nonsense", 0, &report, &error), WREN_ERROR_NOT_A_CODE);
  EXPECT_EQ(std::string(error.reason).rfind("new code: ", 0), 0u) << error.reason;
  EXPECT_EQ(wren_match_report("\xff", kCode, 0, 0, &report, &error), WREN_ERROR_NOT_UTF8);
  // The whole message is compared: the side first, then the fault, with the byte counted from 1.
  EXPECT_EQ(std::string(error.reason), "licensed code: the text is not valid UTF-8 (byte 1)");
  EXPECT_EQ(report, nullptr) << "nothing is handed out on a failure";
  // The bit just past the last piece. A tolerance for a piece that does not exist is refused, as
  // ignoring it would leave the caller believing that something was tolerated.
  EXPECT_EQ(wren_match_report(kCode, kCode, WREN_PIECE_BIT(WREN_PIECE_COUNT), 0, &report, nullptr),
            WREN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(wren_compare_report(kCode, kCode, 2u, &report, nullptr), WREN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(wren_compare_report(kCode, nullptr, 0, &report, nullptr), WREN_ERROR_INVALID_ARGUMENT);
  std::size_t size = 0;
  EXPECT_EQ(wren_report_json(nullptr, nullptr, &size), WREN_ERROR_INVALID_ARGUMENT);

  // What mail did to a code is named; the code is read without it only when asked.
  const std::string wrapped = std::string(kCode).insert(27, "\r\n");
  // The status is WREN_OK in both rounds, as the wrapped text can also be read as it stands. The
  // flag decides only whether the repaired reading is the one used; the steps and the repaired
  // code are reported either way.
  for (const unsigned flags : {0u, WREN_DECODE_REPAIR}) {
    ASSERT_EQ(wren_match_report(kCode, wrapped.c_str(), 0, flags, &report, &error), WREN_OK);
    const nlohmann::json matched = JsonOf(report);
    // Each side has its own entry, and the undamaged licensed code has null in its place.
    EXPECT_TRUE(matched["damage"]["licensed"].is_null());
    EXPECT_FALSE(matched["damage"]["current"]["steps"].empty());
    EXPECT_EQ(matched["damage"]["current"]["repaired"], flags == WREN_DECODE_REPAIR);
    EXPECT_EQ(matched["damage"]["current"]["repaired_code"], kCode);
    wren_report_free(report);
  }
}

// Checks that no known value falls through to the text for unknown ones, which is what happens
// when a value is added without a message.
TEST(CInterface, NamesStatusesPiecesAndVersions) {
  // The loop ends at the named last status. One added after WREN_ERROR_NOT_A_KEY is tested only
  // once this bound is moved, and the same goes for the last verdict below.
  for (int status = WREN_OK; status <= WREN_ERROR_NOT_A_KEY; ++status) {
    EXPECT_GT(std::strlen(wren_status_message(static_cast<wren_status>(status))), 0u);
    EXPECT_STRNE(wren_status_message(static_cast<wren_status>(status)), "an unknown status");
  }
  for (int verdict = WREN_LICENCE_HOLDS; verdict <= WREN_LICENCE_CLOCK_BEHIND; ++verdict) {
    EXPECT_STRNE(wren_verdict_message(static_cast<wren_verdict>(verdict)), "an unknown verdict");
  }
  EXPECT_STREQ(wren_piece_name(WREN_PIECE_IP_ADDRESS), "ip_address");
  EXPECT_EQ(wren_piece_name(WREN_PIECE_COUNT), nullptr);
  // The function answers for the library that is linked and the macro for the header compiled
  // against, so a mismatch between the two shows here.
  EXPECT_EQ(wren_api_version(), WREN_API_VERSION);
  EXPECT_STREQ(wren_version(), WREN_VERSION_TEXT);
}

}  // namespace
