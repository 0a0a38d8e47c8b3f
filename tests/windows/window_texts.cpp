#include "tests/windows/window_texts.h"

#include "tests/windows/test_timing.h"

namespace wren::testing {
namespace {

struct Collected {
  std::vector<std::wstring> texts;
  bool all_answered = true;
};

BOOL CALLBACK CollectText(HWND child, LPARAM data) {
  auto* collected = reinterpret_cast<Collected*>(data);
  const std::optional<std::wstring> text = TextOf(child);
  collected->all_answered = collected->all_answered && text.has_value();
  collected->texts.push_back(text.value_or(L""));
  return TRUE;
}

}  // namespace

std::optional<std::wstring> TextOf(HWND window) {
  wchar_t text[512] = {};
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == GetCurrentProcessId()) {
    GetWindowTextW(window, text, 512);
    return std::wstring(text);
  }
  // GetWindowText reads only captions across processes; an edit box's text needs the message. No
  // SMTO_ABORTIFHUNG: a thread that is merely slow (under emulation, on a busy machine) counts as hung to the
  // system after a few seconds, and the call would come back at once without its text.
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, Scaled(60000),
                          &copied) == 0) {
    return std::nullopt;
  }
  return std::wstring(text);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::optional<std::vector<std::wstring>> ChildTexts(HWND parent) {
  Collected collected;
  EnumChildWindows(parent, &CollectText, reinterpret_cast<LPARAM>(&collected));
  if (!collected.all_answered) {
    return std::nullopt;
  }
  return collected.texts;
}

}  // namespace wren::testing
