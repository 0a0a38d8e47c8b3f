#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "identity/probes/ip_address.h"
#include "identity/probes/smart_records.h"

namespace wren::testing {

FakePlatform::FakePlatform() { SetDriveSerial("WD-WCC4N7123456"); }

void FakePlatform::SetDriveSerial(const std::string& serial) {
  std::array<std::uint8_t, 20> field{};
  field.fill(' ');
  std::copy_n(serial.begin(), std::min<std::size_t>(serial.size(), field.size()), field.begin());
  for (std::size_t i = 0; i < field.size(); i += 2) {
    std::swap(field[i], field[i + 1]);
  }
  SetRawSerialField(field);
}

void FakePlatform::SetRawSerialField(const std::array<std::uint8_t, 20>& field) {
  std::copy(field.begin(), field.end(), identify_block.begin() + 20);
}

// Byte by byte, as on Linux: the scripted values then mean the same on every build.
CString FakePlatform::WidenAnsi(std::string_view bytes) { return FromAscii(bytes); }

std::optional<int> FakePlatform::LocalHourAtTimeZero() { return local_hour; }

OsVersionPair FakePlatform::OsVersion() { return os_version; }

Answer<std::uint16_t> FakePlatform::SystemDefaultLanguage() { return {language_id, language_id ? "" : language_why}; }

bool FakePlatform::SocketsStartup() {
  ++startups;
  return sockets_start;
}

bool FakePlatform::HostName(std::span<char, kHostNameBufferSize> name) {
  if (!host_name) {
    return false;
  }
  std::fill(name.begin(), name.end(), 'X');  // what was there before the call must not matter
  const std::size_t length = std::min(host_name->size(), name.size());
  std::copy_n(host_name->begin(), length, name.begin());
  if (length < name.size()) {
    name[length] = '\0';
  }
  return true;
}

Answer<std::vector<Ipv4Address>> FakePlatform::ResolveHostAddresses(const char* name) {
  if (log_calls) {
    resolved_names.emplace_back(name);
  }
  return {host_addresses, host_addresses ? "" : resolver_why};
}

std::optional<std::string> FakePlatform::AddressText(const Ipv4Address& address) {
  if (address_text_fails) {
    return std::nullopt;
  }
  return FormatDottedQuad(address);
}

void FakePlatform::SocketsCleanup() { ++cleanups; }

DriveSerial FakePlatform::ReadDriveZeroSerial() {
  if (drive_answer) {
    return *drive_answer;
  }
  std::array<std::uint8_t, kIdentifyBlockSize> identify_block_copy{};
  return ReadPhysicalDriveInfo(*this, 0, identify_block_copy);
}

OpenedDevice FakePlatform::OpenDevice(const CString& path) {
  if (log_calls) {
    opened_paths.push_back(path);
  }
  if (!drive_opens) {
    return {kInvalidDeviceHandle, "permission denied"};
  }
  ++opens;
  open_handles_.push_back(next_handle_);
  return {next_handle_++, {}};
}

bool FakePlatform::SendSmartRequest(DeviceHandle device, std::span<const std::uint8_t, kSmartRequestSize> request,
                                    std::span<std::uint8_t, kSmartReplySize> reply) {
  if (std::find(open_handles_.begin(), open_handles_.end(), device) == open_handles_.end()) {
    throw std::logic_error("request sent to a device that is not open");
  }
  ++requests;
  std::copy(request.begin(), request.end(), last_request.begin());
  std::copy(reply.begin(), reply.end(), reply_as_received.begin());
  // A drive writes its block whether or not the driver then reports success.
  std::copy(identify_block.begin(), identify_block.end(), reply.begin() + smart_reply::kData);
  return request_done;
}

void FakePlatform::CloseDevice(DeviceHandle device) {
  const auto it = std::find(open_handles_.begin(), open_handles_.end(), device);
  if (it == open_handles_.end()) {
    throw std::logic_error("closing a device that is not open");
  }
  open_handles_.erase(it);
  ++closes;
}

void* FakePlatform::AllocateZeroed(std::size_t size) {
  ++allocations;
  if (allocations == failing_allocation) {
    return nullptr;
  }
  void* block = std::calloc(1, size);
  live_blocks_[block] = size;
  return block;
}

void FakePlatform::Release(void* block) {
  const auto it = live_blocks_.find(block);
  if (it == live_blocks_.end()) {
    throw std::logic_error("releasing a block that was not allocated");
  }
  if (log_calls) {
    released_sizes.push_back(it->second);
  }
  live_blocks_.erase(it);
  std::free(block);
}

std::optional<CpuidRegisters> FakePlatform::Cpuid(std::uint32_t leaf) {
  if (leaf != 1) {
    throw std::logic_error("only leaf 1 is scripted");
  }
  return cpuid_leaf1;
}

}  // namespace wren::testing
