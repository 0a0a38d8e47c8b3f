/*
 * Pins down how probe answers become the text of a machine code. Each test sets answers on a fake
 * platform, presses a code and compares the pieces, the two parts or the whole. The hardware part
 * is signature, filler and serial after letter substitutions; the environment part starts with "-"
 * and has its digits and periods replaced by letters. Failed probes give fallback texts together
 * with a reason. The fake also counts its drive reads and address lookups, which shows what a
 * press really asks for.
 */
#include "identity/machine_code.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/fake_platform.h"

namespace wren {
namespace {

using testing::FakePlatform;

// The framework builds a new fixture for each test, so answers set in one test never reach
// another.
class MachineCode : public ::testing::Test {
 protected:
  FakePlatform fake;
};

TEST_F(MachineCode, LaysOutSignatureFillerSerialThenTheEnvironmentPart) {
  // The signature prints the last register first and then the first one, each as eight hex digits.
  fake.processor = Answer<ProcessorIdentification>::Of(CpuidRegisters{0x000306C3, 0, 0, 0xBFEBFBFF});
  fake.SetDriveSerial("WD-WCC4N7123456");
  fake.local_hour = 8;
  fake.windows_version = OsVersionPair{10, 0};
  fake.language_id = 0x0804;
  fake.host_address = Answer<CString>::Of(L"192.168.1.20");

  const MachineCodePress press = PressMachineCode(fake);

  // Hardware: B->F, D->A, E->K, 3->7, "-" removed.
  EXPECT_EQ(press.processor_signature.text, L"BFEBFBFF000306C3");
  EXPECT_EQ(press.processor_signature.why, "");
  // The piece keeps the serial as the drive gave it, with its "-" and 3; the substitutions show
  // only in the hardware part.
  EXPECT_EQ(press.disk_serial.text, L"WD-WCC4N7123456");
  EXPECT_EQ(press.hardware_part, L"FFKFFFFF000706C7" L"417" L"WAWCC4N7127456");
  // Environment: "-8.W0.804.192.168.1.20" with 1G 2R 3T 4H 5J 6M 7N 8Q 9S 0U .K
  EXPECT_EQ(press.environment_part, L"-QKWUKQUHKGSRKGMQKGKRU");
  EXPECT_EQ(press.machine_code, press.hardware_part + press.environment_part);
  EXPECT_EQ(press.time_zone.text, L"8");
  EXPECT_EQ(press.os_code.text, L"W0");
  EXPECT_EQ(press.language.text, L"804");
  EXPECT_EQ(press.ip_address.text, L"192.168.1.20");
}

TEST_F(MachineCode, APressCarriesEveryPieceAndWhyItFellBack) {
  fake.local_hour = std::nullopt;
  fake.host_address = Answer<CString>::None("the host name does not resolve");
  fake.SetDriveUnreadable();
  const MachineCodePress press = PressMachineCode(fake);
  // A fallback text looks like any other piece, so the reason beside it is what tells the two
  // apart.
  EXPECT_EQ(press.time_zone.text, L"+08");
  EXPECT_FALSE(press.time_zone.why.empty());
  EXPECT_EQ(press.os_code.why, "");
  EXPECT_EQ(press.language.why, "");
  EXPECT_EQ(press.ip_address.why, "the host name does not resolve");
  EXPECT_EQ(press.disk_serial.text, L"");
  EXPECT_EQ(press.disk_serial.disk, "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(press.disk_serial.source, "") << "nothing was read";
  EXPECT_EQ(press.disk_serial.why, "permission denied");

  fake.SetDriveSerial("");
  // A drive that answers with nothing leaves the same empty text as an unreadable one, but the
  // reason has to differ.
  EXPECT_EQ(PressMachineCode(fake).disk_serial.why, "the drive reports an empty serial number");

  fake.SetDriveSerial("---");  // the drive answered, but the code's passes leave nothing of its serial
  const MachineCodePress only_dashes = PressMachineCode(fake);
  EXPECT_EQ(only_dashes.disk_serial.text, L"---");
  EXPECT_EQ(only_dashes.hardware_part.size(), 19u);
  EXPECT_EQ(only_dashes.disk_serial.why, "the drive's serial holds only \"-\", which the code's substitutions remove");

  fake.drive = DriveSerial{CString(L"S4X9NF0K"), "/dev/nvme0n1", "nvme", ""};
  const MachineCodePress from_nvme = PressMachineCode(fake);
  EXPECT_EQ(from_nvme.disk_serial.text, L"S4X9NF0K");
  EXPECT_EQ(from_nvme.disk_serial.disk, "/dev/nvme0n1");
  EXPECT_EQ(from_nvme.disk_serial.source, "nvme");
  // None of B, D, E, 3 or "-" occurs in this serial, so it passes the substitutions unchanged.
  EXPECT_EQ(from_nvme.hardware_part.substr(19), L"S4X9NF0K");
}

TEST_F(MachineCode, UnreadableDriveLeavesNineteenCharactersBeforeTheMark) {
  // Three ways to have no serial: the drive refuses access, the drive does not answer, or there is
  // no drive to ask. The layout must be the same for all of them.
  const DriveSerial unreadable[] = {
      {std::nullopt, "\\\\.\\PhysicalDrive0", "smart", "permission denied"},
      {std::nullopt, "\\\\.\\PhysicalDrive0", "smart", "the drive does not answer the ATA identify request"},
      {std::nullopt, "", "", "no disk found"},
  };
  for (const DriveSerial& drive : unreadable) {
    fake.drive = drive;
    const MachineCodePress press = PressMachineCode(fake);
    const CString& code = press.machine_code;
    EXPECT_EQ(press.hardware_part.size(), 19u);
    // Stops the test before the next line would index past the end of a short code.
    ASSERT_GT(code.size(), 19u);
    EXPECT_EQ(code[19], L'-');
    // No "-" may come earlier, since the first one marks where the serial ends. With no serial it
    // follows the 16 signature and 3 filler characters directly.
    EXPECT_EQ(code.find(L'-'), 19u);
    EXPECT_EQ(press.disk_serial.text, L"");
  }
}

TEST_F(MachineCode, DashesOfTheSerialAreRemovedAndLowerCaseLettersKept) {
  fake.SetDriveSerial("-ab-cd-EF-");
  const MachineCodePress press = PressMachineCode(fake);
  // Of "abcdEF" only the E changes, to K; the lower-case b and d are not touched, although B and D
  // would be.
  EXPECT_EQ(press.hardware_part.substr(19), L"abcdKF");
  EXPECT_EQ(press.machine_code.find(L'-'), press.hardware_part.size()) << "the first dash opens the environment part";
}

TEST_F(MachineCode, NegativeZoneStartsTheEnvironmentPartWithTwoDashes) {
  fake.local_hour = 19;
  // The first dash opens the part, the second is the minus sign and J stands for 5: hour 19 gives
  // -5, which is 19 - 24.
  EXPECT_EQ(PressMachineCode(fake).environment_part.substr(0, 3), L"--J");
}

TEST_F(MachineCode, DefaultsWhenEveryProbeFails) {
  fake.local_hour = std::nullopt;
  // The version is always a pair, so this probe falls back through a pair without a code of its
  // own, which gives "XX".
  fake.windows_version = OsVersionPair{6, 4};
  fake.language_id = std::nullopt;
  fake.host_address = Answer<CString>::None("the network stack did not start");
  fake.SetDriveUnreadable();
  fake.processor = Answer<ProcessorIdentification>::None("the processor has no CPUID instruction");
  const CString code = PressMachineCode(fake).machine_code;
  // "+08" "XX" "0x804" "0.0.0.0"
  EXPECT_EQ(code, L"0000000000000000" L"417" L"-+UQKXXKUxQUHKUKUKUKU");
}

TEST_F(MachineCode, EnvironmentPartNeverHoldsADigitOrAPeriod) {
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> hour(0, 23);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> version(0, 11);
  for (int i = 0; i < 500; ++i) {
    fake.local_hour = (i % 10 == 0) ? std::nullopt : std::optional<int>(hour(random));
    fake.windows_version = OsVersionPair{static_cast<std::uint32_t>(version(random)),
                                         static_cast<std::uint32_t>(version(random) % 4)};
    // Two drawn bytes form the identifier, so any 16-bit value can come up, 0 included.
    fake.language_id = (i % 7 == 0) ? std::nullopt
                                    : std::optional<std::uint16_t>(static_cast<std::uint16_t>(byte(random) << 8 | byte(random)));
    const CString address = std::to_wstring(byte(random)) + L"." + std::to_wstring(byte(random)) + L"." +
                            std::to_wstring(byte(random)) + L"." + std::to_wstring(byte(random));
    fake.host_address = i % 11 != 0 ? Answer<CString>::Of(address) : Answer<CString>::None("no network");
    const CString part = ProbeEnvironment(fake).environment_part;
    ASSERT_EQ(part.front(), L'-');
    for (const wchar_t c : part) {
      ASSERT_FALSE((c >= L'0' && c <= L'9') || c == L'.') << ToUtf8(part);
    }
  }
}

TEST_F(MachineCode, TwoPressesOnAnUnchangedMachineGiveTheSameText) {
  const CString first = PressMachineCode(fake).machine_code;
  const CString second = PressMachineCode(fake).machine_code;
  EXPECT_EQ(first, second);
  // Two presses mean two reads and two lookups: nothing is kept from the first, so the equal texts
  // come from asking again.
  EXPECT_EQ(fake.drive_reads, 2);
  EXPECT_EQ(fake.address_lookups, 2);
}

TEST_F(MachineCode, EnvironmentPartAloneTouchesNoHardware) {
  EXPECT_EQ(ProbeEnvironment(fake).environment_part, L"-QKWUKQUHKGSRKGMQKGKRU");
  // The environment part can be had without a drive read, which may need rights that the caller
  // lacks.
  EXPECT_EQ(fake.drive_reads, 0);
}

}  // namespace
}  // namespace wren
