#pragma once

#include "app/shell/resource.h"
#include "app/win32/framework/dialog.h"

namespace wren {

// The main dialog (template 102): the button that shows the machine code, the edit box it goes into, and the
// hidden button that rebuilds the environment part alone.
class CWrenDlg : public win::CDialog {
 public:
  explicit CWrenDlg(win::CWnd* pParent = nullptr);
  enum { IDD = IDD_WREN_DIALOG };

 protected:
  BOOL OnInitDialog() override;
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnGetMachineCode();
  void OnBuildEnvironmentPart();

  HICON m_hIcon;

  DECLARE_MESSAGE_MAP()
};

}  // namespace wren
