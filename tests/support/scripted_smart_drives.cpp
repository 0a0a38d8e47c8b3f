/*
 * Plays the disk driver from a script while keeping the books on handles and memory blocks. A
 * request or close on a handle that is not open, or a release of an unknown block, throws, so
 * misuse stops the test at the faulty call. The counters and copies let a test compare opens with
 * closes and see what was sent.
 */
#include "tests/support/scripted_smart_drives.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "identity/probes/drive/windows_smart_records.h"

namespace wren::testing {

ScriptedSmartDrives::ScriptedSmartDrives() { SetDriveSerial("WD-WCC4N7123456"); }

void ScriptedSmartDrives::SetDriveSerial(const std::string& serial) {
  std::array<std::uint8_t, 20> field{};
  field.fill(' ');
  std::copy_n(serial.begin(), std::min<std::size_t>(serial.size(), field.size()), field.begin());
  for (std::size_t i = 0; i < field.size(); i += 2) {
    // Swapping within each pair stores "WD-W" as "DWW-". A 15-character serial ends in a pair of
    // its last character and a space, and the space then comes first.
    std::swap(field[i], field[i + 1]);
  }
  SetRawSerialField(field);
}

void ScriptedSmartDrives::SetRawSerialField(const std::array<std::uint8_t, 20>& field) {
  std::copy(field.begin(), field.end(), identify_block.begin() + 20);
}

OpenedDevice ScriptedSmartDrives::OpenDevice(const CString& path) {
  opened_paths.push_back(path);
  if (!drive_opens) {
    return {kInvalidDeviceHandle, "permission denied"};
  }
  ++opens;
  // Handle numbers only go up from 40 and are not reused, so a handle kept after its close is
  // still recognised as closed.
  open_handles_.push_back(next_handle_);
  return {next_handle_++, {}};
}

bool ScriptedSmartDrives::SendSmartRequest(DeviceHandle device,
                                           std::span<const std::uint8_t, kSmartRequestSize> request,
                                           std::span<std::uint8_t, kSmartReplySize> reply) {
  if (std::find(open_handles_.begin(), open_handles_.end(), device) == open_handles_.end()) {
    throw std::logic_error("request sent to a device that is not open");
  }
  ++requests;
  std::copy(request.begin(), request.end(), last_request.begin());
  // Must come before the block is copied in, or the record would show the drive's data instead of
  // what the caller passed.
  std::copy(reply.begin(), reply.end(), reply_as_received.begin());
  // A drive writes its block whether or not the driver then reports success.
  std::copy(identify_block.begin(), identify_block.end(), reply.begin() + smart_reply::kData);
  return request_done;
}

void ScriptedSmartDrives::CloseDevice(DeviceHandle device) {
  const auto it = std::find(open_handles_.begin(), open_handles_.end(), device);
  if (it == open_handles_.end()) {
    throw std::logic_error("closing a device that is not open");
  }
  open_handles_.erase(it);
  ++closes;
}

void* ScriptedSmartDrives::AllocateZeroed(std::size_t size) {
  // Counted before the comparison, so the first allocation is number 1 and a setting of 0 matches
  // none.
  ++allocations;
  if (allocations == failing_allocation) {
    return nullptr;
  }
  void* block = std::calloc(1, size);
  live_blocks_[block] = size;
  return block;
}

void ScriptedSmartDrives::Release(void* block) {
  const auto it = live_blocks_.find(block);
  if (it == live_blocks_.end()) {
    throw std::logic_error("releasing a block that was not allocated");
  }
  // The size is saved before the erase, which invalidates the iterator.
  released_sizes.push_back(it->second);
  live_blocks_.erase(it);
  std::free(block);
}

CString ScriptedSmartDrives::WidenAnsi(std::string_view bytes) { return FromAscii(bytes); }

}  // namespace wren::testing
