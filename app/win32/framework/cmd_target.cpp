/*
 * Finds a message's handler by walking linked tables from the object's own class towards its
 * bases. The virtual GetMessageMap picks the start, and the map here, having no base, ends the
 * walk.
 */
#include "app/win32/framework/cmd_target.h"

namespace wren::win {

const MessageMap* CCmdTarget::GetThisMessageMap() {
  // The null thunk marks the end of a table.
  static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
  static const MessageMap map{nullptr, entries};
  return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    for (const MessageMapEntry* entry = map->entries; entry->thunk != nullptr; ++entry) {
      if (entry->message != message) {
        continue;
      }
      if (message == WM_COMMAND && (entry->id != LOWORD(wParam) || entry->code != HIWORD(wParam))) {
        continue;
      }
      // The first match ends the search even if its thunk returns false, so base entries are not
      // tried.
      return entry->thunk(this, wParam, lParam, result);
    }
  }
  return false;
}

}  // namespace wren::win
