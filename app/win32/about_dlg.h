#pragma once

#include "app/shell/resource.h"
#include "app/win32/framework/dialog.h"

namespace wren {

// The About box (template 100): everything it shows is in its template.
class CAboutDlg : public win::CDialog {
 public:
  CAboutDlg();
  enum { IDD = IDD_ABOUTBOX };

  DECLARE_MESSAGE_MAP()
};

}  // namespace wren
