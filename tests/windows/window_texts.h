#pragma once

// Reading windows from a test, in this process or another one.
#include <windows.h>

#include <string>
#include <vector>

namespace wren::testing {

// A window's text, also of another process's controls; empty when it does not answer.
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
// The texts of all of a window's child windows, in creation order.
std::vector<std::wstring> ChildTexts(HWND parent);

}  // namespace wren::testing
