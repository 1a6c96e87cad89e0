// The program under a language of another script: a Russian language file (code page 1251)
// and a Chinese one (GB2312). Every window and report that shows language texts or unit
// names shows exactly the language's texts (a text decoded by the wrong character set still
// gives valid letters, so nothing less than the exact text tells): never a replacement
// character, a question mark or Latin-1 letters in their place, and the language's unit
// names stay after a trace is opened, previewed, reported and put in a batch header. Grabs
// of the preferences window and of the report's event table show the texts drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "../instwindows/FakeHost.h"
#include "../support/SorCorpus.h"
#include "../support/LanguageFixtures.h"
#include "../support/TempDir.h"
#include "app/batch/sd_PrintR.h"
#include "app/files/TQtOpenDialog.h"
#include "app/main/sd_Main.h"
#include "app/dialogs/sd_Prefs.h"
#include "app/print/TModulePrint.h"
#include "app/print/sd_Print.h"
#include "core/config/TLenUnit.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/SetupControls.h"
#include "instrument/windows/sd_Conn.h"
#include "ui/ProgramText.h"
#include "ui/TPrompter.h"
#include "view/TOpenPreviewDialog.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "ui/report/TReportRender.h"
#include "view/child/sd_Child.h"
#include "view/events/sd_EvTbl.h"

namespace {

namespace fs = std::filesystem;

using language_fixture::Language;
using language_fixture::kLanguages;
using language_fixture::U;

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

// A list as one UTF-8 text, so that a mismatch is shown readably.
std::string Joined(const QStringList& texts) { return texts.join(" | ").toStdString(); }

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
  QStringList filters;
  const QString path = QString::fromStdString(kTrace.string());
  window.OpenDialog()->executeDialog = [&](TOpenPreviewDialog& dialog) {
    filters = dialog.nameFilters();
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

  // The report's event table: the class column holds the language's text of each event's
  // class letter, in event order, and each is drawn inside its box.
  const TReportDocument document = printer.ReportWindow()->RunReport();
  QStringList classes, expectedClasses;
  const auto& keyEvents = child->Traces->GetTrace(0)->Data->KeyEvents->events;
  for (int i = 0; i < keyEvents.Count(); ++i) {
    const char letter = keyEvents.Get(i)->EC.c_str()[1];
    expectedClasses << (letter == 'E' ? U(l.eventEnd) : letter == 'F' ? U(l.eventFound) : QString("?"));
  }
  ASSERT_TRUE(expectedClasses.contains(U(l.eventEnd)) && expectedClasses.contains(U(l.eventFound)))
      << "the trace has events of both classes";
  constexpr double kDpi = 150;
  for (size_t p = 0; p < document.Pages.size(); ++p) {
    QImage page;
    for (const TPlacedBand& band : document.Pages[p].Bands) {
      if (band.Kind != TReportBandKind::SubDetail) continue;
      for (const TReportItem& item : band.Items) {
        if (item.Name != "lblECV" || !item.Enabled || item.Text().isEmpty()) continue;
        classes << item.Text();
        if (page.isNull()) page = RenderReportPageImage(document, static_cast<int>(p), kDpi);
        const double px = kDpi / 25.4;
        const QRect box(QPointF((band.Left + item.Left) * px, (band.Top + item.Top) * px).toPoint(),
                        QSizeF(item.Width * px, item.Height * px).toSize());
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
          for (int x = box.left(); x <= box.right(); ++x) ink += page.rect().contains(x, y) && qGray(page.pixel(x, y)) < 128;
        EXPECT_GT(ink, 10) << "event class " << item.Text().toStdString() << " is drawn in its box on page " << p;
      }
    }
    if (!page.isNull()) {
      EXPECT_TRUE(page.save(QString::fromStdString(dir.File("report_events_" + std::string(l.file) + ".png"))));
    }
  }
  EXPECT_EQ(Joined(classes), Joined(expectedClasses));

  // The preferences window: page tabs, the distance units and the zoom modes in the
  // language, each drawn.
  TfrmPreferences preferences(&window);
  preferences.show();
  QApplication::processEvents();
  QStringList prefsPages, zoomModes, units;
  for (int i = 0; i < preferences.pgcPages->count(); ++i) prefsPages << preferences.pgcPages->tabText(i);
  for (int i = 0; i < preferences.cbxZoomMode->count(); ++i) zoomModes << preferences.cbxZoomMode->itemText(i);
  for (int i = 0; i < preferences.cbxDistanceUnit->count(); ++i) units << preferences.cbxDistanceUnit->itemText(i);
  EXPECT_EQ(Joined(prefsPages), Joined({U(l.prefsPages[0]), U(l.prefsPages[1]), U(l.prefsPages[2]), U(l.prefsPages[3])}));
  EXPECT_EQ(Joined(zoomModes), Joined({U(l.zoomModes[0]), U(l.zoomModes[1]), U(l.zoomModes[2]), U(l.zoomModes[3])}));
  EXPECT_EQ(Joined(units), Joined({U(l.units[0]), U(l.units[1]), U(l.units[2]), U(l.units[3]), U(l.units[4])}));
  EXPECT_EQ(preferences.cbxDistanceUnit->currentText().toStdString(), km.toStdString());
  {
    const QImage shot = preferences.grab().toImage();
    auto inkIn = [&](const QRect& box) {
      int ink = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) ink += shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 128;
      return ink;
    };
    QTabBar* tabs = preferences.pgcPages->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
      const QRect tab(tabs->mapTo(&preferences, tabs->tabRect(i).topLeft()), tabs->tabRect(i).size());
      EXPECT_TRUE(QRect(QPoint(0, 0), preferences.size()).contains(tab)) << "tab " << i;
      EXPECT_GT(inkIn(tab.adjusted(3, 3, -3, -3)), 10) << "the caption of tab " << i << " is drawn";
    }
    QComboBox* unit = preferences.cbxDistanceUnit;
    EXPECT_GT(inkIn(QRect(unit->mapTo(&preferences, QPoint(0, 0)), unit->size()).adjusted(3, 3, -20, -3)), 10)
        << "the chosen unit is drawn";
    EXPECT_TRUE(shot.save(QString::fromStdString(dir.File("preferences_" + std::string(l.file) + ".png"))));
  }
  preferences.close();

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

  // One table: where, what it shows, and what it must be. A widget's text must be exactly the
  // language's text; a document (the report, the status bar's panels, the preview's lines)
  // must hold it.
  enum Match { Exactly, Holds };
  const struct {
    const char* where;
    QString shown;
    QString expected;
    Match match;
  } cases[] = {
      {"main window menu", window.Menu("mnFile")->title(), U(l.fileMenu), Exactly},
      {"main window readout L", window.lblL1Unit->text(), "L, " + km, Exactly},
      {"main window readout R - L", window.lblDLUnit->text(), "R - L, " + km, Exactly},
      {"main window readout after opening", UnitNameNow(), km, Exactly},
      {"open dialog's trace filter", filters.value(0), U(l.traceFiles) + " (.SOR) (*.sor)", Exactly},
      {"preview range", preview.section('\n', 3, 3), km, Holds},
      {"preview pulse", preview.section('\n', 7, 7), ns, Holds},
      {"trace status bar range", status, km, Holds},
      {"trace status bar pulse", status, ns, Holds},
      {"events table distance", eventsDistance, U(l.distance) + "\n" + km, Exactly},
      {"set-up range unit", lmax.text(), km, Exactly},
      {"set-up pulse unit", pulse.text(), ns, Exactly},
      {"set-up fibre loss unit", ct.text(), dB + "/" + km, Exactly},
      {"connection status", connection.lblStatus->text(), U(l.deviceError), Exactly},
      {"report distance caption", report, U(l.distance), Holds},
      {"report unit", report, km, Holds},
      {"report data flag", report, U(l.flag) + U(l.asBuilt), Holds},
      {"report end-to-end loss", report, U(l.endToEnd), Holds},
      {"report event class", report, U(l.eventFound), Holds},
      {"unit name after the report", unitAfterReport, km, Exactly},
      {"unit name after the batch header", unitAfterBatchHeader, km, Exactly},
      {"batch header address", header, U(kAddress), Holds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    if (c.match == Exactly) {
      EXPECT_EQ(c.shown.toStdString(), c.expected.toStdString());
      continue;
    }
    EXPECT_TRUE(c.shown.contains(c.expected)) << c.shown.toStdString() << "\nshould hold " << c.expected.toStdString();
    // Only the document's line with the expected text is judged.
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

// Language files lie in the program folder: a name that leads out of it loads nothing, though
// the file it names is there, and the program says so and speaks English.
TEST(LanguageFile, ANameThatLeavesTheProgramFolderIsRefused) {
  TTempDir dir;
  TRecordingPrompter prompter;
  TLenUnit* savedUnit = g_LenUnit;
  TStringResource* savedStrings = g_StringResource;
  const std::string outside = dir.Path().filename().string() + "-outside";
  const fs::path planted = dir.Path().parent_path() / (outside + ".lng");
  fs::copy_file(fs::path(QV_TEST_DATA) / "lang" / "russian.lng", planted, fs::copy_options::overwrite_existing);
  std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n";
  std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nConfirmExit=0\nCheckDevice=0\nLanguageFile=../" << outside
                                          << "\n";
  {
    TfrmMain window(dir.Path().string());
    ASSERT_NE(g_StringResource, nullptr);
    EXPECT_EQ(std::string(g_StringResource->GetString(4100).c_str()), "&File");
    int refused = 0;
    for (const TPromptRequest& r : prompter.requests)
      refused += r.text == "Error loading resource file" && r.caption.toStdString() == "../" + outside;
    EXPECT_EQ(refused, 1);
    window.FormCloseQuery();
    window.FormClose();
  }
  fs::remove(planted);
  g_LenUnit = savedUnit;
  g_StringResource = savedStrings;
}

}  // namespace
