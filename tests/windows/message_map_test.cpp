// The framework's message maps: a handler's request for default processing belongs to that handler alone, even
// when another message is handled inside it (a nested modal loop repainting the window underneath).
#include <windows.h>

#include <gtest/gtest.h>

#include "app/win32/framework/wnd.h"

namespace wren::testing {
namespace {

class NestingWindow : public win::CWnd {
 public:
  bool command_asks_default = false;  // OnSysCommand asks for default processing before the nested message
  bool paint_asks_default = false;
  bool nested_paint_handled = false;  // what the dispatch of the nested WM_PAINT reported

  void OnSysCommand(UINT /*nID*/, LPARAM /*lParam*/) {
    if (command_asks_default) {
      Default();
    }
    LRESULT result = 0;
    nested_paint_handled = DispatchToMap(WM_PAINT, 0, 0, result);
  }

  void OnPaint() {
    if (paint_asks_default) {
      Default();
    }
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NestingWindow, win::CWnd)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(MessageMap, ANestedHandlerNeitherSeesNorChangesTheOuterHandlersRequest) {
  struct Case {
    bool command_asks_default;
    bool paint_asks_default;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    NestingWindow window;
    window.command_asks_default = c.command_asks_default;
    window.paint_asks_default = c.paint_asks_default;
    LRESULT result = 0;
    const bool command_handled = window.DispatchToMap(WM_SYSCOMMAND, 0x0010, 0, result);
    EXPECT_EQ(command_handled, !c.command_asks_default)
        << "command asks " << c.command_asks_default << ", paint asks " << c.paint_asks_default;
    EXPECT_EQ(window.nested_paint_handled, !c.paint_asks_default)
        << "command asks " << c.command_asks_default << ", paint asks " << c.paint_asks_default;
  }
}

}  // namespace
}  // namespace wren::testing
