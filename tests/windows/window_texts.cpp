#include "tests/windows/window_texts.h"

namespace wren::testing {
namespace {

BOOL CALLBACK CollectText(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(TextOf(child));
  return TRUE;
}

}  // namespace

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == GetCurrentProcessId()) {
    GetWindowTextW(window, text, 512);
  } else {
    // GetWindowText reads only captions across processes; an edit box's text needs the message.
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  }
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::vector<std::wstring> ChildTexts(HWND parent) {
  std::vector<std::wstring> texts;
  EnumChildWindows(parent, &CollectText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

}  // namespace wren::testing
