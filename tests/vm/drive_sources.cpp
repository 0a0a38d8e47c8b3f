// Prints, as one JSON object, drive 0 of the machine it runs on and its serial by each way Wren knows: what the
// kernel publishes, and the drive's own ATA identify data through SG_IO. The drive tests in a virtual machine use
// it to show that a SATA disk gives the same serial text both ways.
#include <iostream>
#include <nlohmann/json.hpp>

#include "identity/probes/drive/physical_drive_linux.h"
#include "identity/probes/drive/linux_system_disk.h"

namespace {

nlohmann::json Described(const wren::DriveSerial& drive) {
  return {{"serial", drive.serial ? nlohmann::json(wren::ToUtf8(*drive.serial)) : nlohmann::json(nullptr)},
          {"source", drive.source},
          {"why", drive.why}};
}

}  // namespace

int Report() {
  const std::optional<wren::LinuxDisk> disk = wren::FindSystemDriveZero();
  if (!disk) {
    std::cout << nlohmann::json{{"disk", nullptr}}.dump() << '\n';
    return 1;
  }
  const nlohmann::json report{
      {"disk", "/dev/" + disk->name},
      {"published", Described(wren::ReadDiskSerial("/sys", *disk))},
      {"ata_identify", Described(wren::ReadAtaIdentifySerial("/dev/" + disk->name))},
  };
  std::cout << report.dump() << '\n';
  return 0;
}

int main() {
  try {
    return Report();
  } catch (const std::exception& error) {
    std::cerr << "wren_drive_sources: " << error.what() << '\n';
    return 2;
  }
}
