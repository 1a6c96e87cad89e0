// The batch report of the real main window carries the issuing organisation's logo and
// address (quorvex.ini [passport]) on each of its roads: the RTF document and the print.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QProcess>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/PdfText.h"
#include "../support/FileBytes.h"
#include "../support/TempDir.h"
#include "app/batch/Trcbatch.h"
#include "app/main/sd_Main.h"
#include "ui/TPrompter.h"

namespace {

namespace fs = std::filesystem;

// "Город, ул. Кабельная 1" in code page 1251, as the settings file holds it.
const char kAddress1251[] = "\xC3\xEE\xF0\xEE\xE4, \xF3\xEB. \xCA\xE0\xE1\xE5\xEB\xFC\xED\xE0\xFF 1";
const char kAddress[] = "Город, ул. Кабельная 1";

// The text of an RTF document with its "\uN?" escapes turned back into characters.
QString RtfText(const std::string& rtf) {
  QString text;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf.compare(i, 2, "\\u") == 0 && i + 2 < rtf.size() && (std::isdigit(rtf[i + 2]) || rtf[i + 2] == '-')) {
      size_t end = i + 2;
      const int code = std::stoi(rtf.substr(end), &end);
      text += QChar(static_cast<char16_t>(code));
      i += 2 + end;  // past the digits and the '?' that stands for readers without Unicode
      continue;
    }
    text += QChar(static_cast<unsigned char>(rtf[i]));
  }
  return text;
}


class BatchOutputsTest : public testing::Test {
protected:
  // The program folder with the organisation's passport settings: a logo picture and the
  // address (or none of them), the analysis module and a sample trace.
  void MakeFolder(bool organisation) {
    std::ofstream(dir.File("quorvex.ini"), std::ios::binary)
        << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n"
        << (organisation ? std::string("[passport]\nlogo=logo.png\naddress=") + kAddress1251 + "\n" : std::string());
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\n";
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(QString::fromStdString(dir.File("logo.png"))));
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1310.sor", dir.Path() / "sample-1310.sor");
  }
  // The real main window with the sample in its batch list.
  std::unique_ptr<TfrmMain> StartWithBatch() {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1000, 700);
    window->show();
    window->FormActivate();
    QApplication::processEvents();
    window->OpenFile(QString::fromStdString(dir.File("sample-1310.sor")));
    window->UpdateActions();
    prompter.answers = {TPromptAnswer::Yes};
    window->Action("actBatchAddAll")->trigger();
    EXPECT_EQ(window->BatchList()->Count(), 1);
    window->UpdateActions();
    return window;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
};

TEST_F(BatchOutputsTest, TheRtfDocumentCarriesTheLogoAndTheAddress) {
  for (bool organisation : {true, false}) {
    SCOPED_TRACE(organisation);
    MakeFolder(organisation);
    auto window = StartWithBatch();
    const QString path = QString::fromStdString(dir.File("passport.rtf"));
    window->Hooks.ChooseRtfFile = [&] { return path; };
    window->Action("actBatchSaveRTF")->trigger();
    const std::string rtf = FileBytes(path.toStdString());
    ASSERT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 40);
    EXPECT_EQ(RtfText(rtf).contains(QString::fromUtf8(kAddress)), organisation);
    EXPECT_EQ(rtf.find("\\pict") != std::string::npos, organisation);  // the logo
    EXPECT_EQ(prompter.requests.size(), 1u);  // the add-all question only
    window.reset();
    for (const auto& entry : fs::directory_iterator(dir.Path())) fs::remove_all(entry.path());
    prompter.requests.clear();
  }
}

TEST_F(BatchOutputsTest, ThePrintedPassportCarriesTheLogoAndTheAddress) {
  MakeFolder(true);
  auto window = StartWithBatch();
  // The printer chosen in the printer set-up writes a PDF file.
  const QString pdf = QString::fromStdString(dir.File("printed.pdf"));
  window->Hooks.RunPrinterSetup = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  window->Action("actFilePrintSetup")->trigger();
  window->Action("actBatchPrint")->trigger();
  ASSERT_TRUE(fs::exists(pdf.toStdString()));
  EXPECT_EQ(prompter.requests.size(), 1u);  // the add-all question only
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QString::fromUtf8(kAddress))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Сопроводительный паспорт"))) << text.toStdString();
  // The logo is an image of the page: the PDF holds an image object.
  EXPECT_NE(FileBytes(pdf.toStdString()).find("/Subtype /Image"), std::string::npos);
}

}  // namespace
