/*
 * Checks how raw answers from processors and drives become the signature and serial texts of the
 * hardware part. Helpers build byte fields by hand, and table tests run the pure functions on
 * them. The DriveRead fixture runs a whole drive read against ScriptedSmartDrives, which records
 * opens, requests, allocations and closes, so failures are also checked for what they leave
 * behind. Serials that Linux publishes as pages or text are held to the same trimming rules as
 * those from an identify block.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "identity/probes/drive/linux_disk_serial_text.h"
#include "identity/probes/drive/identify_block.h"
#include "identity/probes/drive/windows_physical_drive.h"
#include "identity/probes/processor/processor_signature.h"
#include "identity/probes/drive/windows_smart_records.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scripted_smart_drives.h"

namespace wren {
namespace {

using testing::ScriptedSmartDrives;

// The length comes from the std::string, so zero bytes inside the text are kept.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The field as a drive stores it: the two characters of each word swapped.
std::vector<std::uint8_t> DriveOrder(const std::string& reading_order) {
  std::vector<std::uint8_t> field = Bytes(reading_order);
  // The bound leaves an odd last byte in place. Swapping twice restores the field, so this helper
  // also turns drive order back into reading order, as the serial page test does.
  for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
    std::swap(field[i], field[i + 1]);
  }
  return field;
}

// The expected state of a fixed field: the text at the front, then zero bytes up to the full
// length. `length` must not be below the size of the text, or resize would cut it.
std::vector<std::uint8_t> Padded(const std::string& text, std::size_t length) {
  std::vector<std::uint8_t> field = Bytes(text);
  field.resize(length, 0);
  return field;
}

// The field is fixed in place and keeps its length. In the "spaces between stay" row 18 bytes go
// in, and "AB  CD" followed by twelve zero bytes comes out.
TEST(FixIdentifyString, PutsCharactersInReadingOrderAndTrimsSpacesAtBothEnds) {
  struct Case {
    const char* name;
    std::string reading_order;  // the field's characters as a person reads them, before the fix
    std::string fixed;          // the characters left at the start of the field, then zero bytes
  };
  // In the "zero byte" row the skip stops at the first byte that is not a space, so the two spaces
  // behind the zero stay, while the space at the end still goes. Its literals need the explicit
  // length 5, or they would end at their first zero.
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
    // Guards the table itself: in a row of odd length the last byte would have no partner to swap
    // with.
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
  // The largest field that is still handled. Without its two leading spaces 258 characters remain,
  // so index 257 is the last 'x' and index 258 the first zero byte.
  std::vector<std::uint8_t> largest(260, 'x');
  largest[0] = ' ';
  largest[1] = ' ';
  FixIdentifyString(largest);
  EXPECT_EQ(largest[257], 'x');
  EXPECT_EQ(largest[258], 0);

  // Had this field been processed, its spaces would have become zero bytes, so unchanged spaces
  // show that it was not touched.
  std::vector<std::uint8_t> too_long(262, ' ');
  FixIdentifyString(too_long);
  EXPECT_EQ(too_long, std::vector<std::uint8_t>(262, ' ')) << "a field past the work area is left alone";

  // The first two bytes are swapped; the third has no partner and stays where it is.
  std::vector<std::uint8_t> odd{'B', 'A', 'C'};
  FixIdentifyString(odd);
  EXPECT_EQ(odd, Bytes("ABC"));

  std::vector<std::uint8_t> empty;
  FixIdentifyString(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(IdentifyFieldText, StopsAtTheFirstZeroByteOrTakesAllTwenty) {
  std::array<std::uint8_t, 20> field{};
  const std::string full = "ABCDEFGHIJ0123456789";
  std::copy(full.begin(), full.end(), field.begin());
  EXPECT_EQ(IdentifyFieldText(field), full);
  // The zero at index 5 leaves five characters, whatever follows it. A zero at index 0 then gives
  // an empty text, although letters still stand behind it.
  field[5] = 0;
  EXPECT_EQ(IdentifyFieldText(field), "ABCDE");
  field[0] = 0;
  EXPECT_EQ(IdentifyFieldText(field), "");
}

TEST(PublishedSerials, ASataSerialReadsTheSameFromItsSerialPageAsFromItsIdentifyBlock) {
  // The kernel builds a SATA disk's serial page from identify words 10-19, put in reading order but untrimmed.
  for (const std::string serial : {"WD-WCC4N7123456", "  S3Z9 NB0K-1 ", "", "ABCDEFGHIJ0123456789", "   x"}) {
    ScriptedSmartDrives drive;
    drive.SetDriveSerial(serial);
    std::array<std::uint8_t, kIdentifyBlockSize> block{};
    const std::optional<CString> by_identify = ReadPhysicalDriveInfo(drive, 0, block).serial;
    ASSERT_TRUE(by_identify.has_value());

    // The page header: page number 0x80 in the second byte, and the length of the body, 20, in the
    // last two.
    std::vector<std::uint8_t> page{0x00, 0x80, 0x00, 20};
    // Words 10 to 19 are bytes 20 to 39. They come from the drive's own copy, since the read above
    // has already swapped and trimmed the serial inside `block`.
    std::vector<std::uint8_t> reading_order = DriveOrder(std::string(drive.identify_block.begin() + 20,
                                                                     drive.identify_block.begin() + 40));
    page.insert(page.end(), reading_order.begin(), reading_order.end());
    const std::optional<std::string> by_page = SerialOfVpdPage80(page);
    ASSERT_TRUE(by_page.has_value());
    EXPECT_EQ(FromAscii(*by_page), by_identify) << "\"" << serial << "\"";
  }
}

TEST(PublishedSerials, PagesAndTextAttributesFollowTheIdentifyRules) {
  const auto page = [](const std::string& header, const std::string& body) {
    std::vector<std::uint8_t> bytes = Bytes(header);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  // Each header starts with a zero byte and so needs an explicit length; as a plain literal it
  // would become an empty string.
  EXPECT_EQ(SerialOfVpdPage80(page(std::string("\0\x80\0\x08", 4), " QM0001 ")), "QM0001") << "a SCSI disk";
  EXPECT_EQ(SerialOfVpdPage80(page(std::string("\0\x80\0\x10", 4), "SHORT")), "SHORT")
      << "a length past the end reads what is there";
  EXPECT_EQ(SerialOfVpdPage80(page(std::string("\0\x80\0\x03", 4), "ABCDEF")), "ABC") << "nothing past the length";
  EXPECT_EQ(SerialOfVpdPage80(page(std::string("\0\x83\0\x03", 4), "ABC")), std::nullopt) << "another page";
  EXPECT_EQ(SerialOfVpdPage80(Bytes(std::string("\0\x80\0", 3))), std::nullopt) << "no header";

  // The line end has to go before the spaces are trimmed: in the first row it stands behind the
  // padding, and a line feed does not count as a space.
  struct Case {
    const char* published;
    const char* serial;
  };
  const Case texts[] = {
      {"S4X9NF0K123456      \n", "S4X9NF0K123456"},  // an NVMe controller pads its 20 bytes with spaces
      {"  virtio-serial-1", "virtio-serial-1"},       // virtio: no line end
      {"0x1a2b3c4d\n", "0x1a2b3c4d"},                  // an MMC card
      {"A B\n\n", "A B\n"},                            // only the one line end the kernel adds goes
      {"\n", ""},
      {"", ""},
  };
  for (const Case& c : texts) {
    EXPECT_EQ(SerialOfSysfsText(c.published), c.serial) << c.published;
  }
}

TEST(SmartRecords, IdentifyRequestIsByteForByteTheSmartRequest) {
  // The whole record is compared, so a stray value in any other field fails the test as well.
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
  // The block follows a header of 16 bytes, so its 512 bytes run from index 16 to 16 + 511 = 527.
  reply[16] = 0xAA;
  reply[527] = 0xBB;
  const auto block = IdentifyBlockOf(std::span<const std::uint8_t, kSmartReplySize>(reply));
  EXPECT_EQ(block.front(), 0xAA);
  EXPECT_EQ(block.back(), 0xBB);
}

TEST(PhysicalDrivePath, FormatsTheWindowsDevicePath) {
  EXPECT_EQ(PhysicalDrivePath(0), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(PhysicalDrivePath(99), "\\\\.\\PhysicalDrive99");
  // The longest path, as drive indexes end at 99: 4 characters of prefix, 13 of "PhysicalDrive"
  // and 2 digits.
  EXPECT_EQ(PhysicalDrivePath(99).size(), 19u);
}

TEST(ProcessorSignature, SixteenUpperCaseDigitsOfEachArchitecturesIdentification) {
  // Each CPUID register is padded to eight digits, so 0x1F gives "0000001F". The second row fills
  // the two middle registers with ones to show that they leave no trace in the signature. An ARM
  // identification is one number padded to sixteen digits.
  const struct {
    ProcessorIdentification identification;
    const wchar_t* signature;
  } cases[] = {
      {CpuidRegisters{0x000306C3, 0, 0, 0xBFEBFBFF}, L"BFEBFBFF000306C3"},  // EDX, then EAX
      {CpuidRegisters{0xA, 0xFFFFFFFF, 0xFFFFFFFF, 0x1F}, L"0000001F0000000A"},
      {ArmMainId{0x410FD083}, L"00000000410FD083"},  // Cortex-A72
      {ArmMainId{0xFEDCBA9876543210}, L"FEDCBA9876543210"},
      {ArmMainId{0}, L"0000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatProcessorSignature(c.identification), c.signature);
  }
}

TEST(ProcessorSignature, SixteenZerosAndTheReasonWithoutAnIdentification) {
  testing::FakePlatform fake;
  fake.processor = Answer<ProcessorIdentification>::None("the processor has no CPUID instruction");
  const ProbedText none = GetProcessorSignature(fake);
  // ArmMainId{0} formats to the same sixteen zeros, so the reason, not the text, is what marks a
  // failed probe.
  EXPECT_EQ(none.text, L"0000000000000000");
  EXPECT_EQ(none.why, "the processor has no CPUID instruction");

  fake.processor = Answer<ProcessorIdentification>::Of(ArmMainId{0x413FD0C1});
  const ProbedText arm = GetProcessorSignature(fake);
  EXPECT_EQ(arm.text, L"00000000413FD0C1");
  EXPECT_EQ(arm.why, "");
}

TEST(ProcessorSignature, MainIdRegisterAsLinuxPublishesIt) {
  // Accepted is "0x" with one to sixteen hex digits of either case and at most one line feed at
  // the end. Anything before or after that gives no value, not a partial one.
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0x00000000410fd083\n", 0x410FD083},
      {"0x00000000410FD083", 0x410FD083},
      {"0xffffffffffffffff\n", 0xFFFFFFFFFFFFFFFF},
      {"0x0", 0},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"0x", std::nullopt},
      {"410fd083\n", std::nullopt},           // no 0x
      {"0x00000000410fd083\n\n", std::nullopt},
      {"0x1ffffffffffffffff", std::nullopt},   // 17 digits
      {"0x410fd08g", std::nullopt},
      {" 0x410fd083", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMainIdText(c.text), c.value) << c.text;
  }
}

class DriveRead : public ::testing::Test {
 protected:
  // Reads drive 0 into the fixture's `block`, so a test can also check what the read left there,
  // or fill the block beforehand.
  DriveSerial Read() { return ReadPhysicalDriveInfo(fake, 0, block); }

  ScriptedSmartDrives fake;
  std::array<std::uint8_t, kIdentifyBlockSize> block{};
};

TEST_F(DriveRead, ReadsFixesAndStoresTheSerialOfDriveZero) {
  fake.SetDriveSerial("  WD-WCC4N7123456");
  fake.identify_block[0] = 0x40;  // the rest of the block comes through untouched
  const DriveSerial drive = Read();
  EXPECT_EQ(drive.serial, L"WD-WCC4N7123456");
  EXPECT_EQ(drive.disk, "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(drive.source, "smart");
  EXPECT_EQ(drive.why, "");
  EXPECT_EQ(block[0], 0x40);
  // The serial is fixed inside the caller's block too: the drive's field starts with two spaces,
  // yet byte 20 now holds the first letter.
  EXPECT_EQ(block[20], 'W');
  ASSERT_EQ(fake.opened_paths.size(), 1u);
  EXPECT_EQ(fake.opened_paths[0], L"\\\\.\\PhysicalDrive0");
  std::array<std::uint8_t, kSmartRequestSize> request{};
  request[10] = 0xEC;
  EXPECT_EQ(fake.last_request, request);
  // The driver must find the buffer size already set when the request arrives: 0x00, 0x02 is 512
  // in little-endian order.
  EXPECT_EQ(fake.reply_as_received[0], 0x00);
  EXPECT_EQ(fake.reply_as_received[1], 0x02);
  EXPECT_EQ(fake.opens, 1);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.LiveAllocations(), 0u);
  EXPECT_EQ(fake.released_sizes, (std::vector<std::size_t>{kSmartReplySize, kSmartRequestSize}))
      << "the reply record is released before the request record";
}

TEST_F(DriveRead, UnopenableDriveLeavesEverythingAndClosesNothing) {
  fake.drive_opens = false;
  // A marker value: finding it again after the failed open shows that byte 20 was neither cleared
  // nor overwritten.
  block.fill(0x5A);
  const DriveSerial drive = Read();
  EXPECT_EQ(drive.serial, std::nullopt);
  EXPECT_EQ(drive.why, "permission denied") << "the platform's reason comes through";
  EXPECT_EQ(block[20], 0x5A);
  EXPECT_EQ(fake.requests, 0);
  EXPECT_EQ(fake.closes, 0);
}

// Here the drive is already open when the request fails, so one close is due, unlike after a
// failed open.
TEST_F(DriveRead, RejectedRequestClosesTheDriveAndLeavesTheSerial) {
  fake.request_done = false;
  const DriveSerial drive = Read();
  EXPECT_EQ(drive.serial, std::nullopt);
  EXPECT_EQ(fake.opens, 1);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.LiveAllocations(), 0u);
  EXPECT_EQ(drive.why, "the drive does not answer the ATA identify request");
}

TEST_F(DriveRead, FailedAllocationReportsFailureAndReleasesWhatWasTaken) {
  // A read takes two records, one for the request and one for the reply. If the second allocation
  // fails, the first record still has to be released; in both rounds no request may go out.
  for (const int failing : {1, 2}) {
    ScriptedSmartDrives scripted;
    scripted.failing_allocation = failing;
    EXPECT_EQ(ReadPhysicalDriveInfo(scripted, 0, block).serial, std::nullopt) << "allocation " << failing;
    EXPECT_EQ(scripted.requests, 0);
    EXPECT_EQ(scripted.LiveAllocations(), 0u);
    // Compared with the number of opens, not with a fixed count, so the check holds whether the
    // drive is opened before or after the allocations.
    EXPECT_EQ(scripted.closes, scripted.opens);
  }
}

TEST_F(DriveRead, SerialOfSpacesOnlyIsEmptyButTheReadSucceeds) {
  fake.SetDriveSerial("");
  // An empty text is not the same as nullopt: the drive did answer, but its serial field held
  // nothing but padding.
  EXPECT_EQ(Read().serial, L"");
  for (std::size_t i = 20; i < 40; ++i) {
    EXPECT_EQ(block[i], 0) << i;
  }
}

TEST_F(DriveRead, SerialBytesAreNotInterpretedAsAnyEncoding) {
  std::array<std::uint8_t, 20> field{};
  field.fill(0xFF);  // no zero byte anywhere, every byte above 0x7F
  fake.SetRawSerialField(field);
  // Each byte becomes a character of the same value, so 0xFF must give 0x00FF and not a
  // sign-extended value. Without a zero byte in the field all 20 are taken.
  EXPECT_EQ(Read().serial, CString(20, static_cast<wchar_t>(0xFF)));
}

// The index is checked before a path is formed, so nothing is opened for 100 or -1.
TEST_F(DriveRead, DriveIndexOutsideZeroTo99IsNoDrive) {
  EXPECT_EQ(ReadPhysicalDriveInfo(fake, 100, block).why, "no such drive");
  EXPECT_EQ(ReadPhysicalDriveInfo(fake, -1, block).why, "no such drive");
  EXPECT_TRUE(fake.opened_paths.empty());
}

TEST_F(DriveRead, AnyIdentifyBlockIsSafe) {
  // Bytes of every value in every position, including the serial field.
  for (int pattern = 0; pattern < 256; pattern += 17) {
    for (std::size_t i = 0; i < fake.identify_block.size(); ++i) {
      // 31 is odd, so i * 31 takes each of the 256 byte values once within 256 neighbouring bytes.
      // The pattern, 0 to 255 in steps of 17, shifts this series from round to round.
      fake.identify_block[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(pattern)) & 0xFF);
    }
    const DriveSerial drive = Read();
    ASSERT_TRUE(drive.serial.has_value());
    // The serial field is 20 bytes wide, so a longer text would mean that the read ran past its
    // end.
    EXPECT_LE(drive.serial->size(), 20u);
  }
}

}  // namespace
}  // namespace wren
