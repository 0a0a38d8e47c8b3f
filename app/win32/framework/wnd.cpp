/*
 * Wraps the Win32 calls on one window handle and loads string resources. Child controls and the
 * system menu come back as pointers to objects the window itself owns, with the handle refreshed
 * on each request. The base OnSysCommand and OnPaint do no work of their own: they record a
 * request through Default(), and the system's processing follows once the handler has returned.
 */
#include "app/win32/framework/wnd.h"

#include "app/shell/dialog_geometry.h"
#include "app/win32/framework/win_app.h"

namespace wren::win {

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const wchar_t* lpszNewItem) {
  return AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

CWnd* CWnd::GetDlgItem(int nID) {
  const HWND child = ::GetDlgItem(m_hWnd, nID);
  if (child == nullptr) {
    return nullptr;
  }
  // The first request for a number adds an empty slot; later requests reuse its wrapper, so the
  // pointer stays the same until ForgetChildren.
  std::unique_ptr<CWnd>& wrapper = m_children[nID];
  if (!wrapper) {
    wrapper = std::make_unique<CWnd>(child);
  }
  wrapper->m_hWnd = child;
  return wrapper.get();
}

void CWnd::SetWindowText(const CString& text) { SetWindowTextW(m_hWnd, text.c_str()); }

// With bRevert true the system restores the standard menu and gives no handle, so the result is
// nullptr.
CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
  m_systemMenu.m_hMenu = ::GetSystemMenu(m_hWnd, bRevert);
  return m_systemMenu.m_hMenu != nullptr ? &m_systemMenu : nullptr;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::CenterWindow() {
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const HWND owner = GetWindow(m_hWnd, GW_OWNER);
  // A minimised owner's rectangle lies off the screen, so it cannot serve as the place to centre
  // on.
  const bool over_owner = owner != nullptr && IsWindowVisible(owner) && !::IsIconic(owner);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(over_owner ? owner : m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT area = monitor.rcWork;
  RECT centre_on = area;
  if (over_owner) {
    GetWindowRect(owner, &centre_on);
  }
  // RECT holds edges while PixelRect takes a size: edges 100 and 1100 become left 100, width 1000.
  const PixelPoint origin = CenteredOrigin(PixelRect{centre_on.left, centre_on.top, centre_on.right - centre_on.left,
                                                     centre_on.bottom - centre_on.top},
                                           window.right - window.left, window.bottom - window.top,
                                           PixelRect{area.left, area.top, area.right - area.left, area.bottom - area.top});
  SetWindowPos(m_hWnd, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::OnSysCommand(UINT /*nID*/, LPARAM /*lParam*/) { Default(); }

void CWnd::OnPaint() { Default(); }

// Destroys the wrappers, so pointers obtained earlier from GetDlgItem dangle afterwards.
void CWnd::ForgetChildren() { m_children.clear(); }

BOOL LoadStringResource(CString& text, UINT nID) {
  const wchar_t* resource = nullptr;
  // With a zero buffer length LoadStringW gives a pointer to the resource's own text, which is not terminated.
  const int length = LoadStringW(AfxGetInstanceHandle(), nID, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length <= 0 || resource == nullptr) {
    text.clear();
    return FALSE;
  }
  text.assign(resource, static_cast<std::size_t>(length));
  return TRUE;
}

}  // namespace wren::win
