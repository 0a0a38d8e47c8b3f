#pragma once

// Message maps: per-class tables that bind window messages and control notifications to handler members, each
// table chained to its base class's table. A message no entry of a class matches goes on to the base's table.
#include <windows.h>

namespace wren::win {

class CCmdTarget;

// Calls the handler of an entry; returns false when the handler asked for the default processing.
using MessageThunk = bool (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT& result);

struct MessageMapEntry {
  UINT message;  // WM_...; WM_COMMAND entries also match `code` and `id`
  UINT code;     // notification code (BN_CLICKED is 0)
  UINT id;       // control or command number
  MessageThunk thunk;
};

struct MessageMap {
  const MessageMap* (*base)();  // nullptr at the root
  const MessageMapEntry* entries;  // ended by an entry whose thunk is nullptr
};

}  // namespace wren::win

#define DECLARE_MESSAGE_MAP()                                            \
 public:                                                                 \
  static const ::wren::win::MessageMap* GetThisMessageMap();             \
  const ::wren::win::MessageMap* GetMessageMap() const override;         \
                                                                         \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                        \
  const ::wren::win::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
  const ::wren::win::MessageMap* theClass::GetThisMessageMap() {                                       \
    using ThisClass [[maybe_unused]] = theClass;                                                       \
    using TheBaseClass = baseClass;                                                                    \
    static const ::wren::win::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                                  \
  {0, 0, 0, nullptr}                                                                       \
  }                                                                                        \
  ;                                                                                        \
  static const ::wren::win::MessageMap map{&TheBaseClass::GetThisMessageMap, entries};     \
  return &map;                                                                             \
  }

// A command (menu item, accelerator, or a button's click) with number `id`.
#define ON_COMMAND(id, memberFxn)                                                                   \
  {WM_COMMAND, 0, static_cast<UINT>(id),                                                            \
   [](::wren::win::CCmdTarget* target, WPARAM, LPARAM, LRESULT&) -> bool {                          \
     static_cast<ThisClass*>(target)->memberFxn();                                                  \
     return true;                                                                                   \
   }},

#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)

#define ON_WM_SYSCOMMAND()                                                                          \
  {WM_SYSCOMMAND, 0, 0,                                                                             \
   [](::wren::win::CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT&) -> bool {            \
     auto* self = static_cast<ThisClass*>(target);                                                  \
     const ::wren::win::CWnd::HandlerScope handler(*self);                                          \
     self->OnSysCommand(static_cast<UINT>(wParam), lParam);                                         \
     return !handler.WantsDefault();                                                                \
   }},

#define ON_WM_PAINT()                                                                               \
  {WM_PAINT, 0, 0,                                                                                  \
   [](::wren::win::CCmdTarget* target, WPARAM, LPARAM, LRESULT&) -> bool {                          \
     auto* self = static_cast<ThisClass*>(target);                                                  \
     const ::wren::win::CWnd::HandlerScope handler(*self);                                          \
     self->OnPaint();                                                                               \
     return !handler.WantsDefault();                                                                \
   }},

#define ON_WM_QUERYDRAGICON()                                                                       \
  {WM_QUERYDRAGICON, 0, 0,                                                                          \
   [](::wren::win::CCmdTarget* target, WPARAM, LPARAM, LRESULT& result) -> bool {                   \
     result = reinterpret_cast<LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon());        \
     return true;                                                                                   \
   }},
