#pragma once

#include <windows.h>

#include <cstdlib>

namespace wren::testing {

// How long the Windows tests wait for a window or a process: the usual time, multiplied by WREN_TEST_TIME_SCALE
// (a whole number, 1 when unset). Under software emulation in a virtual machine everything runs several times
// slower.
inline DWORD Scaled(DWORD milliseconds) {
  static const DWORD scale = [] {
    const char* text = std::getenv("WREN_TEST_TIME_SCALE");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
    return value > 0 ? static_cast<DWORD>(value) : DWORD{1};
  }();
  return milliseconds * scale;
}

}  // namespace wren::testing
