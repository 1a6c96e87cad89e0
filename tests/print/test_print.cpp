// The trace report offscreen: the texts Build puts in the report (golden), the tables as the
// report engine lays them out, PDF and RTF documents read back, print set-up files applied
// by the report printer, its failures through the prompter, and the preview dialog.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "settings/TTraceColors.h"
#include "settings/TTrcPreferences.h"
#include "app/print/TModulePrint.h"
#include "app/print/sd_Print.h"
#include "tests/print/ReportFixture.h"
#include "tests/support/PdfText.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"
#include "ui/report/TReportRender.h"
#include "trace/TTrcList.h"

namespace {

using report_test::FixtureTrace;
using report_test::ReportLanguage;

class TraceReport : public ::testing::Test {
protected:
  void SetUp() override {
    list.Add(FixtureTrace("/traces/north/cable1.sor", 10).release());
    prefs.PrintColor = 1;
    prefs.PrintEx = 0;
    prefs.ShowEventBar = 1;
    prefs.ShowEventInfo = 1;
    printer.Preferences = &prefs;
    printer.Colours = &colours;
    printer.SetupFolder = dir.Path().string();
  }

  void AddTraces(int count) {
    for (int i = 1; i <= count; ++i)
      list.Add(FixtureTrace(("/traces/south/cable" + std::to_string(i + 1) + ".sor").c_str(), 5).release());
  }

  // A set-up file in the test folder, chosen in the preferences.
  void UseSetup(const std::string& text) {
    std::ofstream(dir.File("test._pe"), std::ios::binary) << text;
    prefs.PrintEx = 1;
    prefs.PrintExSetupFile = "test._pe";
  }

  QString Text(const QString& pdf) { return PdfText(pdf); }

  ReportLanguage language;
  TTempDir dir;
  TTrcList list;
  // The plot's whole range (the list's) and a window around the fibre's first 5 km.
  TRect value{0, -65535, 120000, 0}, view{10000, -61000, 60000, -57000};
  TTrcPreferences prefs;
  TTraceColors colours;
  TModulePrint printer;
  TRecordingPrompter prompter;
};

TEST_F(TraceReport, BuildFillsTheTitleBlockAndCaptions) {
  TfrmPrint frm;
  frm.Preferences = &prefs;
  frm.Build(&list, &value, 1, &view);
  QString dump = frm.Dump();
  const char* expected[] = {
      "PageHeaderBand 5.03 mm\n  lblFileName [0] /traces/north/cable1.sor\n",
      "TitleBand 101.34 mm\n  imgTrc [0] <513x289 picture>\n  imgTrcOverview [0] <220x137 picture>\n",
      "  TrcMemo1 [0] CID:CAB-7 | FID:F03 | FT :[G.652] Conventional SMF | OL :Depot | TL :Hill | ",
      "OP :ivan | CMT:муфта\n",
      "  lblEEL [0] End-to-end loss:\n  lblEELV [0] 3.456 dB\n  lblORL [0] Optical return loss:\n  lblORLV [0] 32.100 dB\n",
      "  lblViewAreaX [0] X:[1.0000, 6.0000] km; 0.5000 km/div\n",
      "DetailBand 17.99 mm\n  lblEventsSOR [-1] Events\n  lblNo [-1] #\n  lblLocation [-1] Distance\n"
      "  lblLocationUnit [-1] km\n  lblLoss [-1] Splice loss\n  lblLossUnit [-1] dB\n",
      "  lblAttenuation [-1] OF loss\n  lblAttenuationUnit [-1] dB/km\n  lblCumulativeLoss [-1] Cumulative loss\n",
      "  lblEventsXKM [-1] Sections\n  lblNo1 [-1] #\n  lblLocBeg [-1] Begin\n",
      "  lblLoss3 [-1] OF loss\n  lblLoss3Unit [-1] dB/km\n",
      "ColumnHeaderBand 17.99 mm\n  lblEventsSORA [-1] Events\n  lblNoA [-1] #\n  lblLocationA [-1] Distance\n",
      "PageFooterBand 5.29 mm\n  lblFooter [-2] Trace report printed by quorvex",
  };
  for (const char* e : expected) EXPECT_TRUE(dump.contains(QString::fromUtf8(e))) << e << "\n---\n" << dump.toStdString();
  // The acquisition and analysis values, in their order.
  EXPECT_TRUE(QRegularExpression("TrcMemo \\[0\\] 01\\.01\\.1971   00:00:00 \\| QX-100 \\S+SN123 \\| SM-1550 \\| n=1\\.49896 \\| "
                                 "BC=.* \\| Lmax=.* \\| L1=.* \\| L2=.* \\| dL=.* \\| TP=.* \\| Nav=4096 \\| LT=.* \\| RT=.* \\| "
                                 "ET=.* \\| CT=0\\.300 dB/km\n")
                  .match(dump)
                  .hasMatch())
      << dump.toStdString();
  // The trace picture holds the trace: some dark and some coloured pixels besides white.
  const QImage& picture = frm.imgTrc->Picture;
  int nonWhite = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) nonWhite += (picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(nonWhite, 500);
}

TEST_F(TraceReport, LandscapeTablesShareTheirRows) {
  TfrmPrint frm;
  frm.Build(&list, &value, 1, &view);
  TReportDocument doc = frm.RunReport();
  ASSERT_EQ(doc.Pages.size(), 1u);
  QString dump = DumpReportDocument(doc);
  EXPECT_EQ(dump.count("  QRSubDetail "), 10) << dump.toStdString();
  EXPECT_FALSE(dump.contains("ColumnBand"));
  EXPECT_FALSE(dump.contains("ColumnHeaderBand"));  // the captions repeat only from page 2
  EXPECT_TRUE(dump.contains("    lblNoV 5.30,0.00: 2\n    lblFV 9.80,0.00: R\n    lblLocationV 14.80,0.00: 2.2222\n"))
      << dump.toStdString();
  EXPECT_TRUE(dump.contains("    lblLoss3V 214.60,0.00: ?\n")) << dump.toStdString();
}

TEST_F(TraceReport, PortraitPutsTheSectionsUnderTheEvents) {
  TfrmPrint frm;
  frm.Build(&list, &value, 1, &view);
  frm.Report.Portrait = true;
  TReportDocument doc = frm.RunReport();
  QString dump = DumpReportDocument(doc);
  // Two caption bands: the events', then the sections' at the left margin.
  EXPECT_EQ(dump.count("  DetailBand "), 2) << dump.toStdString();
  EXPECT_TRUE(dump.contains("    lblEventsXKM 5.30,1.10: Sections\n")) << dump.toStdString();
  EXPECT_TRUE(dump.contains("    lblNo1V 5.30,0.00: 3\n")) << dump.toStdString();
  EXPECT_EQ(dump.count("  QRSubDetail "), 13);
}

TEST_F(TraceReport, PdfHoldsHeaderTablesFooterAndCyrillic) {
  std::string path = dir.File("report.pdf");
  ASSERT_EQ(printer.Export(&list, &value, &view, QString::fromStdString(path)), 1);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("%PDF-"));
#ifndef QV_PDFTOTEXT
  GTEST_SKIP() << "pdftotext is not installed";
#endif
  QString text = Text(QString::fromStdString(path));
  for (const char* s : {"/traces/north/cable1.sor", "End-to-end loss:", "Events", "Sections", "Splice loss",
                        "Cumulative", "4.112", "*0.320", "муфта", "Trace report printed by quorvex"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
  // The tables are aligned: event 9's distance and the section 2 number stand in their columns.
  EXPECT_TRUE(QRegularExpression("\\n\\s*9\\s+R\\s+10\\.0000\\s+>3\\.000\\s+-20\\.000").match(text).hasMatch()) << text.toStdString();
  // The first page as a picture (written beside the PDF for a look): the PDF's own drawing of the
  // trace picture is there, dark pixels where the picture is.
  QProcess ppm;
  ppm.start(QV_PDFTOPPM, {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(path),
                          QString::fromStdString(dir.File("trace_report_pdf"))});
  ASSERT_TRUE(ppm.waitForFinished(30000));
  QImage page(QString::fromStdString(dir.File("trace_report_pdf.png")));
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 1169, 1);  // 297 mm at 100 dpi: landscape
  int dark = 0;
  for (int y = 60; y < 340; ++y)
    for (int x = 60; x < 560; ++x) dark += qGray(page.pixel(x, y)) < 160;
  EXPECT_GT(dark, 1000);
}

TEST_F(TraceReport, RtfIsBalancedAndHoldsTheTables) {
  std::string path = dir.File("report.rtf");
  ASSERT_EQ(printer.Export(&list, &value, &view, QString::fromStdString(path)), 1);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray rtf = file.readAll();
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  int depth = 0;
  for (qsizetype i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;  // an escaped brace is text
      continue;
    }
    depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
    ASSERT_GE(depth, 0) << i;
  }
  EXPECT_EQ(depth, 0);
  for (const char* s : {"Splice loss", "Cumulative loss", "4.112", "*0.320", "\\u1084?\\u1091?\\u1092?", "\\pngblip"})
    EXPECT_TRUE(rtf.contains(s)) << s;
}

TEST_F(TraceReport, DocumentNames) {
  const struct {
    const char* name;
    const char* ext;
    const char* result;
  } cases[] = {
      {"/tmp/a", ".pdf", "/tmp/a.pdf"},      {"/tmp/a.pdf", ".pdf", "/tmp/a.pdf"},
      {"/tmp/a.PDF", ".pdf", "/tmp/a.PDF.pdf"}, {"/tmp/x.pdf.old", ".pdf", "/tmp/x.pdf.old"},
      {"/tmp/a.rtf", ".rtf", "/tmp/a.rtf"},  {"/tmp/a", ".rtf", "/tmp/a.rtf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportDocumentName(c.name, c.ext).toStdString(), c.result);
}

TEST_F(TraceReport, CancelledSaveWritesNothing) {
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);  // builds only
  TfrmPrint* frm = printer.ReportWindow();
  ASSERT_NE(frm, nullptr);
  frm->ChooseFile = [](QString&, int&) { return false; };
  EXPECT_TRUE(frm->SaveReport());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_TRUE(prompter.requests.empty());
}

TEST_F(TraceReport, SetupFileFailuresAreReported) {
  prefs.PrintEx = 1;
  prefs.PrintExSetupFile = "";  // the folder itself cannot be read as a document
  EXPECT_EQ(printer.Print(&list, &value, 9, &view), 0);
  prefs.PrintExSetupFile = "missing._pe";
  EXPECT_EQ(printer.Print(&list, &value, 9, &view), 0);
  ASSERT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(prompter.requests[1].text.toStdString(), "Error reading print setup file.");
  EXPECT_EQ(prompter.requests[1].caption.toStdString(), "missing._pe");
  EXPECT_EQ(prompter.requests[1].icon, TPromptIcon::Error);
}

TEST_F(TraceReport, PrintWithoutPrinterIsReported) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed";
  EXPECT_EQ(printer.Print(&list, &value, kPrintPrint, &view), 0);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text.toStdString(), "Print error!");
  EXPECT_EQ(prompter.requests[0].caption.toStdString(), "!");
}

TEST_F(TraceReport, UnwritableDocumentIsReported) {
  EXPECT_EQ(printer.Export(&list, &value, &view, QString::fromStdString(dir.File("no/such/folder/r.pdf"))), 0);
  EXPECT_EQ(printer.Export(&list, &value, &view, QString::fromStdString(dir.File("no/such/folder/r.rtf"))), 0);
  ASSERT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(prompter.requests[0].text.toStdString(), "Print error!");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(TraceReport, ReportSectionOnlyDropsTheTitleContents) {
  UseSetup("[report]\nMargin.Left=15\n");
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);
  TfrmPrint& frm = *printer.ReportWindow();
  EXPECT_TRUE(frm.TitleBand->Items().empty());
  EXPECT_TRUE(frm.PageHeaderBand->Items().empty());
  EXPECT_NE(frm.PageFooterBand->Find("lblFooter"), nullptr);
  TReportDocument doc = frm.RunReport();
  QString dump = DumpReportDocument(doc);
  EXPECT_EQ(dump.count("  QRSubDetail "), 10);
  EXPECT_TRUE(dump.contains("  DetailBand 15.00,")) << dump.toStdString();
}

TEST_F(TraceReport, SetupItemsTextsAndPictures) {
  UseSetup("[header]\nHeight=0\nItems=2\nItem01=10, 5, 0, 0|*FN, *DTS|B|12\nItem02=0,0,20,12|\"Cable \" CID|I\n"
           "[title]\nHeight=70\nItems=1\nItem01=0, 0, 100, 60|IMG|OCG\n");
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);
  TfrmPrint& frm = *printer.ReportWindow();
  TReportItem* text = frm.PageHeaderBand->Find("Item01");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Lines, (QStringList{"FN :cable1.sor", "01.01.1971   00:00:00"}));
  EXPECT_TRUE(text->Font.Bold);
  EXPECT_EQ(text->Font.Size, 12);
  EXPECT_GT(text->Width, 20);  // sized to its text
  EXPECT_EQ(frm.PageHeaderBand->Find("Item02")->Lines, QStringList{"Cable CAB-7"});
  // The lowest item bottom (the 12 mm of item 2, in whole pixels) and 5 pixels.
  EXPECT_NEAR(frm.PageHeaderBand->Height, (std::max(45, static_cast<int>((5 + text->Height) * 96 / 25.4)) + 5) * 25.4 / 96, 1e-9);
  TReportItem* picture = frm.TitleBand->Find("Item01");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Picture.size(), QSize(378, 227));
  EXPECT_TRUE((picture->Frame == TReportFrame{true, true, true, true}));
  int coloured = 0;
  for (int y = 0; y < picture->Picture.height(); ++y)
    for (int x = 0; x < picture->Picture.width(); ++x) {
      QRgb p = picture->Picture.pixel(x, y);
      coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
    }
  EXPECT_GT(coloured, 100);  // the trace in its colour
  EXPECT_EQ(frm.PageFooterBand->Find("lblFooter")->Top, 5.29);  // below the footer's height
}

// Text items of a set-up file in their own character set: a GB2312 literal in an item of
// character set 134, a code page 1251 literal in one of 204 and in one that names none. A
// field beside a literal keeps its own kind (the trace's comment is code page 1251 whatever
// the item's set).
const char kCharsetItems[] =
    "[header]\nHeight=0\nItems=3\n"
    "Item01=5, 1, 0, 0|\"\xB2\xE2\xCA\xD4\xB1\xA8\xB8\xE6\" CMT|B|12|134\n"  // 测试报告 in GB2312
    "Item02=5, 12, 0, 0|\"\xCE\xF2\xF7\xB8\xF2\"|B|12|204\n"                 // Отчёт in code page 1251
    "Item03=5, 23, 0, 0|\"\xF2\xF0\xE0\xF1\xF1\xE0\"|B|12\n";                // трасса in code page 1251

TEST_F(TraceReport, SetupTextItemsPrintInTheirOwnCharacterSet) {
  UseSetup(kCharsetItems);
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);
  TfrmPrint& frm = *printer.ReportWindow();
  struct Expected {
    const char* item;
    int charset;
    QStringList lines;
  } const cases[] = {
      {"Item01", 134, {QString::fromUtf8("测试报告муфта")}},
      {"Item02", 204, {QString::fromUtf8("Отчёт")}},
      {"Item03", 204, {QString::fromUtf8("трасса")}},  // no set named: the report font's
  };
  for (const Expected& c : cases) {
    TReportItem* item = frm.PageHeaderBand->Find(c.item);
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_EQ(item->Lines, c.lines) << c.item << ": " << item->Lines.join('|').toStdString();
    EXPECT_EQ(item->Font.Charset, c.charset) << c.item;
  }
  const QString dump = DumpReportDocument(frm.RunReport());
  for (const char* s : {"测试报告муфта", "Отчёт", "трасса"})
    EXPECT_TRUE(dump.contains(QString::fromUtf8(s))) << s << "\n" << dump.toStdString();

  // The document, read back as text.
  const std::string path = dir.File("charsets.pdf");
  ASSERT_EQ(printer.Export(&list, &value, &view, QString::fromStdString(path)), 1);
  const QString text = Text(QString::fromStdString(path));
  for (const char* s : {"测试报告муфта", "Отчёт", "трасса"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromUtf8("ІвКФ"))) << text.toStdString();
}

TEST_F(TraceReport, SetupTextItemsInTheirCharacterSetInThePreview) {
  UseSetup(kCharsetItems);
  // The preview runs modally; a user looks at it and closes it.
  bool seen = false;
  int ink = 0;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    dialog->resize(900, 700);
    QApplication::processEvents();
    const QImage shot = dialog->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) ink += qGray(shot.pixel(x, y)) < 96;
    shot.save(QString::fromStdString(dir.File("charsets_preview.png")));
    dialog->reject();
  });
  ASSERT_EQ(printer.Print(&list, &value, kPrintPreview, &view), 1);
  ASSERT_TRUE(seen) << "the preview was not shown";
  EXPECT_GT(ink, 100);
  // The pages the preview drew hold the items in their own sets.
  const QString dump = DumpReportDocument(printer.ReportWindow()->RunReport());
  for (const char* s : {"测试报告муфта", "Отчёт", "трасса"})
    EXPECT_TRUE(dump.contains(QString::fromUtf8(s))) << s << "\n" << dump.toStdString();
}

TEST_F(TraceReport, PerTraceReportInColumns) {
  AddTraces(2);
  UseSetup("[report]\nColumns=2\n[detail]\nHeight=50\nItems=1\nItem01=0,0,80,5|FN|\n");
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);
  TfrmPrint& frm = *printer.ReportWindow();
  EXPECT_EQ(frm.Group, 1);
  TReportDocument doc = frm.RunReport();
  QString dump = DumpReportDocument(doc);
  EXPECT_EQ(dump.count("  ColumnBand "), 3) << dump.toStdString();
  EXPECT_FALSE(dump.contains("QRSubDetail"));
  for (const char* name : {"Item01 0.00,0.00: cable1.sor", "Item01 0.00,0.00: cable2.sor", "Item01 0.00,0.00: cable3.sor"})
    EXPECT_TRUE(dump.contains(name)) << name << "\n" << dump.toStdString();
  // Two page columns of (277 - 0.5) / 2 mm under the (now empty) title band; the third trace
  // on the next page.
  EXPECT_TRUE(dump.contains("  ColumnBand 10.00,116.37 138.25x50.00\n    Item01 0.00,0.00: cable1.sor\n"
                            "  ColumnBand 148.75,116.37 138.25x50.00\n    Item01 0.00,0.00: cable2.sor\n"))
      << dump.toStdString();
  EXPECT_EQ(doc.Pages.size(), 2u);
}

TEST_F(TraceReport, PageBreaksFromTheSetup) {
  // A column header with a page break: the tables start on the page after the title.
  UseSetup("[column]\nHeight=18\nPageBreak=1\n");
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);
  TReportDocument doc = printer.ReportWindow()->RunReport();
  ASSERT_EQ(doc.Pages.size(), 2u);
  QString first = DumpReportDocument(TReportDocument{doc.Width, doc.Height, doc.Portrait, doc.Title, {doc.Pages[0]}});
  EXPECT_TRUE(first.contains("TitleBand"));
  EXPECT_FALSE(first.contains("DetailBand"));
  QString dump = DumpReportDocument(doc);
  EXPECT_EQ(dump.count("  QRSubDetail "), 10);
  // A caption band with a page break on a portrait page: each table on a page of its own.
  UseSetup("[report]\nPortrait=1\n[detail]\nHeight=18\nPageBreak=1\n");
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);
  doc = printer.ReportWindow()->RunReport();
  ASSERT_EQ(doc.Pages.size(), 3u) << DumpReportDocument(doc).toStdString();
  EXPECT_TRUE(DumpReportDocument(TReportDocument{doc.Width, doc.Height, true, {}, {doc.Pages[2]}}).contains("lblEventsXKM"));
}

TEST_F(TraceReport, MonochromePrint) {
  UseSetup("[header]\nColor=192, 192, 192\nHeight=10\nItems=2\nItem01=0,0,50,5|\"blue\"||||0, 0, 255\n"
           "Item02=60,0,50,5|\"white\"||||255, 255, 255\n");
  prefs.PrintColor = 0;
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);
  TfrmPrint& frm = *printer.ReportWindow();
  EXPECT_EQ(frm.PageHeaderBand->Color, clWhite);
  EXPECT_EQ(frm.PageHeaderBand->Find("Item01")->Font.Color, clBlack);
  EXPECT_EQ(frm.PageHeaderBand->Find("Item02")->Font.Color, clWhite);
}

TEST_F(TraceReport, PreviewOpensOffscreenAndPageLooksRight) {
  TfrmPrint frm;
  frm.Preferences = &prefs;
  frm.Colours = &colours;
  frm.Build(&list, &value, 1, &view);
  TReportDocument doc = frm.RunReport();
  QImage page = RenderReportPageImage(doc, 0, 150);
  int printed = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) printed += qGray(page.pixel(x, y)) < 96;
  EXPECT_GT(printed, 2000) << "the page shows its header, picture and tables";
  EXPECT_TRUE(page.save(QString::fromStdString(dir.File("trace_report_page1.png"))));
  TfrmPrint again;
  again.Build(&list, &value, 1, &view);
  auto dialog = again.CreatePreview();
  dialog->resize(900, 700);
  dialog->show();
  QApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
  QImage shot = dialog->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // The preview shows a page: white paper with dark print on it.
  int white = 0, ink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const int gray = qGray(shot.pixel(x, y));
      white += gray > 250;
      ink += gray < 96;
    }
  EXPECT_GT(white, shot.width() * shot.height() / 20);
  EXPECT_GT(ink, 100);
  EXPECT_TRUE(shot.save(QString::fromStdString(dir.File("trace_report_preview.png"))));
  dialog->close();
}

}  // namespace

// The report form is never shown: its save dialog and its preview come up over the window the
// user works in, not at the hidden form's corner of the screen.
TEST_F(TraceReport, ItsDialogsComeUpOverTheActiveWindow) {
  QWidget main;
  main.setGeometry(420, 330, 700, 500);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  ASSERT_EQ(printer.Print(&list, &value, 9, &view), 1);  // builds only
  TfrmPrint* frm = printer.ReportWindow();
  ASSERT_NE(frm, nullptr);

  std::unique_ptr<QPrintPreviewDialog> preview = frm->CreatePreview();
  EXPECT_EQ(preview->parentWidget(), &main);
  preview.reset();

  QWidget* owner = nullptr;
  QPoint centre;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    owner = dialog->parentWidget();
    centre = dialog->frameGeometry().center();
    dialog->reject();
  });
  EXPECT_TRUE(frm->SaveReport());  // cancelled: nothing written
  EXPECT_EQ(owner, &main);
  EXPECT_TRUE(main.frameGeometry().contains(centre)) << centre.x() << "," << centre.y();
}
