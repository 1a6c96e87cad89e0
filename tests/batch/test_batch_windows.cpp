// The batch windows offscreen: the fibre data dialog, the batch editor (rows, titles, mode,
// files, drag, clear) and the batch report as PDF and picture.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include "app/batch/BatchCommands.h"
#include "app/batch/BatchText.h"
#include "app/batch/sd_AddData.h"
#include "app/batch/sd_Batch.h"
#include "app/batch/sd_PrintR.h"
#include "core/BatchFixture.h"
#include "tests/support/PdfText.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"
#include "ui/report/TReportRender.h"

using namespace batch_test;

namespace {


// Batch texts are code page 1251 bytes.
std::string Cp(const char* utf8) { return BatchFromQt(QString::fromUtf8(utf8)); }

// Pixels of a window's picture that are text-dark inside one of its controls.
int DarkPixelsIn(const QImage& picture, const QWidget* window, const QWidget* control) {
  // mapTo gives the control's corner in window coordinates, which match the picture's own since
  // grab() draws the whole window from its top left.
  const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
  int n = 0;
  // bottom() and right() of a QRect are its last pixels, not one past them, hence <=. The second
  // bound stops at the picture's edge when a control reaches beyond it.
  for (int y = area.top(); y <= area.bottom() && y < picture.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < picture.width(); ++x) n += qGray(picture.pixel(x, y)) < 96;
  return n;
}

}  // namespace

TEST(AddDataDialog, FieldsCaptionsAndResult) {
  TfrmAddData dialog(nullptr, nullptr, 4);
  ASSERT_EQ(dialog.Edits.size(), 4u);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Дополнительные параметры"));
  QStringList captions;
  for (QLabel* l : dialog.Labels) captions << l->text();
  EXPECT_EQ(captions, (QStringList{"ОМ №", QStringLiteral("Цвет ОM"), "Тип ОВ", "Цвет ОВ"}));
  // A Cyrillic М looks the same on screen, so this pins the letter by its code. Index 6 is the
  // last character: four letters, a space, О, then M.
  EXPECT_EQ(dialog.Labels[1]->text().at(6), QLatin1Char('M'));  // a Latin M
  // One row: left 10, 117, 224, 331; labels above, centred, same width.
  for (int i = 0; i < 4; ++i) {
    // The step of 107 is the width of 100 plus a gap of 7, so the fourth edit starts at 10 + 321 =
    // 331.
    EXPECT_EQ(dialog.Edits[i]->geometry(), QRect(10 + 107 * i, 40, 100, 21));
    EXPECT_EQ(dialog.Labels[i]->geometry().left(), dialog.Edits[i]->geometry().left());
    EXPECT_EQ(dialog.Labels[i]->geometry().top(), 40 - 10 - 4);
  }
  EXPECT_EQ(dialog.width(), 10 + 4 * 107 + 20);

  // Two texts: the first two edits, the other two stay empty.
  dialog.SetTexts({"7", "red"});
  EXPECT_EQ(dialog.Edits[1]->text(), "red");
  EXPECT_EQ(dialog.Edits[2]->text(), "");
  dialog.Edits[3]->setText("blue");
  // The handler is called directly, with no exec() and no event loop. Result must keep one text
  // for each edit, so the untouched third one comes back as an empty string.
  dialog.btnOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Result, (QStringList{"7", "red", "", "blue"}));
  const QImage picture = dialog.grab().toImage();
  EXPECT_GT(DarkPixelsIn(picture, &dialog, dialog.Edits[3]), 10) << "the typed text shows";
  // The zero here gives the check above its meaning: the frame and background of an edit add no
  // dark pixels, so those counted in the last edit are its text.
  EXPECT_EQ(DarkPixelsIn(picture, &dialog, dialog.Edits[2]), 0) << "an empty edit shows no text";
  TTempDir dir;
  EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("batch_adddata.png"))));
}

TEST(AddDataDialog, ManyFieldsWrapToNewRows) {
  TfrmAddData dialog(nullptr, nullptr, 6);
  // The fifth field starts a second row at the left margin, its top at 40 + 42 + 4 = 86.
  EXPECT_EQ(dialog.Edits[4]->geometry().topLeft(), QPoint(10, 40 + 2 * 21 + 4));
  EXPECT_EQ(dialog.Edits[5]->geometry().left(), 117);
  // There are only four captions, so the label of the sixth field exists but stays empty.
  EXPECT_TRUE(dialog.Labels[5]->text().isEmpty());
}

// Starts each test with three traces on disk and three entries in the list, in the order a, b, c.
// The forms hold a pointer to the list, so they are locals of the tests and go before the fixture
// does.
struct BatchEditorTest : ::testing::Test {
  TTempDir dir;
  CountingAnalysis analysis;
  TBatchDataList list;
  TRecordingPrompter prompter;
  void SetUp() override {
    for (const char* name : {"a.sor", "b.sor", "c.sor"}) {
      auto trc = WriteTrace(dir.File(name));
      AddToBatch(list, *trc, nullptr);
    }
    // The list keeps titles as code page 1251 bytes while the edits show Unicode, so the tests
    // convert with Cp whenever they compare the two.
    list.Titles[0] = Cp("ОКЛБ-3");
  }
  // Column 1 holds the file name and rows count from 0. item() returns null for a cell never
  // filled, so only ask for rows that the grid shows.
  QString Cell(TfrmBatch& f, int row) { return f.gridBatchData->item(row, 1)->text(); }
};

TEST_F(BatchEditorTest, ShowsEntriesTitlesAndMode) {
  TfrmBatch form(nullptr, &list, 8);
  ASSERT_EQ(form.gridBatchData->rowCount(), 3);
  // The number column counts from 1, so the row at index 2 shows 3.
  EXPECT_EQ(form.gridBatchData->item(2, 0)->text(), "3");
  EXPECT_EQ(Cell(form, 1), QString::fromStdString(dir.File("b.sor")));
  EXPECT_EQ(form.gridBatchData->horizontalHeaderItem(1)->text(), QStringLiteral("Наименование"));
  EXPECT_EQ(form.Selected, -1);
  ASSERT_EQ(form.TitleEdits.size(), 8u);
  EXPECT_EQ(form.TitleEdits[0]->text(), QStringLiteral("ОКЛБ-3"));
  // Two edits per row: 10 and 167, then the next row 52 lower.
  EXPECT_EQ(form.TitleEdits[1]->geometry(), QRect(167, 30, 150, 21));
  EXPECT_EQ(form.TitleEdits[2]->geometry(), QRect(10, 82, 150, 21));
  EXPECT_EQ(form.TitleLabels[6]->text(), QStringLiteral("Дата изгогтовления"));
  // Labels sit 14 above their edit, as in the fibre data dialog, so the second row's are at 68.
  EXPECT_EQ(form.TitleLabels[2]->geometry().top(), 82 - 10 - 4);
  EXPECT_FALSE(form.edtProtocolName->isEnabled());
  EXPECT_TRUE(form.cbxSavePath->isChecked());

  // Changing the index fires the combo box's signal, so the mode reaches the list at once and the
  // protocol field is enabled without a further call.
  form.cbxReportMode->setCurrentIndex(1);
  EXPECT_EQ(list.GetMode(), 1);
  EXPECT_TRUE(form.edtProtocolName->isEnabled());
  EXPECT_TRUE(form.lblProtocol->isEnabled());
  form.edtProtocolName->setText(QStringLiteral("П-1"));
  // setText moves no focus, so the test calls the exit handler itself to bring the name into the
  // list.
  form.edtProtocolNameExit();
  EXPECT_EQ(list.GetProtocol(), Cp("П-1"));
  form.TitleEdits[3]->setText("S/N 5");
  form.StoreTitles();
  EXPECT_EQ(list.GetTitle(3), "S/N 5");
  const QImage picture = form.grab().toImage();
  EXPECT_GT(DarkPixelsIn(picture, &form, form.TitleEdits[3]), 10) << "the title's text shows";
  // This directory hides the fixture's dir from here to the end of the test.
  TTempDir dir;
  EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("batch_editor.png"))));
}

TEST_F(BatchEditorTest, DraggingARowSwapsTwoEntriesAndRemoveDeletes) {
  TfrmBatch form(nullptr, &list, 8);
  // Pointers are taken before the drag so that the checks follow the entries themselves and not
  // merely equal contents.
  TBatchData* first = list.GetEntry(0);
  TBatchData* third = list.GetEntry(2);
  // A drag of row 1 onto row 3 by the row header.
  form.gridBatchData->verticalHeader()->moveSection(0, 2);
  EXPECT_EQ(list.GetEntry(0), third);
  EXPECT_EQ(list.GetEntry(2), first);
  // The header has to return to its natural order after the list has changed; otherwise the move
  // would show twice, once in the entries and once in the header.
  EXPECT_EQ(form.gridBatchData->verticalHeader()->visualIndex(0), 0) << "the grid shows the list again";
  EXPECT_EQ(Cell(form, 0), QString::fromStdString(dir.File("c.sor")));
  // This handler counts rows from 1, so (2, 1) swaps the first two entries: c, b, a becomes b, c,
  // a.
  form.gridBatchDataRowMoved(2, 1);
  EXPECT_EQ(list.GetEntry(0)->Trace->FileName, TString(dir.File("b.sor").c_str()));

  form.gridBatchData->setCurrentCell(1, 1);
  // Removes the current row, index 1, which is now c. That leaves b, a, so the entry first dragged
  // away ends up at index 1.
  form.SpeedButton1Click();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(form.gridBatchData->rowCount(), 2);
  EXPECT_EQ(list.GetEntry(1), first);
}

TEST_F(BatchEditorTest, DoubleClickEditsTheSelectedEntrysFields) {
  TfrmBatch form(nullptr, &list, 8);
  QStringList shown;
  // EditFields stands in for the dialog: it gets the entry's texts, may change them, and returns
  // true for OK or false for Cancel.
  form.EditFields = [&](QStringList& texts) {
    shown = texts;
    texts = {"1", QStringLiteral("красный"), "G652", "blue"};
    return true;
  };
  form.gridBatchDataSelectCell(0, 2);  // column 0 selects nothing
  EXPECT_EQ(form.Selected, -1);
  // The arguments are column and row, the row counted from 1, so row 2 selects entry 1.
  form.gridBatchDataSelectCell(1, 2);
  EXPECT_EQ(form.Selected, 1);
  form.gridBatchDataDblClick();
  EXPECT_EQ(shown, QStringList({"", "", "", ""}));
  EXPECT_EQ(list.GetEntry(1)->Fields, (TBatchTexts{"1", Cp("красный"), "G652", "blue"}));
  // An accepted edit drops the selection, which is why the test selects the cell again before the
  // next double click.
  EXPECT_EQ(form.Selected, -1);
  // Cancel changes nothing.
  form.EditFields = [](QStringList& texts) {
    // The texts are changed before Cancel on purpose: the form must work on a copy and drop it
    // when the hook returns false.
    texts = {"x"};
    return false;
  };
  form.gridBatchDataSelectCell(1, 2);
  form.gridBatchDataDblClick();
  EXPECT_EQ(list.GetEntry(1)->GetField(0), "1");
}

TEST_F(BatchEditorTest, SaveOpenAddAndClear) {
  TfrmBatch form(nullptr, &list, 8);
  QString asked;
  form.ChooseSaveFile = [&](const QString& filter) {
    asked = filter;
    // The name has no extension, so the form has to add .rfl itself, as the exists check shows.
    return QString::fromStdString(dir.File("saved"));
  };
  form.cbxSavePath->setChecked(false);
  form.btnSaveClick();
  EXPECT_EQ(asked, "Trc List (*.rfl) |*.rfl");
  ASSERT_TRUE(std::filesystem::exists(dir.File("saved.rfl")));
  EXPECT_TRUE(prompter.requests.empty());

  // A save that fails is reported, not passed over.
  form.ChooseSaveFile = [&](const QString&) { return QString::fromStdString(dir.File("none/x.rfl")); };
  // The directory "none" was never created, so the file cannot be opened for writing. The earlier
  // save left no request, so the one counted here belongs to this failure.
  form.btnSaveClick();
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);

  // Clear: No keeps the list, Yes empties it (one empty row).
  prompter.answers = {TPromptAnswer::No, TPromptAnswer::Yes};
  // Answers are used in order, so this first click gets No and the second gets Yes.
  form.BitBtn1Click();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(prompter.requests.back().text, QStringLiteral("Удалить все элементы списка?"));
  EXPECT_EQ(prompter.requests.back().caption, "?");
  form.BitBtn1Click();
  EXPECT_EQ(list.Count(), 0);
  // An empty list still shows one blank row, so the grid's row count must not be taken for the
  // number of entries.
  EXPECT_EQ(form.gridBatchData->rowCount(), 1);
  EXPECT_EQ(form.gridBatchData->item(0, 1)->text(), "");
  // Saving an empty list asks for nothing.
  form.ChooseSaveFile = [&](const QString&) -> QString { ADD_FAILURE() << "asked"; return {}; };
  form.btnSaveClick();

  // Open the saved list again; then add one good trace file and one that is not a trace.
  form.ChooseOpenFile = [&](const QString&) { return QString::fromStdString(dir.File("saved.rfl")); };
  form.btnOpenClick();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(form.gridBatchData->rowCount(), 3);
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // the form reads them.
  std::ofstream(dir.File("junk.sor")) << "junk";
  for (const char* name : {"a.sor", "junk.sor"}) {
    // The name is captured by value because the hook stays in the form after this turn of the
    // loop, when the loop variable is gone.
    form.ChooseOpenFile = [&, name](const QString& filter) {
      EXPECT_EQ(filter, "Trc List (*.sor) |*.sor");
      return QString::fromStdString(dir.File(name));
    };
    form.SpeedButton2Click();
  }
  // Three reopened entries plus a.sor make four: a file already in the list is accepted again, and
  // the junk file adds nothing.
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetEntry(3)->Fields, TBatchTexts(4, std::string()));
}

TEST_F(BatchEditorTest, ExitStoresTitlesAndAsksToOpenTheList) {
  TfrmBatch form(nullptr, &list, 8);
  form.TitleEdits[7]->setText("120");
  // OK stores the titles by itself, with no earlier call of StoreTitles.
  form.btnOkClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(list.GetTitle(7), "120");
  TfrmBatch again(nullptr, &list, 8);
  again.cbxOpenInQuorvex->setChecked(true);
  again.btnOkClick();
  // A result of its own, apart from Accepted, tells the caller to open the traces; the files then
  // come in list order.
  EXPECT_EQ(again.result(), TfrmBatch::kResultOpenList);
  EXPECT_EQ(BatchFilesToOpen(list), (std::vector<std::string>{dir.File("a.sor"), dir.File("b.sor"), dir.File("c.sor")}));
}

struct BatchReportTest : ::testing::Test {
  TTempDir dir;
  TBatchDataList list;
  // Fills four entries and eight titles. Mode 0 gives the passport and mode 1 the protocol, whose
  // heading uses the number set at the end.
  void Fill(uint8_t mode) {
    const char* modules[] = {"1", "1", "2", "3"};
    // Values are in thousandths, so 210 prints as 0.210. The -1 entry counts as zero in the
    // average: 630 / 4 = 157.5 prints as 0.158, while dividing by three would give 0.210.
    const int aci[] = {210, 190, 230, -1};
    for (int i = 0; i < 4; ++i) {
      TBatchData* e = Entry(modules[i], i == 2 ? "G655" : "G652", aci[i], "f.sor", 1550);
      e->Fields[3] = Cp(i % 2 ? "синий" : "red");
      list.Add(e);
    }
    const char* titles[] = {"ОКЛБ-0,22", "ТУ 16.К71", "C-77", "Z-5", "D-9", "2000", "01.12.2026", "350"};
    for (int i = 0; i < 8; ++i) list.Titles[static_cast<size_t>(i)] = Cp(titles[i]);
    list.SetMode(mode);
    list.SetProtocol(Cp("П-12"));
  }
};

TEST_F(BatchReportTest, PassportAsPdf) {
#ifndef QV_PDFTOTEXT
  // GTEST_SKIP returns from the test, so nothing below it runs in a build without the tool.
  GTEST_SKIP() << "pdftotext is not installed";
#endif
  Fill(0);
  TfrmPrintR form(nullptr, &list);
  QImage logo(60, 30, QImage::Format_RGB32);
  // A new QImage holds undefined pixels until it is filled.
  logo.fill(Qt::blue);
  form.SetOrganisation(logo, QStringLiteral("Город, ул. Кабельная 1"));
  const QString pdf = QString::fromStdString(dir.File("passport.pdf"));
  ASSERT_TRUE(form.SavePdf(pdf)) << form.LastError.toStdString();
  QString text = PdfText(pdf);
  for (const char* s : {"Сопроводительный паспорт", "ОКЛБ-0,22", "C-77", "01.12.2026", "1550.0", "QX-100", "OM-42",
                        "Измеряемые параметры", "Предельное значение, дБ/км", "0.220", "Примечание:",
                        "Показатель преломления", "1.46820", "Город, ул. Кабельная 1", "Начальник ОТК", "350"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
  // Average over four entries, the last without a third event: (0.21 + 0.19 + 0.23 + 0) / 4.
  EXPECT_TRUE(text.contains("0.158")) << text.toStdString();
  // Rows in order: module 1 beside module 2, then fibre 2 of module 1, then module 3.
  qsizetype r1 = text.indexOf("0.210"), r2 = text.indexOf("0.190"), r3 = text.indexOf(QStringLiteral("?"));
  // indexOf gives -1 for a text not found, so r1 needs its own check; the rising order then proves
  // the other two were found. The question mark is what module 3 prints for its absent value.
  EXPECT_TRUE(r1 >= 0 && r1 < r2 && r2 < r3) << text.toStdString();
  QString firstRow = text.mid(r1 - 60, 160);
  EXPECT_TRUE(firstRow.contains("0.230")) << "module 2 beside module 1";
  // Both searches start at the notes heading, because the fibre types also occur in the rows above
  // it.
  EXPECT_LT(text.indexOf("G652", text.indexOf(QStringLiteral("Примечание:"))),
            text.indexOf("G655", text.indexOf(QStringLiteral("Примечание:"))));
  // A second render gives the same text.
  const QString pdf2 = QString::fromStdString(dir.File("again.pdf"));
  // Rendering again from the same form must not carry over counters or sums from the first run.
  ASSERT_TRUE(form.SavePdf(pdf2));
  EXPECT_EQ(PdfText(pdf2), text);
  QImage page = RenderReportPageImage(form.RunReport(), 0, 60);
  int ink = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) ink += qGray(page.pixel(x, y)) < 96;
  EXPECT_GT(ink, 1000) << "the first page shows its header and rows";
  EXPECT_TRUE(page.save(QString::fromStdString(dir.File("batch_report_page1.png"))));
}

// The logo and the address line come from quorvex.ini [passport], as the batch report command
// reads them: a picture beside the settings and a code page 1251 address.
TEST_F(BatchReportTest, OrganisationFromTheSettings) {
#ifndef QV_PDFTOTEXT
  GTEST_SKIP() << "pdftotext is not installed";
#endif
  Fill(0);
  QImage logo(60, 30, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  // The settings name the logo without a path, so it has to lie in the same directory as
  // quorvex.ini.
  ASSERT_TRUE(logo.save(QString::fromStdString(dir.File("logo.png"))));
  // Blue pixels of the first page: the logo's.
  auto bluePixels = [](TfrmPrintR& form) {
    const QImage page = RenderReportPageImage(form.RunReport(), 0, 60);
    // Only pure blue counts, with the alpha byte masked off, so blended pixels at the logo's edge
    // are left out.
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) n += (page.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
    return n;
  };
  const struct {
    const char* settings;
    bool logoShown;
    // Null means that the case makes no check on the address.
    const char* address;
  } cases[] = {
      {"[passport]\nlogo=logo.png\naddress=\xC3\xEE\xF0\xEE\xE4, \xF3\xEB. \xCA\xE0\xE1\xE5\xEB\xFC\xED\xE0\xFF 1\n", true,
       "Город, ул. Кабельная 1"},
      {"[passport]\nlogo=missing.png\naddress=\xC0\xE4\xF0\xE5\xF1\n", false, "Адрес"},
      {"[common]\nloglevel=0\n", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    // Truncation replaces the settings of the case before, and binary mode writes the address
    // bytes unchanged.
    std::ofstream(dir.File("quorvex.ini"), std::ios::binary | std::ios::trunc) << c.settings;
    // A new form for each case keeps the logo and address of the previous one out of the result.
    TfrmPrintR form(nullptr, &list);
    form.SetOrganisationFromSettings(dir.File("quorvex.ini"));
    const QString pdf = QString::fromStdString(dir.File("settings.pdf"));
    ASSERT_TRUE(form.SavePdf(pdf)) << form.LastError.toStdString();
    const QString text = PdfText(pdf);
    if (c.address) { EXPECT_TRUE(text.contains(QString::fromUtf8(c.address))) << text.toStdString(); }
    // A logo file that does not exist leaves the picture out but does not stop the report or the
    // address.
    EXPECT_EQ(bluePixels(form) > 100, c.logoShown);
  }
}

TEST_F(BatchReportTest, ProtocolHeadingAndNoLogo) {
#ifndef QV_PDFTOTEXT
  GTEST_SKIP() << "pdftotext is not installed";
#endif
  Fill(1);
  TfrmPrintR form(nullptr, &list);
  form.SetOrganisation(QImage(), QStringLiteral("Адрес завода"));
  const QString pdf = QString::fromStdString(dir.File("protocol.pdf"));
  ASSERT_TRUE(form.SavePdf(pdf));
  QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Протокол П-12")));
  EXPECT_FALSE(text.contains(QStringLiteral("Сопроводительный паспорт")));
  // The address was set, yet the protocol leaves it out. In the passport it is printed even when
  // the logo file is not found.
  EXPECT_FALSE(text.contains(QStringLiteral("Адрес завода")));
}

TEST_F(BatchReportTest, EmptyBatchPrintsTheDesignedTexts) {
  // Fill is not called, so the list is empty. The test reads the report's dump instead of a PDF
  // and therefore runs without pdftotext.
  TfrmPrintR form(nullptr, &list);
  TReportDocument doc = form.RunReport();
  QString dump = DumpReportDocument(doc);
  // With no entries the label keeps its designed text with a decimal comma; the filled passport
  // prints 0.220 with a point.
  EXPECT_TRUE(dump.contains("lblLimdDbKm 80.00,3.00: 0,220"));
  // The space after the name keeps a longer band name with the same beginning from being counted.
  EXPECT_EQ(dump.count("DetailBand1 "), 0);
  EXPECT_EQ(dump.count("DetailBand2 "), 1) << "one empty fibre-type row";
  EXPECT_TRUE(dump.contains("SummaryBand1") && dump.contains("SummaryBand2"));
}
