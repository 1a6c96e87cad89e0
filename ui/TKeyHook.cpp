#include "ui/TKeyHook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

namespace {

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
    if (event->type() == QEvent::KeyRelease && key->isAutoRepeat()) return false;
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
