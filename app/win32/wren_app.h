#pragma once

#include "app/win32/framework/win_app.h"

namespace wren {

// The application object: prepares the common controls, runs the main dialog modally and ends with it.
class CWrenApp : public win::CWinApp {
 public:
  CWrenApp();
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

}  // namespace wren
