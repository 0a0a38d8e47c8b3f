// Codes computed, decoded and compared from several threads at once: each call must give what it gives alone.
// The test command runs this under ThreadSanitizer (scripts/tsan), where any data race fails it.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "wren.h"

int main() {
  std::size_t size = 256;
  std::string alone(size, '\0');
  if (wren_machine_code(alone.data(), &size) != WREN_OK) {
    std::fprintf(stderr, "no machine code\n");
    return 1;
  }
  alone.resize(size - 1);

  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        char code[256];
        std::size_t length = sizeof code;
        if (wren_machine_code(code, &length) != WREN_OK || alone != code) {
          ++wrong;
        }
        wren_report* report = nullptr;
        if (wren_report_machine(&report) != WREN_OK || alone != wren_report_code(report)) {
          ++wrong;
        }
        wren_report_free(report);
        report = nullptr;
        if (wren_decode(alone.c_str(), &report, nullptr) != WREN_OK || alone != wren_report_code(report)) {
          ++wrong;
        }
        wren_report_free(report);
        int matches = 0;
        if (wren_match(alone.c_str(), code, 0, &matches, nullptr, nullptr) != WREN_OK || matches != 1) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::printf("%d threads x %d rounds: %d wrong answers\n", kThreads, kRounds, wrong.load());
  return wrong.load() == 0 ? 0 : 1;
}
