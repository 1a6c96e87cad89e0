// The program under a language of another script: a Russian language file (code page 1251)
// and a Chinese one (GB2312). Every window and report that shows language texts or unit
// names shows them as the language writes them: never a replacement character, a question
// mark or Latin-1 letters in their place, and the language's unit names stay after a trace
// is opened, previewed, reported and put in a batch header.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "../instwindows/FakeHost.h"
#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "app/batch/sd_PrintR.h"
#include "app/files/TQtOpenDialog.h"
#include "app/main/sd_Main.h"
#include "app/print/TModulePrint.h"
#include "core/config/TLenUnit.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/SetupControls.h"
#include "instrument/windows/sd_Conn.h"
#include "ui/ProgramText.h"
#include "ui/TPrompter.h"
#include "view/TOpenPreviewDialog.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "view/child/sd_Child.h"
#include "view/events/sd_EvTbl.h"

namespace {

namespace fs = std::filesystem;

// What the fixture language files say (tests/data/lang), in UTF-8 here.
struct Language {
  const char* file;  // without ".lng"
  int charset;       // the character-set number of its "charset" key
  const char* km;
  const char* dB;
  const char* ns;
  const char* fileMenu;   // 4100
  const char* distance;   // 27001
  const char* flag;       // 7008, the data flag's caption
  const char* asBuilt;    // 2601, the data flag "BC"
  const char* endToEnd;   // 27005
  const char* deviceError;  // 3205
};

const Language kLanguages[] = {
    {"russian", 204, "км", "дБ", "нс", "&Файл", "Расстояние", "Флаг:", "исходная", "Полные потери:", "Ошибка прибора."},
    {"chinese", 134, "公里", "分贝", "纳秒", "文件", "距离", "标志:", "竣工", "总损耗:", "仪器错误。"},
};

// The passport's address line, as the settings file holds it (code page 1251).
const char kAddressCp1251[] = "\xC3\xEE\xF0\xEE\xE4, \xF3\xEB. \xCA\xE0\xE1\xE5\xEB\xFC\xED\xE0\xFF 1";
const char* const kAddress = "Город, ул. Кабельная 1";

// A text garbled on its way: a replacement character, a question mark in place of a letter,
// or letters of Latin-1 where another script's bytes were read one by one.
std::string Garbled(const QString& text) {
  for (QChar c : text) {
    if (c == QChar(0xFFFD)) return "a replacement character";
    if (c == '?') return "a question mark";
    if (c.unicode() >= 0x80 && c.unicode() <= 0xFF) return "Latin-1 letters";
  }
  return {};
}

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString PdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

const fs::path kTrace = fs::path(QV_SOR_CORPUS) / "mjuenema_otdrparser__1310_0001.sor";

class LanguageTexts : public testing::TestWithParam<Language> {
protected:
  void SetUp() override {
    if (!fs::exists(kTrace)) GTEST_SKIP() << "no SOR corpus beside the project";
    const Language& l = GetParam();
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=0\n[modules]\nauto=automat.so\n[passport]\naddress="
                                           << kAddressCp1251 << "\n";
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=0\n"
                                               "CheckDevice=0\nDistanceUnit=km\nLanguageFile="
                                            << l.file << "\n";
    fs::copy_file(fs::path(QV_TEST_DATA) / "lang" / (std::string(l.file) + ".lng"), dir.Path() / (std::string(l.file) + ".lng"));
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    // The main window makes and frees the program's unit and language objects.
    savedUnit = g_LenUnit;
    savedStrings = g_StringResource;
  }
  void TearDown() override {
    g_LenUnit = savedUnit;
    g_StringResource = savedStrings;
  }
  // The language's name of the current distance unit, as the program holds it now.
  static QString UnitNameNow() { return LanguageToQt(ProgramLenUnit().GetName()); }

  TTempDir dir;
  TRecordingPrompter prompter;
  TLenUnit* savedUnit = nullptr;
  TStringResource* savedStrings = nullptr;
};

TEST_P(LanguageTexts, WindowsAndReportsShowTheLanguage) {
  const Language& l = GetParam();
  const QString km = U(l.km), dB = U(l.dB), ns = U(l.ns);
  TfrmMain window(dir.Path().string());
  window.resize(1000, 700);
  window.show();
  window.FormActivate();
  ASSERT_TRUE(prompter.requests.empty());
  ASSERT_EQ(window.property("charset").toInt(), l.charset);
  ASSERT_EQ(UnitNameNow(), km);

  // The preview of the open dialog, before any trace window exists.
  QString preview;
  const QString path = QString::fromStdString(kTrace.string());
  window.OpenDialog()->executeDialog = [&](TOpenPreviewDialog& dialog) {
    dialog.GetPaintBox()->resize(155, 98);
    dialog.DoSelectionChange(path);
    preview = dialog.GetFileDescription();
    dialog.selectFile(path);
    return true;
  };
  window.Action("actFileOpen")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(window.TraceWindowCount(), 1);
  TfrmChild* child = window.TraceWindows()[0];
  window.UpdateRegimeLabels(0);

  QString status;
  for (QLabel* panel : child->StatusPanels)
    if (panel) status += panel->text() + "\n";

  TfrmEventsTable* events = window.FEventsTable;
  ASSERT_NE(events, nullptr);
  const QString eventsDistance = events->grdEventsSOR->horizontalHeaderItem(2)->text();

  // The set-up windows' unit labels.
  QLabel lmax, l1, l2, lres, pulse, bc, lt, rt, et, ct;
  setup_controls::ShowUnitLabels({&lmax, &l1, &l2, &lres, &pulse, &bc, &lt, &rt, &et, &ct});

  // The connection window's outcome, a language text written by the connection thread.
  TOTDR device(dir.Path().string());
  instwin_test::TFakeHost host;
  host.device = &device;
  TfrmConnection connection(nullptr, &host, &device);
  device.StatusText = g_StringResource->GetString(3205);
  device.ConnectionState.store(2, std::memory_order_release);
  connection.CheckConnectionState();

  // The trace report saved as PDF.
  const QString reportPdf = QString::fromStdString(dir.File("report.pdf"));
  TModulePrint printer;
  ASSERT_EQ(printer.Export(child->Traces.get(), nullptr, nullptr, reportPdf), 1);
  const QString report = PdfText(reportPdf);
  const QString unitAfterReport = UnitNameNow();

  // The batch report of that trace: its header, and its address line from the settings.
  TBatchDataList batch;
  auto* entry = new TBatchData;
  entry->SetTrace(*child->Traces->GetTrace(0), false);
  entry->SetFields(nullptr);
  batch.Add(entry);
  TfrmPrintR passport(nullptr, &batch);
  const QString unitAfterBatchHeader = UnitNameNow();
  passport.SetOrganisationFromSettings(dir.File("quorvex.ini"));
  const QString passportPdf = QString::fromStdString(dir.File("passport.pdf"));
  ASSERT_TRUE(passport.SavePdf(passportPdf)) << passport.LastError.toStdString();
  const QString header = PdfText(passportPdf);

  // One table: where, what it shows, and what it must hold.
  const struct {
    const char* where;
    QString shown;
    QString expected;
  } cases[] = {
      {"main window menu", window.Menu("mnFile")->title(), U(l.fileMenu)},
      {"main window readout L", window.lblL1Unit->text(), "L, " + km},
      {"main window readout R - L", window.lblDLUnit->text(), "R - L, " + km},
      {"main window readout after opening", UnitNameNow(), km},
      {"preview range", preview.section('\n', 3, 3), km},
      {"preview pulse", preview.section('\n', 7, 7), ns},
      {"trace status bar range", status, km},
      {"trace status bar pulse", status, ns},
      {"events table distance", eventsDistance, U(l.distance) + "\n" + km},
      {"set-up range unit", lmax.text(), km},
      {"set-up pulse unit", pulse.text(), ns},
      {"set-up fibre loss unit", ct.text(), dB + "/" + km},
      {"connection status", connection.lblStatus->text(), U(l.deviceError)},
      {"report distance caption", report, U(l.distance)},
      {"report unit", report, km},
      {"report data flag", report, U(l.flag) + U(l.asBuilt)},
      {"report end-to-end loss", report, U(l.endToEnd)},
      {"unit name after the report", unitAfterReport, km},
      {"unit name after the batch header", unitAfterBatchHeader, km},
      {"batch header address", header, U(kAddress)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_TRUE(c.shown.contains(c.expected)) << c.shown.toStdString() << "\nshould hold " << c.expected.toStdString();
    // Where the text is the report, only its line with the expected text is judged.
    const qsizetype at = c.shown.indexOf(c.expected);
    const QString line = at < 0 ? c.shown
                                : c.shown.mid(c.shown.lastIndexOf('\n', at) + 1,
                                              c.shown.indexOf('\n', at) < 0 ? -1 : c.shown.indexOf('\n', at) - c.shown.lastIndexOf('\n', at) - 1);
    EXPECT_EQ(Garbled(line), "") << line.toStdString();
  }
  // No report text anywhere holds a replacement character or Latin-1 letters.
  for (const QString& text : {report, header, preview, status}) {
    QString noQuestion = text;
    noQuestion.remove('?');  // the passport prints "?" for a fibre without attenuation
    EXPECT_EQ(Garbled(noQuestion), "") << text.toStdString();
  }
  window.FormCloseQuery();
  window.FormClose();
}

INSTANTIATE_TEST_SUITE_P(RussianAndChinese, LanguageTexts, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.file); });

}  // namespace
