// GoogleTest's own hook for platform details, found before the one Debian ships. The Windows toolchain's win32
// thread model has no std::mutex or std::condition_variable, which GoogleTest's Notification is made of; this one
// waits on an atomic flag instead. GoogleTest uses it only in tests of its own threading, which no test here runs.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true, std::memory_order_release); }
  void WaitForNotification() {
    while (!notified_.load(std::memory_order_acquire)) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
