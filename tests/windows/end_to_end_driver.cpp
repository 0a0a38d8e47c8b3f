// Drives Wren.exe as a user would, from another process: finds its dialog, checks the controls, presses the
// button and compares the shown code with the one the identity library composes here from the same Windows
// queries, opens and closes the About box, clicks the hidden button, and ends the program. Each further PROGRAM
// (wren-code.exe, a vendor's program over wren.dll) runs after the press and must print the code shown as its
// first line.
// Usage: wren_e2e_driver PATH\TO\Wren.exe [PROGRAM...]     Exit status: 0 when every check passed.
//        wren_e2e_driver --pose PATH\TO\Wren.exe
//   poses Wren.exe for pictures: after a press it prints "main X Y W H" (the dialog's rectangle on screen) and
//   waits for a line on standard input; then "about X Y W H" with the About box open, waits again, and ends it.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/resource.h"
#include "identity/machine_code.h"
#include "identity/text.h"
#include "tests/windows/test_timing.h"
#include "tests/windows/window_texts.h"

namespace {

using wren::testing::ChildTexts;
using wren::testing::ClassOf;
using wren::testing::TextOf;

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const std::string& what) {
  (ok ? g_passed : g_failed) += 1;
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
}

DWORD g_wren_process_id = 0;

struct DialogSearch {
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK MatchWrenDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  wchar_t caption[128] = {};
  GetWindowTextW(window, caption, 128);
  if (process_id == g_wren_process_id && IsWindowVisible(window) && std::wstring(caption) == search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits up to `milliseconds` for a visible top-level window of Wren.exe with this caption; other programs on the
// same desktop may show windows of the same name.
HWND WaitForDialog(const wchar_t* caption, DWORD milliseconds) {
  for (DWORD waited = 0; waited < milliseconds; waited += 50) {
    DialogSearch search{caption, nullptr};
    EnumWindows(&MatchWrenDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      return search.found;
    }
    Sleep(50);
  }
  return nullptr;
}

bool WaitUntilGone(HWND window, DWORD milliseconds) {
  for (DWORD waited = 0; waited < milliseconds; waited += 50) {
    if (!IsWindow(window)) {
      return true;
    }
    Sleep(50);
  }
  return false;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
  for (const std::wstring& t : texts) {
    if (t == text) {
      return true;
    }
  }
  return false;
}

void CheckAboutBox(HWND dialog, WPARAM command) {
  char hex[16] = {};
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned int>(command));
  const std::string name = std::string("About box from system command ") + hex;
  PostMessageW(dialog, WM_SYSCOMMAND, command, 0);
  const HWND about = WaitForDialog(L"\u5173\u4E8E Wren", wren::testing::Scaled(10000));
  Check(about != nullptr, name + " opens");
  if (about == nullptr) {
    return;
  }
  Check(GetWindow(about, GW_OWNER) == dialog, name + " is owned by the main dialog");
  Check(!IsWindowEnabled(dialog), name + ": the main dialog is disabled meanwhile");
  const std::optional<std::vector<std::wstring>> texts = ChildTexts(about);
  Check(texts.has_value(), name + ": its controls answer with their texts (no time-out)");
  Check(texts && Contains(*texts, L"Wren\uFF0C1.0 \u7248"), name + " shows \"Wren，1.0 版\"");
  Check(texts && Contains(*texts, L"\u786E\u5B9A"), name + " has the button \"确定\"");
  PostMessageW(about, WM_COMMAND, IDOK, 0);
  Check(WaitUntilGone(about, wren::testing::Scaled(10000)), name + " closes with its button");
  Check(IsWindowEnabled(dialog), name + ": the main dialog is enabled again");
}

std::wstring WindowsPath(const char* argument) {
  std::wstring path = wren::FromAscii(argument);
  if (!path.empty() && path[0] == L'/') {  // a Unix path handed through Wine
    for (wchar_t& c : path) {
      c = c == L'/' ? L'\\' : c;
    }
    path = L"Z:" + path;
  }
  return path;
}

// What `program` prints on its standard output, run with no arguments; its exit status in `status`.
std::string OutputOf(const std::wstring& program, DWORD& status) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  status = 255;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
    return {};
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring command_line = L"\"" + program + L"\"";
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process) != 0;
  CloseHandle(write_end);
  std::string output;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      output.append(buffer, got);
    }
    WaitForSingleObject(process.hProcess, wren::testing::Scaled(30000));
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(read_end);
  return output;
}

void PrintRectAndWait(const char* name, HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  std::printf("%s %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    return;
  }
}

int Pose(HWND dialog) {
  const HWND button = GetDlgItem(dialog, IDC_GET_MACHINE_CODE);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_GET_MACHINE_CODE, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  SetForegroundWindow(dialog);
  Sleep(500);
  PrintRectAndWait("main", dialog);
  PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  const HWND about = WaitForDialog(L"\u5173\u4E8E Wren", wren::testing::Scaled(10000));
  if (about == nullptr) {
    return 1;
  }
  Sleep(500);
  PrintRectAndWait("about", about);
  PostMessageW(about, WM_COMMAND, IDOK, 0);
  WaitUntilGone(about, wren::testing::Scaled(10000));
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pose = argc == 3 && std::string(argv[1]) == "--pose";
  if (argc < 2 || (std::string(argv[1]) == "--pose" && !pose)) {
    std::fprintf(stderr, "usage: wren_e2e_driver PATH\\TO\\Wren.exe [PROGRAM...]\n"
                         "       wren_e2e_driver --pose PATH\\TO\\Wren.exe\n");
    return 2;
  }
  const char* wren_exe = pose ? argv[2] : argv[1];
  std::wstring command_line = L"\"" + WindowsPath(wren_exe) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "wren_e2e_driver: cannot start %s (error %lu)\n", wren_exe, GetLastError());
    return 1;
  }
  g_wren_process_id = process.dwProcessId;

  const HWND dialog = WaitForDialog(L"Velkar", wren::testing::Scaled(30000));
  if (pose) {
    const int posed = dialog != nullptr ? Pose(dialog) : 1;
    if (WaitForSingleObject(process.hProcess, wren::testing::Scaled(15000)) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return posed;
  }
  Check(dialog != nullptr, "the dialog \"Velkar\" appears");
  if (dialog != nullptr) {
    const HWND button = GetDlgItem(dialog, IDC_GET_MACHINE_CODE);
    const HWND edit = GetDlgItem(dialog, IDC_MACHINE_CODE);
    const HWND hidden = GetDlgItem(dialog, IDC_BUILD_ENVIRONMENT);
    // The dialog shows itself before its first paint; under load its controls can take a moment longer.
    for (DWORD waited = 0; waited < wren::testing::Scaled(5000) && !(button != nullptr && IsWindowVisible(button));
         waited += 50) {
      Sleep(50);
    }
    // Each read waits for the control's answer; a control that never answers is a time-out, said as one, and
    // never an empty text that an "is empty" check would take.
    const std::optional<std::wstring> button_text = button != nullptr ? TextOf(button) : std::nullopt;
    const std::optional<std::wstring> edit_text = edit != nullptr ? TextOf(edit) : std::nullopt;
    const std::optional<std::wstring> hidden_text = hidden != nullptr ? TextOf(hidden) : std::nullopt;
    Check(button_text && edit_text && hidden_text, "the controls answer with their texts (no time-out)");
    Check(button != nullptr && ClassOf(button) == L"Button" && button_text == L"Velkar" && IsWindowVisible(button),
          "button 1000 \"Velkar\" is shown");
    Check(edit != nullptr && ClassOf(edit) == L"Edit" && IsWindowVisible(edit) && edit_text == std::wstring(),
          "edit box 1001 is shown, empty");
    Check(hidden != nullptr && hidden_text == L"Button2" && !IsWindowVisible(hidden), "button 1002 is hidden");

    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_GET_MACHINE_CODE, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    const std::optional<std::wstring> answered = TextOf(edit);
    Check(answered.has_value(), "the edit box answers with its text after the press (no time-out)");
    const std::wstring shown = answered.value_or(L"");
    const std::wstring expected = wren::PressMachineCode(wren::NativePlatform()).machine_code;
    std::printf("      shown:    %s\n      composed: %s\n", wren::ToUtf8(shown).c_str(),
                wren::ToUtf8(expected).c_str());
    Check(!shown.empty() && shown == expected, "the pressed code equals the code composed from the same queries");
    for (int program = 2; program < argc; ++program) {
      // Each program prints at least the code. One that wrote nothing at all did not run as it should under the
      // emulator (Wine, or the machine below it): it runs once more, and a second silence is the emulator's fault.
      DWORD status = 0;
      std::string output = OutputOf(WindowsPath(argv[program]), status);
      if (output.empty()) {
        std::printf("      note: %s wrote nothing (exit status %lu); running it once more\n", argv[program], status);
        output = OutputOf(WindowsPath(argv[program]), status);
      }
      if (output.empty()) {
        Check(false, std::string(argv[program]) + " wrote nothing, twice (exit status " + std::to_string(status) +
                         "): a fault of the emulator, not the program's answer");
        continue;
      }
      if (std::string(argv[program]).find("msvc") != std::string::npos) {
        Check(output.find("licence holds; altered: not signed by this key") != std::string::npos,
              std::string(argv[program]) + " checks a licence through wren.dll: it holds, and altered it does not");
      }
      const std::string printed = output.substr(0, output.find_first_of("\r\n"));
      std::printf("      %s: %s (exit status %lu)\n", argv[program], printed.c_str(), status);
      Check(status == 0 && printed == wren::ToUtf8(shown), std::string(argv[program]) + " prints the code shown");
    }

    CheckAboutBox(dialog, 0x0010);
    CheckAboutBox(dialog, 0x001F);

    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BUILD_ENVIRONMENT, BN_CLICKED), reinterpret_cast<LPARAM>(hidden));
    Check(TextOf(edit) == shown, "a click of 1002 leaves the edit box unchanged");  // a time-out differs too

    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  const bool exited = WaitForSingleObject(process.hProcess, wren::testing::Scaled(15000)) == WAIT_OBJECT_0;
  Check(exited, "IDCANCEL ends the dialog and the process exits");
  if (!exited) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
