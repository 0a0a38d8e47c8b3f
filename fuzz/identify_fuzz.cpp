// Any identify block from a drive: the serial field is fixed exactly as a plain model says, the serial text is
// that field up to its first zero byte, every opened device is closed, and nothing reads or writes outside.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "identity/probes/drive/identify_block.h"
#include "identity/probes/drive/windows_physical_drive.h"
#include "tests/support/scripted_smart_drives.h"

namespace {

// The fix in plain steps: swap each byte pair, drop leading then trailing spaces, move to the start, pad zeros.
std::vector<std::uint8_t> FixedByModel(std::vector<std::uint8_t> field) {
  for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
    std::swap(field[i], field[i + 1]);
  }
  std::vector<std::uint8_t> kept(field.begin(), field.end());
  while (!kept.empty() && kept.front() == ' ') {
    kept.erase(kept.begin());
  }
  while (!kept.empty() && kept.back() == ' ') {
    kept.pop_back();
  }
  kept.resize(field.size(), 0);
  return kept;
}

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A field of any length up to the work area, and past it.
  std::vector<std::uint8_t> field(data, data + std::min<std::size_t>(size, 300));
  std::vector<std::uint8_t> fixed = field;
  wren::FixIdentifyString(fixed);
  Require(field.size() > wren::kIdentifyWorkAreaSize ? fixed == field : fixed == FixedByModel(field));

  // The same bytes as a whole identify block of drive 0.
  wren::testing::ScriptedSmartDrives fake;
  std::fill(fake.identify_block.begin(), fake.identify_block.end(), 0);
  std::copy_n(data, std::min(size, fake.identify_block.size()), fake.identify_block.begin());
  std::array<std::uint8_t, wren::kIdentifyBlockSize> identify_block{};
  const wren::DriveSerial drive = wren::ReadPhysicalDriveInfo(fake, 0, identify_block);
  Require(drive.serial.has_value());
  const auto serial_field = FixedByModel(std::vector<std::uint8_t>(fake.identify_block.begin() + 20,
                                                                   fake.identify_block.begin() + 40));
  std::string expected;
  for (std::size_t i = 0; i < serial_field.size() && serial_field[i] != 0; ++i) {
    expected.push_back(static_cast<char>(serial_field[i]));
  }
  Require(*drive.serial == wren::FromAscii(expected));
  Require(std::equal(serial_field.begin(), serial_field.end(), identify_block.begin() + 20));
  Require(fake.opens == fake.closes && fake.LiveAllocations() == 0);
  return 0;
}
