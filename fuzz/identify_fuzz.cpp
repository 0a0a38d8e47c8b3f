// Any identify block from a drive: the serial field is fixed exactly as a plain model says, the serial text is
// that field up to its first zero byte, every opened device is closed, and nothing reads or writes outside.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "identity/globals.h"
#include "identity/probes/identify_string.h"
#include "identity/probes/physical_drive.h"
#include "tests/support/fake_platform.h"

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
  wren::testing::FakePlatform fake;
  std::fill(fake.identify_block.begin(), fake.identify_block.end(), 0);
  std::copy_n(data, std::min(size, fake.identify_block.size()), fake.identify_block.begin());
  const wren::ScopedPlatform installed(fake);
  wren::g_strDiskSerial.clear();
  std::array<std::uint8_t, wren::kIdentifyBlockSize> kInfo{};
  Require(wren::ReadPhysicalDriveInfo(0, kInfo));
  const auto serial_field = FixedByModel(std::vector<std::uint8_t>(fake.identify_block.begin() + 20,
                                                                   fake.identify_block.begin() + 40));
  wren::CString expected;
  for (std::size_t i = 0; i < serial_field.size() && serial_field[i] != 0; ++i) {
    expected.push_back(static_cast<wchar_t>(serial_field[i]));
  }
  Require(wren::g_strDiskSerial == expected);
  Require(std::equal(serial_field.begin(), serial_field.end(), kInfo.begin() + 20));
  Require(fake.opens == fake.closes && fake.LiveAllocations() == 0);
  return 0;
}
