#include "tests/support/fake_platform.h"

#include <array>

#include "identity/probes/drive/windows_physical_drive.h"
#include "tests/support/scripted_smart_drives.h"

namespace wren::testing {
namespace {

DriveSerial ReadBySmart(ScriptedSmartDrives& drives) {
  std::array<std::uint8_t, kIdentifyBlockSize> identify_block{};
  return ReadPhysicalDriveInfo(drives, 0, identify_block);
}

}  // namespace

FakePlatform::FakePlatform() { SetDriveSerial("WD-WCC4N7123456"); }

void FakePlatform::SetDriveSerial(const std::string& serial) {
  ScriptedSmartDrives drives;
  drives.SetDriveSerial(serial);
  drive = ReadBySmart(drives);
}

void FakePlatform::SetDriveUnreadable() {
  ScriptedSmartDrives drives;
  drives.drive_opens = false;
  drive = ReadBySmart(drives);
}

std::optional<int> FakePlatform::LocalHourAtTimeZero() { return local_hour; }

std::optional<OsVersionPair> FakePlatform::WindowsVersion() { return windows_version; }

Answer<std::uint16_t> FakePlatform::SystemDefaultLanguage() { return {language_id, language_id ? "" : language_why}; }

Answer<CString> FakePlatform::HostIpv4Address() {
  ++address_lookups;
  return host_address;
}

DriveSerial FakePlatform::ReadDriveZeroSerial() {
  ++drive_reads;
  return drive;
}

Answer<ProcessorIdentification> FakePlatform::IdentifyProcessor() { return processor; }

}  // namespace wren::testing
