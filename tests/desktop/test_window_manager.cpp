// The desktop the suite runs on is a managed one: windows get frames from the window manager and
// become active only through it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

TEST(WindowManager, FramesAndActivatesAShownWindow) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QWidget window;
  window.resize(320, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The window manager reparents the window into a frame with a title bar.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().height() > window.geometry().height(); }));
  // openbox gives a newly mapped window the focus.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(WindowManager, ASecondWindowTakesTheActivationAwayFromTheFirst) {
  QWidget first;
  first.resize(300, 200);
  first.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
  QWidget second;
  second.resize(300, 200);
  second.move(400, 300);
  second.show();
  // The window manager activates the newly mapped window; the test asks nothing of it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
  // Only one window is active at a time on a managed desktop (offscreen, every shown window is).
  EXPECT_FALSE(first.isActiveWindow());
}
