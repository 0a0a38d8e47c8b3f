#pragma once

#include <map>
#include <optional>
#include <string>

#include "identity/probes/platform.h"

namespace wren::testing {

// A platform that answers from a script and counts what the probes asked of it. The defaults describe a plain,
// readable machine.
class FakePlatform final : public Platform {
 public:
  FakePlatform();

  // --- The script: what the machine looks like.
  std::optional<int> local_hour = 8;
  std::string local_hour_why;  // the platform's reason when local_hour is empty
  std::optional<OsVersionPair> windows_version = OsVersionPair{10, 0};
  std::optional<std::uint16_t> language_id = 0x0804;
  std::string language_why;  // the platform's reason when language_id is empty
  Answer<CString> host_address = Answer<CString>::Of(L"192.168.1.20");
  DriveSerial drive;
  Answer<ProcessorIdentification> processor =
      Answer<ProcessorIdentification>::Of(CpuidRegisters{0x000306C3, 0, 0x7FFAFBFF, 0xBFEBFBFF});

  std::optional<CpuidRegisters> hypervisor_leaf;  // CPUID leaf 0x40000000
  std::map<HostFact, std::string> host_facts;    // the facts present, by their text
  std::vector<IgnoredSessionSetting> ignored_session_settings;
  std::vector<std::string> system_setting_notes;
  std::optional<SessionReading> legacy_session;  // none: the 1.x rule gives the system's language and zone

  // Drive 0 (\\.\PhysicalDrive0, read by SMART) answers with the serial text `serial`, each byte the character of
  // the same value: the fact itself, after the identify field's rules, so that these tests do not depend on the
  // SMART steps (their own tests and the golden table check those).
  void SetDriveSerial(const std::string& serial);
  // Drive 0 cannot be opened, as for a user without the rights to read it.
  void SetDriveUnreadable();

  // --- What was asked.
  int drive_reads = 0;
  int address_lookups = 0;

  // --- Platform
  Answer<int> LocalHourAtTimeZero() override;
  std::optional<OsVersionPair> WindowsVersion() override;
  Answer<std::uint16_t> SystemDefaultLanguage() override;
  Answer<CString> HostIpv4Address() override;
  DriveSerial ReadDriveZeroSerial() override;
  Answer<ProcessorIdentification> IdentifyProcessor() override;
  std::optional<CpuidRegisters> HypervisorLeaf() override;
  std::optional<std::string> HostFactText(HostFact fact) override;
  std::vector<IgnoredSessionSetting> IgnoredSessionSettings() override;
  std::vector<std::string> SystemSettingNotes() override;
  SessionReading LegacySessionReading() override;
};

}  // namespace wren::testing
