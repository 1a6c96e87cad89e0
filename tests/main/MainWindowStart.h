#pragma once
// The real main window on a program folder, shown at a size, through its first activation and
// active, as a start under a window manager leaves it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <QTest>

#include <memory>
#include <string>

#include "app/main/sd_Main.h"

inline std::unique_ptr<TfrmMain> StartMainWindow(const std::string& folder, QSize size) {
  auto window = std::make_unique<TfrmMain>(folder);
  window->resize(size);
  window->show();
  window->FormActivate();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QApplication::processEvents();
  return window;
}
