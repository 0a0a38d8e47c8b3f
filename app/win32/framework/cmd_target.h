#pragma once

#include "app/win32/framework/message_map.h"

namespace wren::win {

// Anything with a message map.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  static const MessageMap* GetThisMessageMap();
  virtual const MessageMap* GetMessageMap() const;

  // Runs the first entry of this class's map chain that matches; false when none does or the handler asked for
  // the default processing.
  bool DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

}  // namespace wren::win
