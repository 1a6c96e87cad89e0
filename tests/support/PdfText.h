#pragma once
// The text of a PDF page as pdftotext (poppler-utils, installed by the scripts) lays it out.
// The suite's CMakeLists names the program as QV_PDFTOTEXT; without it the check fails.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

inline QString PdfText(const QString& pdf) {
#ifdef QV_PDFTOTEXT
  QProcess p;
  p.start(QV_PDFTOTEXT, {"-layout", pdf, "-"});
  EXPECT_TRUE(p.waitForFinished(30000));
  return QString::fromUtf8(p.readAllStandardOutput());
#else
  ADD_FAILURE() << "pdftotext (poppler-utils, scripts/packages.txt) is needed to read a printed page";
  (void)pdf;
  return {};
#endif
}
