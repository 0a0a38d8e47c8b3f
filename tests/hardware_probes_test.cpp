#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "identity/globals.h"
#include "identity/probes/identify_string.h"
#include "identity/probes/physical_drive.h"
#include "identity/probes/probe_notes.h"
#include "identity/probes/processor_signature.h"
#include "identity/probes/smart_records.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

using testing::FakePlatform;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The field as a drive stores it: the two characters of each word swapped.
std::vector<std::uint8_t> DriveOrder(const std::string& reading_order) {
  std::vector<std::uint8_t> field = Bytes(reading_order);
  for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
    std::swap(field[i], field[i + 1]);
  }
  return field;
}

std::vector<std::uint8_t> Padded(const std::string& text, std::size_t length) {
  std::vector<std::uint8_t> field = Bytes(text);
  field.resize(length, 0);
  return field;
}

TEST(FixIdentifyString, PutsCharactersInReadingOrderAndTrimsSpacesAtBothEnds) {
  struct Case {
    const char* name;
    std::string reading_order;  // the field's characters as a person reads them, before the fix
    std::string fixed;          // the characters left at the start of the field, then zero bytes
  };
  const Case cases[] = {
      {"spaces before", "      S4X9NF0K123456", "S4X9NF0K123456"},
      {"spaces after", "S4X9NF0K12      ", "S4X9NF0K12"},
      {"spaces at both ends", "   WD-WCC4N712345   ", "WD-WCC4N712345"},
      {"spaces between stay", "  AB  CD          ", "AB  CD"},
      {"all spaces", std::string(20, ' '), ""},
      {"twenty full bytes", "ABCDEFGHIJ0123456789", "ABCDEFGHIJ0123456789"},
      {"zero byte ends the skip", std::string("\0  AB", 5) + " ", std::string("\0  AB", 5)},
      {"tab is not a space", "\tAB ", "\tAB"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> field = DriveOrder(c.reading_order);
    if (field.size() % 2 != 0) {
      FAIL() << c.name << ": fields are whole words";
    }
    FixIdentifyString(field);
    EXPECT_EQ(field, Padded(c.fixed, c.reading_order.size())) << c.name;
  }
}

TEST(FixIdentifyString, SwapsEachPairAndNeverAcrossPairs) {
  std::vector<std::uint8_t> two{'B', 'A'};
  FixIdentifyString(two);
  EXPECT_EQ(two, Bytes("AB"));

  std::vector<std::uint8_t> six{'2', '1', '4', '3', '6', '5'};
  FixIdentifyString(six);
  EXPECT_EQ(six, Bytes("123456"));
}

TEST(FixIdentifyString, HandlesTheWorkAreaLimitAndAnOddLastByte) {
  std::vector<std::uint8_t> largest(260, 'x');
  largest[0] = ' ';
  largest[1] = ' ';
  FixIdentifyString(largest);
  EXPECT_EQ(largest[257], 'x');
  EXPECT_EQ(largest[258], 0);

  std::vector<std::uint8_t> too_long(262, ' ');
  FixIdentifyString(too_long);
  EXPECT_EQ(too_long, std::vector<std::uint8_t>(262, ' ')) << "a field past the work area is left alone";

  std::vector<std::uint8_t> odd{'B', 'A', 'C'};
  FixIdentifyString(odd);
  EXPECT_EQ(odd, Bytes("ABC"));

  std::vector<std::uint8_t> empty;
  FixIdentifyString(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(SerialFieldText, StopsAtTheFirstZeroByteOrTakesAllTwenty) {
  std::array<std::uint8_t, 20> field{};
  const std::string full = "ABCDEFGHIJ0123456789";
  std::copy(full.begin(), full.end(), field.begin());
  EXPECT_EQ(SerialFieldText(field), full);
  field[5] = 0;
  EXPECT_EQ(SerialFieldText(field), "ABCDE");
  field[0] = 0;
  EXPECT_EQ(SerialFieldText(field), "");
}

TEST(SmartRecords, IdentifyRequestIsByteForByteTheSmartRequest) {
  std::array<std::uint8_t, kSmartRequestSize> request{};
  PrepareIdentifyRequest(request);
  std::array<std::uint8_t, kSmartRequestSize> expected{};
  expected[10] = 0xEC;  // bCommandReg: IDENTIFY DEVICE; every other field, drive number included, is 0
  EXPECT_EQ(request, expected);
}

TEST(SmartRecords, ReplyIsPresetForA512ByteAnswer) {
  std::array<std::uint8_t, kSmartReplySize> reply{};
  PrepareIdentifyReply(reply);
  std::array<std::uint8_t, kSmartReplySize> expected{};
  expected[0] = 0x00;  // cBufferSize = 512, little-endian
  expected[1] = 0x02;
  EXPECT_EQ(reply, expected);
  reply[16] = 0xAA;
  reply[527] = 0xBB;
  const auto block = IdentifyBlockOf(std::span<const std::uint8_t, kSmartReplySize>(reply));
  EXPECT_EQ(block.front(), 0xAA);
  EXPECT_EQ(block.back(), 0xBB);
}

TEST(PhysicalDrivePath, FormatsTheWindowsDevicePath) {
  EXPECT_EQ(PhysicalDrivePath(0), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(PhysicalDrivePath(99), "\\\\.\\PhysicalDrive99");
  EXPECT_EQ(PhysicalDrivePath(99).size(), 19u);
}

TEST(ProcessorSignature, EdxThenEaxAsSixteenUpperCaseDigits) {
  EXPECT_EQ(FormatProcessorSignature(CpuidRegisters{0x000306C3, 0, 0, 0xBFEBFBFF}), L"BFEBFBFF000306C3");
  EXPECT_EQ(FormatProcessorSignature(CpuidRegisters{0xA, 0xFFFFFFFF, 0xFFFFFFFF, 0x1F}), L"0000001F0000000A");
  EXPECT_EQ(FormatProcessorSignature(std::nullopt), L"0000000000000000") << "a processor without CPUID";
}

class DriveRead : public ::testing::Test {
 protected:
  void SetUp() override { g_strDiskSerial.clear(); }
  bool Read() { return ReadPhysicalDriveInfo(0, block); }

  FakePlatform fake;
  ScopedPlatform installed{fake};
  std::array<std::uint8_t, kIdentifyBlockSize> block{};
};

TEST_F(DriveRead, ReadsFixesAndStoresTheSerialOfDriveZero) {
  fake.SetDriveSerial("  WD-WCC4N7123456");
  fake.identify_block[0] = 0x40;  // the rest of the block comes through untouched
  EXPECT_TRUE(Read());
  EXPECT_EQ(g_strDiskSerial, L"WD-WCC4N7123456");
  EXPECT_EQ(block[0], 0x40);
  EXPECT_EQ(block[20], 'W');
  ASSERT_EQ(fake.opened_paths.size(), 1u);
  EXPECT_EQ(fake.opened_paths[0], L"\\\\.\\PhysicalDrive0");
  std::array<std::uint8_t, kSmartRequestSize> request{};
  request[10] = 0xEC;
  EXPECT_EQ(fake.last_request, request);
  EXPECT_EQ(fake.reply_as_received[0], 0x00);
  EXPECT_EQ(fake.reply_as_received[1], 0x02);
  EXPECT_EQ(fake.opens, 1);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.LiveAllocations(), 0u);
  EXPECT_EQ(fake.released_sizes, (std::vector<std::size_t>{kSmartReplySize, kSmartRequestSize}))
      << "the reply record is released before the request record";
  EXPECT_TRUE(CurrentProbeNotes().disk_serial.empty());
}

TEST_F(DriveRead, UnopenableDriveLeavesEverythingAndClosesNothing) {
  fake.drive_opens = false;
  g_strDiskSerial = L"kept";
  block.fill(0x5A);
  EXPECT_FALSE(Read());
  EXPECT_EQ(g_strDiskSerial, L"kept");
  EXPECT_EQ(block[20], 0x5A);
  EXPECT_EQ(fake.requests, 0);
  EXPECT_EQ(fake.closes, 0);
  EXPECT_FALSE(CurrentProbeNotes().disk_serial.empty());
}

TEST_F(DriveRead, RejectedRequestClosesTheDriveAndLeavesTheSerial) {
  fake.request_done = false;
  EXPECT_FALSE(Read());
  EXPECT_EQ(g_strDiskSerial, L"");
  EXPECT_EQ(fake.opens, 1);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.LiveAllocations(), 0u);
  EXPECT_EQ(CurrentProbeNotes().disk_serial, "the drive does not answer the ATA identify request");
}

TEST_F(DriveRead, FailedAllocationReportsFailureAndReleasesWhatWasTaken) {
  for (const int failing : {1, 2}) {
    FakePlatform scripted;
    const ScopedPlatform use(scripted);
    scripted.failing_allocation = failing;
    EXPECT_FALSE(ReadPhysicalDriveInfo(0, block)) << "allocation " << failing;
    EXPECT_EQ(scripted.requests, 0);
    EXPECT_EQ(scripted.LiveAllocations(), 0u);
    EXPECT_EQ(scripted.closes, scripted.opens);
    EXPECT_EQ(g_strDiskSerial, L"");
  }
}

TEST_F(DriveRead, SerialOfSpacesOnlyIsEmptyButTheReadSucceeds) {
  fake.SetDriveSerial("");
  EXPECT_TRUE(Read());
  EXPECT_EQ(g_strDiskSerial, L"");
  for (std::size_t i = 20; i < 40; ++i) {
    EXPECT_EQ(block[i], 0) << i;
  }
}

TEST_F(DriveRead, SerialBytesAreNotInterpretedAsAnyEncoding) {
  std::array<std::uint8_t, 20> field{};
  field.fill(0xFF);  // no zero byte anywhere, every byte above 0x7F
  fake.SetRawSerialField(field);
  EXPECT_TRUE(Read());
  EXPECT_EQ(g_strDiskSerial, CString(20, static_cast<wchar_t>(0xFF)));
}

TEST_F(DriveRead, DriveIndexOutsideZeroTo99IsNoDrive) {
  EXPECT_FALSE(ReadPhysicalDriveInfo(100, block));
  EXPECT_FALSE(ReadPhysicalDriveInfo(-1, block));
  EXPECT_TRUE(fake.opened_paths.empty());
}

TEST_F(DriveRead, AnyIdentifyBlockIsSafe) {
  // Bytes of every value in every position, including the serial field.
  for (int pattern = 0; pattern < 256; pattern += 17) {
    for (std::size_t i = 0; i < fake.identify_block.size(); ++i) {
      fake.identify_block[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(pattern)) & 0xFF);
    }
    g_strDiskSerial.clear();
    EXPECT_TRUE(Read());
    EXPECT_LE(g_strDiskSerial.size(), 20u);
  }
}

}  // namespace
}  // namespace wren
