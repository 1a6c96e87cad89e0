#include "ui/TKeyHook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// Whether the X server holds the key down right now. The server makes each repeat of a held key
// a release and a press at once, so when one of those releases is handled the key is down again;
// after a real release it is up. False off X11, where releases are taken as they come.
bool KeyStillDownOnXServer(const QKeyEvent& release) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  const quint32 keycode = release.nativeScanCode();
  if (!x11 || !x11->connection() || keycode == 0 || keycode > 255) return false;
  xcb_connection_t* connection = x11->connection();
  xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
  if (!keymap) return false;
  const bool down = (keymap->keys[keycode / 8] >> (keycode % 8)) & 1;
  std::free(keymap);
  return down;
}

class TKeyHookFilter : public QObject {
public:
  using QObject::QObject;
  TKeyHook::THandler Handler;
  const void* Owner = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A key event reaches the window first and is then forwarded to the focused widget;
    // looking only at the window stop sees each key once, before any control does.
    if (!watched->isWindowType()) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A repeat's release is dropped: Qt marks only those whose press had already come in when the
    // release was read, so an unmarked one is a repeat too while the server holds the key down.
    if (event->type() == QEvent::KeyRelease && (key->isAutoRepeat() || KeyStillDownOnXServer(*key))) return false;
    // An open menu or drop-down list runs its own keyboard loop, out of a hook's sight.
    if (QApplication::activePopupWidget()) return false;
    if (!Handler) return false;
    const TKeyHook::THandler handler = Handler;  // the handler may replace the hook
    bool handled = false;
    handler(*key, handled);
    return handled;
  }
};

QPointer<TKeyHookFilter> g_Filter;

}  // namespace

void TKeyHook::Install(const void* owner, THandler handler) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (!g_Filter) {
    g_Filter = new TKeyHookFilter(app);
    app->installEventFilter(g_Filter);
  }
  g_Filter->Handler = std::move(handler);
  g_Filter->Owner = owner;
}

void TKeyHook::Remove() {
  if (!g_Filter) return;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(g_Filter);
  g_Filter->Handler = nullptr;
  g_Filter->Owner = nullptr;
  g_Filter->deleteLater();
  g_Filter = nullptr;
}

void TKeyHook::RemoveIfOwner(const void* owner) {
  if (g_Filter && g_Filter->Owner == owner) Remove();
}

const void* TKeyHook::Owner() {
  return g_Filter ? g_Filter->Owner : nullptr;
}
