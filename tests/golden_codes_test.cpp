/*
 * Runs every well-formed row of an embedded table of known machine codes in both directions.
 * Script turns a row's columns into the answers of a FakePlatform, PressMachineCode composes a
 * code from them, and that code must equal the last column. The second test decodes the last
 * column and compares the pieces with those of the press, not with the columns, because a column
 * such as "none" stands for a default text.
 */
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "golden_codes.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/probes/drive/windows_physical_drive.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scripted_smart_drives.h"

namespace wren {
namespace {

using testing::FakePlatform;
using testing::ScriptedSmartDrives;

// One row as raw text, which Script interprets later. The fields follow the column order, and
// LoadRows fills them by position, so neither order can change alone.
struct GoldenRow {
  std::string name;
  std::string processor;
  std::string serial;
  std::string local_hour;
  std::string os;
  std::string language;
  std::string address;
  std::string machine_code;
};

// Empty fields are kept, so later columns do not shift: "a", two tabs and "b" give "a", "" and
// "b". A line without a tab gives one field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::vector<GoldenRow> LoadRows() {
  std::vector<GoldenRow> rows;
  std::istringstream table(kGoldenCodesTable);
  std::string line;
  while (std::getline(table, line)) {
    // std::getline removes just the line feed. With CRLF line ends the carriage return would stay
    // on the last column, and no machine code would compare equal.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::vector<std::string> f = SplitTabs(line);
    // ADD_FAILURE fails the test but lets loading go on with the next row. A fatal assertion would
    // not compile here, since it needs a function that returns void.
    if (f.size() != 8) {
      ADD_FAILURE() << "golden row without 8 columns: " << line;
      continue;
    }
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
  }
  return rows;
}

// std::stoul throws when the text does not start with a hex number, so a malformed column ends the
// test instead of passing as 0.
std::uint32_t Hex(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

// Drive 0 as the Windows disk driver's SMART exchange reads it: the golden table holds the drive's own serial
// field, so the SMART steps are part of what each row checks.
DriveSerial ReadThroughSmart(ScriptedSmartDrives& drives) {
  std::array<std::uint8_t, kIdentifyBlockSize> identify_block{};
  return ReadPhysicalDriveInfo(drives, 0, identify_block);
}

void Script(FakePlatform& fake, const GoldenRow& row) {
  // "none" has no colon and gives npos here, which does no harm because its branch does not use
  // the position.
  const std::size_t colon = row.processor.find(':');
  if (row.processor == "none") {
    fake.processor = Answer<ProcessorIdentification>::None("the processor gives no identification");
  } else if (row.processor.substr(0, colon) == "midr") {
    const std::uint64_t midr = std::stoull(row.processor.substr(colon + 1), nullptr, 16);
    fake.processor = Answer<ProcessorIdentification>::Of(ArmMainId{midr});
  } else {
    // The column has EDX before EAX, as the signature does, but the struct starts with EAX.
    // "BFEBFBFF:000306C3" therefore becomes {0x000306C3, 0, 0, 0xBFEBFBFF}.
    fake.processor = Answer<ProcessorIdentification>::Of(
        CpuidRegisters{Hex(row.processor.substr(colon + 1)), 0, 0, Hex(row.processor.substr(0, colon))});
  }
  ScriptedSmartDrives drives;
  if (row.serial == "unreadable") {
    drives.drive_opens = false;
  } else {
    // The serial stands between two delimiter characters, which are cut off here, so spaces at its
    // ends survive in the table. With fewer than two characters, size() - 2 would wrap round.
    ASSERT_GE(row.serial.size(), 2u);
    drives.SetDriveSerial(row.serial.substr(1, row.serial.size() - 2));
  }
  fake.drive = ReadThroughSmart(drives);
  fake.local_hour = row.local_hour == "none" ? std::nullopt : std::optional<int>(std::stoi(row.local_hour));
  // Unlike the hour and the language, this column has no "none" form: "6.1" gives {6, 1}.
  const std::size_t dot = row.os.find('.');
  fake.windows_version = OsVersionPair{static_cast<std::uint32_t>(std::stoul(row.os.substr(0, dot))),
                                       static_cast<std::uint32_t>(std::stoul(row.os.substr(dot + 1)))};
  fake.language_id = row.language == "none" ? std::nullopt
                                            : std::optional<std::uint16_t>(static_cast<std::uint16_t>(Hex(row.language)));
  // Both words mean a failed lookup and differ in the reason, which neither test compares.
  if (row.address == "nostart") {
    fake.host_address = Answer<CString>::None("the network stack did not start");
  } else if (row.address == "none") {
    fake.host_address = Answer<CString>::None("the host name does not resolve");
  } else {
    fake.host_address = Answer<CString>::Of(FromAscii(row.address));
  }
}

TEST(GoldenCodes, EveryRowComposesExactlyItsMachineCode) {
  const std::vector<GoldenRow> rows = LoadRows();
  // Without rows the loop below would pass without having checked anything.
  ASSERT_FALSE(rows.empty());
  for (const GoldenRow& row : rows) {
    FakePlatform fake;
    Script(fake, row);
    EXPECT_EQ(ToUtf8(PressMachineCode(fake).machine_code), row.machine_code) << row.name;
  }
}

TEST(GoldenCodes, EveryCodeDecodesBackToItsProbeTexts) {
  for (const GoldenRow& row : LoadRows()) {
    FakePlatform fake;
    Script(fake, row);
    const MachineCodePress press = PressMachineCode(fake);
    const DecodeResult result = DecodeMachineCode(FromAscii(row.machine_code));
    // Has to come before std::get, which throws if the result holds a DecodeError.
    ASSERT_TRUE(std::holds_alternative<DecodedMachineCode>(result)) << row.name;
    const auto& decoded = std::get<DecodedMachineCode>(result);
    EXPECT_EQ(decoded.hardware_part, press.hardware_part) << row.name;
    EXPECT_EQ(decoded.time_zone, press.time_zone.text) << row.name;
    EXPECT_EQ(decoded.os_code, press.os_code.text) << row.name;
    EXPECT_EQ(decoded.language, press.language.text) << row.name;
    EXPECT_EQ(decoded.ip_address, press.ip_address.text) << row.name;
  }
}

}  // namespace
}  // namespace wren
