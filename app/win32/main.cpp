#include <windows.h>

#include "app/win32/wren_app.h"

// The one application object, constructed before the program's other process-wide objects (the global texts of
// the identity library use the default priority) and destroyed after them.
[[gnu::init_priority(1000)]] wren::CWrenApp g_app;

int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int /*nShowCmd*/) {
  return wren::win::AfxWinMain();
}
