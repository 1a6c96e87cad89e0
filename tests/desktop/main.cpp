// The desktop suite runs on the X server and window manager its launcher starts
// (tests/support/with_window_manager.sh); it refuses to run anywhere else, where it would prove nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb" || qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "desktop_tests: run through tests/support/with_window_manager.sh\n");
    return 2;
  }
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
