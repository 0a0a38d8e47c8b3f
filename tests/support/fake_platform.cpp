#include "tests/support/fake_platform.h"

namespace wren::testing {

namespace {
constexpr const char* kDriveZero = "\\\\.\\PhysicalDrive0";
}  // namespace

FakePlatform::FakePlatform() { SetDriveSerial("WD-WCC4N7123456"); }

void FakePlatform::SetDriveSerial(const std::string& serial) {
  drive = DriveSerial{FromAscii(serial), kDriveZero, "smart", ""};
}

void FakePlatform::SetDriveUnreadable() { drive = DriveSerial{std::nullopt, kDriveZero, "smart", "permission denied"}; }

// The scripted reason is passed on only when the value is missing; an answer with a value carries
// an empty reason.
Answer<int> FakePlatform::LocalHourAtTimeZero() { return {local_hour, local_hour ? "" : local_hour_why}; }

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

std::optional<CpuidRegisters> FakePlatform::HypervisorLeaf() { return hypervisor_leaf; }

std::optional<std::string> FakePlatform::HostFactText(HostFact fact) {
  // A fact absent from the map reads as nothing, while one stored as an empty text is still
  // present.
  const auto found = host_facts.find(fact);
  return found == host_facts.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::vector<IgnoredSessionSetting> FakePlatform::IgnoredSessionSettings() { return ignored_session_settings; }

std::vector<std::string> FakePlatform::SystemSettingNotes() { return system_setting_notes; }

SessionReading FakePlatform::LegacySessionReading() {
  return legacy_session.value_or(SessionReading{LocalHourAtTimeZero(), SystemDefaultLanguage(), "", ""});
}

}  // namespace wren::testing
