// The dialogs run modally in this process, as in Wren.exe, against a scripted platform. Checks that need the
// window from inside the modal loop run from a thread timer, which the modal loop dispatches.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/resource.h"
#include "app/win32/wren_app.h"
#include "app/win32/wren_dlg.h"
#include "app/shell/globals.h"
#include "tests/support/fake_platform.h"
#include "tests/windows/test_timing.h"
#include "tests/windows/window_texts.h"

namespace wren::testing {
namespace {

// The press result for the fake platform's default answers: the hardware part, then the
// environment part, which starts at the dash.
constexpr const wchar_t* kFakeMachineCode = L"FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
constexpr const wchar_t* kAboutCaption = L"\u5173\u4E8E Wren";

// Steps waiting to run, oldest first. Each call of Soon adds one step and one timer, and each tick
// takes at most one step.
std::vector<std::function<void()>> g_pending;

void CALLBACK RunPending(HWND, UINT, UINT_PTR id, DWORD) {
  // A Windows timer repeats until it is killed, and one tick must run one step only.
  KillTimer(nullptr, id);
  // The queue can be empty because a finished dialog clears it while a timer is still due.
  if (g_pending.empty()) {
    return;
  }
  // The step leaves the queue before it runs. It may open another modal loop or queue more steps,
  // and a nested tick must find the next step, not this one again.
  std::function<void()> step = std::move(g_pending.front());
  g_pending.erase(g_pending.begin());
  step();
}

// Runs `step` from inside whichever modal loop is running next.
void Soon(std::function<void()> step) {
  g_pending.push_back(std::move(step));
  // Without a window, SetTimer makes a new timer on each call and the message loop calls
  // RunPending directly.
  SetTimer(nullptr, 0, 10, &RunPending);
}

// Carries the wanted caption into the enumeration callback and the match back out of it.
struct WindowSearch {
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  if (IsWindowVisible(window) && TextOf(window) == search->caption) {
    search->found = window;
    // Returning FALSE stops the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

HWND FindThreadWindow(const wchar_t* caption) {
  WindowSearch search{caption, nullptr};
  // Looking only at this thread's windows keeps out a window of another program with the same
  // caption.
  EnumThreadWindows(GetCurrentThreadId(), &MatchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void Click(HWND dialog, int id) {
  // Sends the notification a real button sends its parent. Within one thread SendMessage returns
  // after the handler has run, so a caller can check the effect on its next line.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Set by the first step inside Run and cleared when the modal loop has ended; the watchdog reads
// it to know what to close.
HWND g_watched_dialog = nullptr;

// Ends a dialog that a check failed to end, so that a broken test fails instead of hanging.
void CALLBACK Watchdog(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_watched_dialog != nullptr && IsWindow(g_watched_dialog)) {
    ADD_FAILURE() << "the dialog was still open after " << Scaled(10000) / 1000 << " seconds";
    // The result -2 is neither IDOK nor IDCANCEL, so a test that compares the result of Run fails
    // on that too.
    EndDialog(g_watched_dialog, -2);
  }
}

// Runs `inspect` on the About box from inside its modal loop once it shows, then closes it. The box has no
// WS_VISIBLE: the dialog manager shows it when its loop is first idle, which under load can come after a timer,
// so a look that finds nothing tries again on the next tick.
struct AboutBoxWaiter {
  std::function<void(HWND)> inspect;
  int tries = 0;

  void operator()() const {
    const HWND about = FindThreadWindow(kAboutCaption);
    if (about == nullptr) {
      // With an unscaled limit of 500 and ticks 10 ms apart, the search goes on for about five
      // seconds. Each retry is a fresh copy with the count raised by one.
      if (tries < static_cast<int>(Scaled(500))) {
        Soon(AboutBoxWaiter{inspect, tries + 1});
      }
      return;
    }
    // The checks come first, while the box is still open. Closing it then lets the nested modal
    // loop, and the command that opened it, return.
    inspect(about);
    SendMessageW(about, WM_COMMAND, IDOK, 0);
  }
};

void WhenAboutBoxShows(std::function<void(HWND)> inspect) { Soon(AboutBoxWaiter{std::move(inspect), 0}); }

class WrenDialog : public ::testing::Test {
 protected:
  // Runs the main dialog modally; `inside` runs in its modal loop with the dialog's window and must make it end.
  INT_PTR Run(const std::function<void(HWND)>& inside) {
    CWrenDlg dlg;
    app.m_pMainWnd = &dlg;
    UINT_PTR watchdog = 0;
    bool inside_ran = false;
    Soon([&] {
      inside_ran = true;
      g_watched_dialog = dlg.m_hWnd;
      watchdog = SetTimer(nullptr, 0, Scaled(10000), &Watchdog);
      inside(dlg.m_hWnd);
    });
    const INT_PTR result = dlg.DoModal();
    const DWORD error = GetLastError();
    KillTimer(nullptr, watchdog);
    g_watched_dialog = nullptr;
    g_pending.clear();
    app.m_pMainWnd = nullptr;
    // A dialog that never opened runs none of the checks inside it: that is a failure, never a pass.
    EXPECT_NE(result, -1) << "the dialog could not be made (error " << error
                          << "); under Wine, a graphics driver that can open no window does this";
    EXPECT_TRUE(inside_ran) << "the dialog's modal loop never ran the checks";
    return result;
  }

  // Opens the About box with `command` and checks it from inside its own modal loop; true when it opened.
  bool CheckAboutBox(HWND dialog, WPARAM command) {
    bool seen = false;
    // Queued before the command is sent, because the SendMessage below does not return until the
    // About box has closed. By then the flag tells whether the checks ran.
    WhenAboutBoxShows([&](HWND about) {
      seen = true;
      EXPECT_EQ(GetWindow(about, GW_OWNER), dialog) << "owned by the main dialog";
      EXPECT_FALSE(IsWindowEnabled(dialog)) << "the main dialog takes no input meanwhile";
      // If the texts cannot be read, an empty list makes the searches below fail as ordinary
      // checks.
      const std::vector<std::wstring> texts = ChildTexts(about).value_or(std::vector<std::wstring>{});
      EXPECT_NE(std::find(texts.begin(), texts.end(), L"Wren\uFF0C1.0 \u7248"), texts.end());
      EXPECT_NE(std::find(texts.begin(), texts.end(), L"\u786E\u5B9A"), texts.end());
      EXPECT_EQ(TextOf(GetDlgItem(about, IDOK)), L"\u786E\u5B9A");
    });
    SendMessageW(dialog, WM_SYSCOMMAND, command, 0);
    if (!g_pending.empty()) {
      g_pending.clear();  // the About box never ran its loop
    }
    EXPECT_TRUE(IsWindowEnabled(dialog)) << "enabled again after the About box";
    return seen;
  }

  // Members are destroyed in reverse order, so the scoped installation ends while the fake
  // platform it refers to still exists.
  CWrenApp app;
  FakePlatform fake;
  ScopedPlatform installed{fake};
};

TEST_F(WrenDialog, ShowsItsControlsWithTheFocusOnTheButton) {
  Run([](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), L"Velkar");
    const HWND button = GetDlgItem(dialog, IDC_GET_MACHINE_CODE);
    const HWND edit = GetDlgItem(dialog, IDC_MACHINE_CODE);
    const HWND hidden = GetDlgItem(dialog, IDC_BUILD_ENVIRONMENT);
    // A failed ASSERT leaves only this lambda and skips the cancel at its end; the watchdog then
    // closes the dialog.
    ASSERT_NE(button, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(ClassOf(button), L"Button");
    EXPECT_EQ(ClassOf(edit), L"Edit");
    EXPECT_TRUE(IsWindowVisible(button));
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(TextOf(button), L"Velkar");
    EXPECT_EQ(TextOf(edit), L"");
    EXPECT_EQ(GetFocus(), button);
    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
    EXPECT_EQ(SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0), SendMessageW(dialog, WM_GETICON, ICON_BIG, 0))
        << "the drag cursor of the minimised dialog is its icon";
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  // Windows reads the structure's size from this field and rejects the call if it is not set.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

// The centre of `inner` lies on the centre of `outer`, to within rounding.
void ExpectCentred(const RECT& inner, const RECT& outer, const char* what) {
  // The sum of two edges is twice the centre, so a difference of 1 means half a pixel. Edges 101
  // and 300 against 0 and 400 give 401 and 400, which passes.
  EXPECT_LE(std::abs((inner.left + inner.right) - (outer.left + outer.right)), 1) << what;
  EXPECT_LE(std::abs((inner.top + inner.bottom) - (outer.top + outer.bottom)), 1) << what;
}

TEST_F(WrenDialog, MainDialogIsCentredOnTheScreenAndTheAboutBoxOverIt) {
  Run([&](HWND dialog) {
    RECT main_rect{};
    GetWindowRect(dialog, &main_rect);
    ExpectCentred(main_rect, WorkAreaOf(dialog), "main dialog in the work area");
    // The waiter must be queued before the command below opens the box. It can use the main
    // rectangle by reference, since that command returns only after the box has closed.
    WhenAboutBoxShows([&](HWND about) {
      RECT about_rect{};
      GetWindowRect(about, &about_rect);
      ExpectCentred(about_rect, main_rect, "About box over the main dialog");
    });
    SendMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

TEST_F(WrenDialog, SystemMenuEndsWithASeparatorAndTheAboutItem) {
  Run([](HWND dialog) {
    const HMENU menu = GetSystemMenu(dialog, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    // TRUE selects the item by position, so count - 2 is the last item but one.
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(count - 2), TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"\u5173\u4E8E Wren(&A)...");
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

TEST_F(WrenDialog, PressShowsTheComposedCodeAndReplacesWhateverWasTyped) {
  Run([&](HWND dialog) {
    const HWND edit = GetDlgItem(dialog, IDC_MACHINE_CODE);
    Click(dialog, IDC_GET_MACHINE_CODE);
    EXPECT_EQ(TextOf(edit), kFakeMachineCode);
    SetWindowTextW(edit, L"typed by the user");
    fake.local_hour = 19;
    Click(dialog, IDC_GET_MACHINE_CODE);
    // The globals must hold exactly the two parts that the edit box shows joined.
    EXPECT_EQ(TextOf(edit), g_strHardwarePart + g_strEnvironmentPart);
    // Only the start of the environment part changes with the hour: "-QK" becomes "--JK", and the
    // rest stays as in the first press.
    EXPECT_EQ(TextOf(edit), L"FFKFFFFF000706C7417WAWCC4N7127456--JKWUKQUHKGSRKGMQKGKRU");
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

TEST_F(WrenDialog, HiddenButtonRebuildsTheEnvironmentPartAndChangesNothingOnScreen) {
  Run([&](HWND dialog) {
    const HWND edit = GetDlgItem(dialog, IDC_MACHINE_CODE);
    SetWindowTextW(edit, L"unchanged");
    // Cleared first, so that the value checked below can only come from the click.
    g_strEnvironmentPart.clear();
    Click(dialog, IDC_BUILD_ENVIRONMENT);
    EXPECT_EQ(TextOf(edit), L"unchanged");
    EXPECT_EQ(g_strEnvironmentPart, L"-QKWUKQUHKGSRKGMQKGKRU");
    // Rebuilding the environment part must not touch the drive.
    EXPECT_EQ(fake.drive_reads, 0);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

TEST_F(WrenDialog, AboutCommandsOpenTheAboutBoxAnyNumberOfTimes) {
  Run([&](HWND dialog) {
    EXPECT_TRUE(CheckAboutBox(dialog, 0x0010));
    // Windows uses the low four bits of a system command itself, so a handler masks them off:
    // 0x001F & 0xFFF0 is 0x0010, the same command as in the other two calls.
    EXPECT_TRUE(CheckAboutBox(dialog, 0x001F));
    EXPECT_TRUE(CheckAboutBox(dialog, 0x0010));
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

TEST_F(WrenDialog, EscapeEnterInTheEditBoxAndTheCloseBoxEndTheDialog) {
  // The key is posted, not sent, so that it passes through the modal loop, which turns Escape into
  // IDCANCEL. A sent message would go straight to the control and bypass that step.
  EXPECT_EQ(Run([](HWND) { PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); }), IDCANCEL);
  EXPECT_EQ(Run([](HWND dialog) {
              const HWND edit = GetDlgItem(dialog, IDC_MACHINE_CODE);
              // The dialog opens with the focus on the button, so the edit box has to be given the
              // focus for Enter to be tested there.
              SetFocus(edit);
              PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
            }),
            IDOK);
  EXPECT_EQ(Run([](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }), IDCANCEL);
}

TEST_F(WrenDialog, TheCloseBoxAltF4AndCloseAfterTheAboutBoxEndTheDialogThroughTheSystemCommand) {
  struct Case {
    const char* name;
    void (*close)(HWND dialog);
  };
  const Case cases[] = {
      {"the close box", [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      // Alt+F4 as the keyboard delivers it: a system key to the control with the focus, Alt held (bit 29).
      {"Alt+F4", [](HWND) { PostMessageW(GetFocus(), WM_SYSKEYDOWN, VK_F4, 0x20000001); }},
      {"the close box after the About box",
       [](HWND dialog) {
         // Nothing is inspected; the waiter is needed only to close the box, so that the close
         // command is posted after a complete open and close.
         WhenAboutBoxShows([](HWND) {});
         SendMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
         PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
       }},
  };
  for (const Case& c : cases) {
    // The handle is kept beyond Run so that the test can check that the window was destroyed, not
    // merely hidden.
    HWND ended = nullptr;
    EXPECT_EQ(Run([&](HWND dialog) {
                ended = dialog;
                c.close(dialog);
              }),
              IDCANCEL)
        << c.name;
    EXPECT_FALSE(IsWindow(ended)) << c.name;
  }
}

TEST_F(WrenDialog, InitInstanceRunsTheMainDialogAndReturnsFalse) {
  HWND seen = nullptr;
  // InitInstance creates its own dialog, so Run and its watchdog are not used; this step finds the
  // window through the application's main window pointer and must close it itself.
  Soon([&] {
    ASSERT_NE(app.m_pMainWnd, nullptr);
    seen = app.m_pMainWnd->m_hWnd;
    EXPECT_EQ(TextOf(seen), L"Velkar");
    SendMessageW(seen, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(app.InitInstance());
  // A handle here proves that the step ran inside the modal loop, so a false result from a dialog
  // that never opened would not pass.
  EXPECT_NE(seen, nullptr);
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_STREQ(app.m_pszRegistryKey, L"\u5E94\u7528\u7A0B\u5E8F\u5411\u5BFC\u751F\u6210\u7684\u672C\u5730\u5E94\u7528\u7A0B\u5E8F");
}

}  // namespace
}  // namespace wren::testing
