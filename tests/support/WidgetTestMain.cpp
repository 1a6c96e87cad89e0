// The main of the widget suites: one QApplication for the whole run (offscreen, set by the
// test registration; set here too so that a direct run needs no display) and the distance unit.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  // The distance unit with its names, as the main window makes it at start (km).
  TStringResource strings;
  strings.LoadFromArray(kLenUnitTexts, 9);
  g_StringResource = &strings;
  TLenUnit units;
  units.LoadNames();
  g_LenUnit = &units;
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  g_LenUnit = nullptr;
  g_StringResource = nullptr;
  return result;
}
