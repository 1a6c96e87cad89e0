#pragma once
// The main window's actions: name, command code (the Tag, kept in QAction::data()),
// category, shortcut, language ids of caption and hint, and how it is handled. The actions
// that act on the active trace window carry that window's command code and are forwarded to
// it; the rest are the main window's own.
#include <cstdint>
#include <span>

enum class TActionKind {
  Proxy,          // forwarded to the active trace window; disabled without one
  ProxyNoUpdate,  // forwarded; never disabled by the updater
  Own,            // a handler of the main window (or of a later command set)
  Disabled,       // no handler: always disabled
};

struct TMainActionDef {
  const char* name;
  int32_t tag;  // 0: none
  const char* category;
  const char* shortcut;  // QKeySequence text; null: none
  int32_t captionId;     // 0: the caption stays the form's
  int32_t hintId;        // 0: no hint
  TActionKind kind;
};

std::span<const TMainActionDef> MainActionTable();
// The entry of a name; null when there is none.
const TMainActionDef* FindMainAction(const char* name);

// The menus of the menu bar and the language id of each caption, in menu-bar order.
struct TMainMenuDef {
  const char* name;
  int32_t captionId;
};
std::span<const TMainMenuDef> MainMenuTable();
