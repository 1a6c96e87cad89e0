/*
 * Checks a key hook by sending keys to a real window and watching two ends: the installed handler
 * and a focused line edit. The hook is one static slot holding a handler and its owner's address.
 * A handler that sets its bool argument keeps the key from the control; otherwise the edit gets it
 * and its cursor moves. Each test builds a TEditWindow first, installs its handler and then sends
 * keys to the QWindow, not to the edit itself.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "ui/TKeyHook.h"

namespace {

// A window with a focused line edit holding "abcdef", the cursor at its end.
struct TEditWindow {
  QWidget window;
  QLineEdit* edit;
  TEditWindow() {
    auto* layout = new QVBoxLayout(&window);
    edit = new QLineEdit("abcdef", &window);
    layout->addWidget(edit);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    // From position 6 one Left key gives 5, so the cursor tells how many keys arrived.
    edit->setCursorPosition(6);
  }
  // The slot outlives the window, so without this a handler would still be called in the next
  // test, with its captured locals gone.
  ~TEditWindow() { TKeyHook::Remove(); }
  QWindow* handle() { return window.windowHandle(); }
};

// Builds the event by hand because QTest::keyClick has no auto-repeat flag. Delivery is
// synchronous: the handler has run when this returns.
void SendKey(QWindow* window, QEvent::Type type, Qt::Key key, bool autoRepeat) {
  QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
  QCoreApplication::sendEvent(window, &event);
}

}  // namespace

TEST(TKeyHook, SwallowedKeysNeverReachTheFocusedControl) {
  TEditWindow w;
  QTest::keyClick(w.handle(), Qt::Key_Left);
  EXPECT_EQ(w.edit->cursorPosition(), 5);  // no hook: the edit gets the key

  std::vector<int> seen;
  TKeyHook::Install(&w, [&](QKeyEvent& e, bool& handled) {
    // keyClick sends a press and a release, and both come here; counting presses alone gives one
    // entry per click.
    if (e.type() == QEvent::KeyPress) seen.push_back(e.key());
    handled = e.key() == Qt::Key_Left;
  });
  QTest::keyClick(w.handle(), Qt::Key_Left);
  EXPECT_EQ(w.edit->cursorPosition(), 5);  // swallowed
  QTest::keyClick(w.handle(), Qt::Key_Home);
  EXPECT_EQ(w.edit->cursorPosition(), 0);  // not handled: passed on
  EXPECT_EQ(seen, (std::vector<int>{Qt::Key_Left, Qt::Key_Home}));  // each key seen once

  TKeyHook::Remove();
  EXPECT_EQ(TKeyHook::Owner(), nullptr);
  QTest::keyClick(w.handle(), Qt::Key_End);
  QTest::keyClick(w.handle(), Qt::Key_Left);
  EXPECT_EQ(w.edit->cursorPosition(), 5);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(TKeyHook, InstallingReplacesAndRemovalEmptiesTheOneSlot) {
  TEditWindow w;
  int first = 0, second = 0;
  // Only the addresses of these two serve, as owner tokens; their values are not read.
  int ownerA = 0, ownerB = 0;
  TKeyHook::Install(&ownerA, [&](QKeyEvent& e, bool&) { first += e.type() == QEvent::KeyPress; });
  TKeyHook::Install(&ownerB, [&](QKeyEvent& e, bool&) { second += e.type() == QEvent::KeyPress; });
  EXPECT_EQ(TKeyHook::Owner(), &ownerB);
  QTest::keyClick(w.handle(), Qt::Key_A);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  TKeyHook::RemoveIfOwner(&ownerA);  // not the owner: stays
  EXPECT_EQ(TKeyHook::Owner(), &ownerB);
  TKeyHook::RemoveIfOwner(&ownerB);
  EXPECT_EQ(TKeyHook::Owner(), nullptr);
  QTest::keyClick(w.handle(), Qt::Key_A);
  EXPECT_EQ(second, 1);
}

TEST(TKeyHook, AutoRepeatReleasesAreNotReleases) {
  TEditWindow w;
  std::vector<std::pair<int, bool>> seen;  // (type, autorepeat)
  TKeyHook::Install(&w, [&](QKeyEvent& e, bool& handled) {
    seen.emplace_back(int(e.type()), e.isAutoRepeat());
    handled = true;
  });
  // A held key as X11 delivers it: press, then release/press pairs marked auto-repeat,
  // then the real release.
  SendKey(w.handle(), QEvent::KeyPress, Qt::Key_Right, false);
  // Eight events are sent, 1 + 3 * 2 + 1, and five are expected: the three releases marked
  // auto-repeat are dropped.
  for (int i = 0; i < 3; ++i) {
    SendKey(w.handle(), QEvent::KeyRelease, Qt::Key_Right, true);
    SendKey(w.handle(), QEvent::KeyPress, Qt::Key_Right, true);
  }
  SendKey(w.handle(), QEvent::KeyRelease, Qt::Key_Right, false);
  const std::vector<std::pair<int, bool>> expected = {
      {QEvent::KeyPress, false}, {QEvent::KeyPress, true}, {QEvent::KeyPress, true},
      {QEvent::KeyPress, true},  {QEvent::KeyRelease, false}};
  EXPECT_EQ(seen, expected);
}

TEST(TKeyHook, HandlerMayRemoveTheHookWhileRunning) {
  TEditWindow w;
  int calls = 0;
  TKeyHook::Install(&w, [&](QKeyEvent& e, bool& handled) {
    if (e.type() != QEvent::KeyPress) return;
    ++calls;
    // The handler empties the slot it is running from and then still writes its answer, which must
    // count for this key. Swallowed, the first Left leaves the cursor at 6 and the second gives 5;
    // a lost answer would give 4.
    TKeyHook::Remove();
    handled = true;
  });
  QTest::keyClick(w.handle(), Qt::Key_Left);
  QTest::keyClick(w.handle(), Qt::Key_Left);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(w.edit->cursorPosition(), 5);  // the second press reached the edit
}

TEST(TKeyHook, OpenPopupMenusKeepTheirKeys) {
  TEditWindow w;
  int seen = 0;
  TKeyHook::Install(&w, [&](QKeyEvent&, bool& handled) {
    ++seen;
    handled = true;
  });
  QMenu menu;
  menu.addAction("one");
  menu.addAction("two");
  menu.popup(w.window.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // The key goes to the popup's own window, where the hook must stand aside even though its
  // handler would swallow everything.
  QTest::keyClick(menu.windowHandle(), Qt::Key_Down);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(menu.activeAction(), menu.actions().at(0));  // the menu moved its highlight
  menu.close();
  QTest::keyClick(w.handle(), Qt::Key_Down);
  EXPECT_EQ(seen, 2);  // press and release
}
