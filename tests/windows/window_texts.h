#pragma once

// Reading windows from a test, in this process or another one.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace wren::testing {

// A window's text, also of another process's controls. Another process answers when its thread gets to the
// message, which under emulation and load may take long: the read waits for the answer up to a generous,
// scaled limit, and a window that gave none by then gives nothing, never an empty text.
std::optional<std::wstring> TextOf(HWND window);
std::wstring ClassOf(HWND window);
// The texts of all of a window's child windows, in creation order; nothing when one of them did not answer.
std::optional<std::vector<std::wstring>> ChildTexts(HWND parent);

}  // namespace wren::testing
