#pragma once
// The application-wide keyboard hook: one slot for the whole program. The hook sees every key
// press and release when it reaches the top-level window, before the focused control, and
// swallows it by marking it handled. Installing replaces any other hook; removing empties
// the slot.
//
// Key auto-repeat on X11 arrives as release/press pairs, of which Qt marks only some as
// auto-repeat; the hook passes the presses and drops the releases of a key the X server still
// holds down, so that a held key reaches it as one release after many presses, as a keyboard
// hook expects. Keys for an open pop-up menu or list are
// left to it.
#include <functional>

class QKeyEvent;

class TKeyHook {
public:
  using THandler = std::function<void(QKeyEvent& event, bool& handled)>;
  // Makes `handler` the hook; `owner` only identifies who installed it.
  static void Install(const void* owner, THandler handler);
  // Leaves the application without a hook, whoever installed it.
  static void Remove();
  // Removes the hook only when `owner` installed it (for owners that are going away).
  static void RemoveIfOwner(const void* owner);
  static const void* Owner();
};
