#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "app/win32/framework/cmd_target.h"
#include "identity/text.h"

namespace wren::win {

// A menu handle with the operations the shell uses.
class CMenu {
 public:
  HMENU m_hMenu = nullptr;
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const wchar_t* lpszNewItem = nullptr);
};

// A window handle with the operations the shell uses.
class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The child control with number nID, or nullptr. The object belongs to this window.
  CWnd* GetDlgItem(int nID);
  void SetWindowText(const CString& text);
  // The window's own copy of its system menu (bRevert false), or nullptr.
  CMenu* GetSystemMenu(BOOL bRevert);
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  BOOL IsIconic() const;
  void GetClientRect(RECT* rect) const;
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Centres the window over its owner, or in the work area of its screen when it has no visible, restored
  // owner; it stays inside the work area.
  void CenterWindow();

  // The time one handler runs. A handler asks for the system's default processing of its message with Default();
  // the request belongs to that handler alone, so a message handled inside it (a nested modal loop, a sent
  // message) neither sees nor changes it.
  class HandlerScope {
   public:
    explicit HandlerScope(CWnd& window) : m_window(window), m_outerRequest(window.m_defaultRequested) {
      m_window.m_defaultRequested = false;
    }
    ~HandlerScope() { m_window.m_defaultRequested = m_outerRequest; }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
    bool WantsDefault() const { return m_window.m_defaultRequested; }

   private:
    CWnd& m_window;
    bool m_outerRequest;
  };

  HWND m_hWnd = nullptr;

 protected:
  // The default processing of the current message: the system's, after the handler returns.
  void Default() { m_defaultRequested = true; }
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  void ForgetChildren();

 private:
  bool m_defaultRequested = false;
  std::map<int, std::unique_ptr<CWnd>> m_children;
  CMenu m_systemMenu;
};

// The text of string resource nID into `text`; false (and an empty text) when it cannot be loaded.
BOOL LoadStringResource(CString& text, UINT nID);

}  // namespace wren::win
