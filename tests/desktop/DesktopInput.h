#pragma once
// A user's keys and clicks on the managed desktop: given through the X server's test extension
// (xdotool), so that a click activates the window the window manager activates and keys go to
// the window that has the X focus.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include "app/main/sd_Main.h"

namespace desktop_test {

// Lets the window manager and the program handle what the X server has queued.
inline void SettleInput() { QTest::qWait(150); }

inline void Xdo(const QStringList& args) {
  QProcess xdo;
  xdo.start("xdotool", args);
  ASSERT_TRUE(xdo.waitForFinished(5000)) << "xdotool did not finish";
  ASSERT_EQ(xdo.exitCode(), 0) << xdo.readAllStandardError().toStdString();
  SettleInput();
}

// Key presses as X key names (Down, Escape, alt+w, ctrl+alt+t), in order.
inline void XKeys(const QStringList& names) { Xdo(QStringList{"key", "--delay", "40"} + names); }

// A click on the button of an action on the main window's tool bar that shows it.
inline void ClickToolButton(TfrmMain& window, const char* action) {
  QWidget* button = nullptr;
  for (QToolBar* bar : {window.ToolBar, window.ToolBarSmall}) {
    QWidget* b = bar->widgetForAction(window.Action(action));
    if (b && b->isVisible()) button = b;
  }
  ASSERT_NE(button, nullptr) << action << " has no button shown";
  ASSERT_TRUE(button->isEnabled()) << action;
  const QPoint at = button->mapToGlobal(button->rect().center());
  Xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

}  // namespace desktop_test
