// One QApplication for the whole run, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "ui/THandOver.h"

// Prepares the process-wide Qt state, then runs the tests and returns their result.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Must follow QApplication, whose constructor can adopt the user's locale and with it a decimal
  // comma.
  std::setlocale(LC_NUMERIC, "C");
  THandOver::Prepare();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
