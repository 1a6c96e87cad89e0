// The information dialog in-process: fields into controls (golden texts, the tables of codes
// and rows), what OK, Copy and Paste write back, file mode with a file that cannot be read or
// written, the read-only state and its colours, and a picture of every page.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/SorCorpus.h"
#include "tests/support/TempDir.h"
#include "tests/tracecard/TabFit.h"
#include "tests/tracecard/TracecardFixtures.h"
#include "tools/tracecard/TTracecardClipboard.h"
#include "tools/tracecard/tc_Dlg.h"
#include "ui/TPrompter.h"
#include "trace/TTrc.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace tracecard_test;

namespace {

// The dialog is driven through its own controls and methods: a test prepares it with a document or
// a file, changes controls, calls Ok, Copy or Paste, and then looks at the trace, the file or the
// message boxes kept in prompter.requests. In trace mode the outcome is read from document; in
// file mode the file is read again. Result stays 0 until something has been accepted into an
// editable trace. Several tests prepare the same dialog more than once, because each preparation
// must undo the state the one before it left.
class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The document's path need not exist, as trace mode works on the data in memory and uses the
    // name for the caption and the clipboard.
    FillFixture(*document.Data);
    document.FileName = "/data/route/span 7.sor";
  }
  // Trace mode on the document.
  void Show(int readOnly = 0) { ASSERT_TRUE(dialog.PrepareDocument(&document, readOnly)); }

  // The dialog is constructed from the clipboard, so the clipboard must be declared before it:
  // members are built in this order and destroyed in reverse.
  TTracecardClipboard clipboard;
  TfrmTracecard dialog{clipboard};
  TRecordingPrompter prompter;
  TTrc document;
  TTempDir dir;
};

// Shown on its page (whichever page is the current one).
bool Shown(QWidget* w) { return !w->isHidden(); }

// Every widget below w, in creation order.
void Walk(QObject* w, std::vector<QWidget*>& out) {
  // A parent is listed before its children. An object that is no widget, such as a layout, is left
  // out, but the search still goes on below it.
  for (QObject* child : w->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) out.push_back(widget);
    Walk(child, out);
  }
}

// Every edit, combo box and check box of the dialog, page by page: name, whether it is
// shown, its text.
std::string FieldsText(TfrmTracecard& d) {
  std::ostringstream out;
  std::vector<QWidget*> widgets;
  // The pages are walked in a fixed order and each in creation order, so moving a control to
  // another page or creating it earlier changes the golden text.
  for (QWidget* page : {d.tbsGenParams, d.tbsSupParams, d.tbsMeasParams, d.tbsAnalyseParams}) Walk(page, widgets);
  for (QWidget* w : widgets) {
    const char* shown = Shown(w) ? "" : " (hidden)";
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      out << e->objectName().toStdString() << shown << ": " << e->text().toStdString() << "\n";
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      out << c->objectName().toStdString() << shown << ": " << c->currentIndex() << " " << c->currentText().toStdString()
          << "\n";
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
      out << b->objectName().toStdString() << shown << ": " << (b->isChecked() ? "on" : "off") << "\n";
    }
  }
  return out.str();
}

// The raw values behind some lines: AW 15502 is 1550.2 nm, NAV 16384 divided by NASF 4096 is 4, AT
// 1234 is 123.4 s or 02:03, BC 810 is -81.0 and RT 40000 is -40.000. EditL2 shows 1.0210 km over
// 1000 points, about 1.02 m a point, which EditLres shows as 1. Hidden controls are listed too, so
// their texts must be filled as well.
TEST_F(DialogTest, FieldsOfTheFixtureTrace) {
  Show();
  EXPECT_EQ(FieldsText(dialog),
            "EditDTS: 14.11.2023   22:13:20\n"
            "EditCID: Cable 7\n"
            "EditFID: Fibre 12\n"
            "cbxFT: 1 [G.652] Conventional SMF\n"
            "EditNW (hidden): 1550\n"
            "EditOL: Exchange North\n"
            "EditTL: Cabinet 9\n"
            "cbxCDF: 1 as-repaired\n"
            "cbxTT: 0 standard trace\n"
            "EditCCD: CC-41\n"
            "EditUO (hidden): 0\n"
            "EditOP: M. Ortega\n"
            "EditCMT: after repair\n"
            "EditSN: Quorvex Labs\n"
            "EditMFID: ZD-5-2 \n"
            "EditOTDR: MF-1001\n"
            "EditOMID: OM-15\n"
            "EditOMSN: 778\n"
            "EditSR: 2.14\n"
            "EditOT: bench\n"
            "EditAW: 1550.2\n"
            "EditGI: 1.46820\n"
            "EditLmax: 10\n"
            "EditL1: 0.0000\n"
            "EditL2: 1.0210\n"
            "EditLres: 1\n"
            "EditPulse: 1000\n"
            "EditNAV: 4\n"
            "EditTime (hidden): 02:03\n"
            "EditRefresh (hidden): 123.4\n"
            "cbxHiRes: on\n"
            "cbxLoPow: off\n"
            "cbxAutoPrm: on\n"
            "EditBC: -81.0\n"
            "EditLT: 0.200\n"
            "EditRT: -40.000\n"
            "EditET: 3.000\n"
            "EditCT: 0.250\n");
}

TEST_F(DialogTest, CaptionsAndUnitLabels) {
  Show();
  // The caption takes the last part of /data/route/span 7.sor, without the folders.
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Information - [span 7.sor]");
  // The ampersand is part of the text: Qt turns it into the keyboard mnemonic.
  EXPECT_EQ(dialog.btnOk->text().toStdString(), "&OK");
  EXPECT_EQ(dialog.btnCancel->text().toStdString(), "&Cancel");
  EXPECT_EQ(dialog.btnCopy->text().toStdString(), "Copy");
  EXPECT_EQ(dialog.btnPaste->text().toStdString(), "Paste");
  EXPECT_EQ(dialog.lblCMT->text().toStdString(), "Comment:");
  EXPECT_EQ(dialog.lblOMSN->text().toStdString(), "Optical Module S/N:");
  EXPECT_EQ(dialog.lblNAV->text().toStdString(), "Number of &averaging - 4096*Nav:");
  EXPECT_EQ(dialog.cbxAutoPrm->text().toStdString(), "Parameters were selected automaticaly");
  EXPECT_EQ(dialog.lblTH->title().toStdString(), "Analysis thresholds");
  const char* tabs[] = {"General", "Supplier Parameters", "Measurement parameters", "Analysis Parameters"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.pgcTrcInfo->tabText(i).toStdString(), tabs[i]);
  EXPECT_EQ(dialog.lblAWUnit->text().toStdString(), "nm");
  EXPECT_EQ(dialog.lblLmaxUnit->text().toStdString(), "km");
  EXPECT_EQ(dialog.lblLresUnit->text().toStdString(), "m");
  EXPECT_EQ(dialog.lblPulseUnit->text().toStdString(), "ns");
  EXPECT_EQ(dialog.lblBCU->text().toStdString(), "dB");
  EXPECT_EQ(dialog.lblCTU->text().toStdString(), "dB/km");
  EXPECT_EQ(dialog.cbxCDF->count(), 3);
  EXPECT_EQ(dialog.cbxTT->itemText(3).toStdString(), "reference");
  // 480 x 331, wider only by what the longest fibre type needs in the font.
  EXPECT_EQ(dialog.height(), 331);
  // The height is exact but the width is a lower bound, since it depends on the font of the
  // machine.
  EXPECT_GE(dialog.width(), 480);
}

// Fibre types: the entry shown, and what OK writes back without the user picking another.
struct FibreCase {
  int ft;
  // The combo box index expected after loading; -1 means that no entry is selected.
  int entry;
  int written;
};
// DialogTest supplies the filled document and the dialog, and WithParamInterface adds the row, so
// that table tests can share the plain tests' fixture.
class FibreType : public DialogTest, public ::testing::WithParamInterface<FibreCase> {};
TEST_P(FibreType, EntryAndValueAfterOk) {
  document.Data->GenParams->FT = static_cast<int16_t>(GetParam().ft);
  Show();
  EXPECT_EQ(dialog.cbxFT->currentIndex(), GetParam().entry);
  EXPECT_EQ(dialog.Ok(), TfrmTracecard::mrOk);
  EXPECT_EQ(document.Data->GenParams->FT, GetParam().written);
}
// 654 has no entry of its own and shares entry 3 with 655, so an untouched OK turns 654 into 655.
// Types with no entry, such as 650 and 101, show -1 and keep their value.
INSTANTIATE_TEST_SUITE_P(Table, FibreType,
                         ::testing::Values(FibreCase{651, 0, 651}, FibreCase{652, 1, 652}, FibreCase{653, 2, 653},
                                           FibreCase{655, 3, 655}, FibreCase{654, 3, 655}, FibreCase{650, -1, 650},
                                           FibreCase{101, -1, 101}, FibreCase{0, -1, 0}));

// An unlisted type survives OK only while nothing is picked; choosing entry 0 replaces 101 with
// 651.
TEST_F(DialogTest, APickedFibreTypeIsWritten) {
  document.Data->GenParams->FT = 101;
  Show();
  dialog.cbxFT->setCurrentIndex(0);
  dialog.Ok();
  EXPECT_EQ(document.Data->GenParams->FT, 651);
}

// Condition and trace-type codes: compared in upper case, the first entry when none matches.
struct CodeCase {
  const char* cdf;
  int cdfEntry;
  const char* cdfWritten;
  const char* tt;
  int ttEntry;
  const char* ttWritten;
};
// The two codes are independent fields from different blocks, tested in one showing to keep the
// table short.
class Codes : public DialogTest, public ::testing::WithParamInterface<CodeCase> {};
TEST_P(Codes, EntryAndCodeAfterOk) {
  const CodeCase& c = GetParam();
  document.Data->GenParams->CDF = c.cdf;
  document.Data->FxdParams->TT = c.tt;
  Show();
  EXPECT_EQ(dialog.cbxCDF->currentIndex(), c.cdfEntry);
  EXPECT_EQ(dialog.cbxTT->currentIndex(), c.ttEntry);
  dialog.Ok();
  EXPECT_STREQ(document.Data->GenParams->CDF.c_str(), c.cdfWritten);
  EXPECT_STREQ(document.Data->FxdParams->TT.c_str(), c.ttWritten);
}
// An unknown code is not kept as an unknown fibre type is: "xx" shows entry 0 and OK stores "BC".
// A match in another case is stored in upper case, so "rc" becomes "RC".
INSTANTIATE_TEST_SUITE_P(Table, Codes,
                         ::testing::Values(CodeCase{"rc", 1, "RC", "rt", 1, "RT"}, CodeCase{"xx", 0, "BC", "zz", 0, "ST"},
                                           CodeCase{"Ot", 2, "OT", "dt", 2, "DT"}, CodeCase{"", 0, "BC", "", 0, "ST"},
                                           CodeCase{"BC", 0, "BC", "RF", 3, "RF"}));

TEST_F(DialogTest, WithoutAMainframeSerialTheModuleSerialMovesUp) {
  document.Data->SupParams->OTDR = "";
  Show();
  // 778 is the module serial of the fixture, shown here in the mainframe's field.
  EXPECT_EQ(dialog.EditOTDR->text().toStdString(), "778");
  EXPECT_FALSE(Shown(dialog.EditOMSN));
  EXPECT_FALSE(Shown(dialog.lblOMSN));
  // SR takes the serial's row, OT the SR row.
  EXPECT_EQ(dialog.EditSR->y(), dialog.EditOMSN->y());
  EXPECT_EQ(dialog.lblSR->y(), dialog.lblOMSN->y());
  // The row below is found by adding one row step, the distance from EditOMID to EditOMSN, so no
  // pixel position is fixed in the test.
  const int srRow = dialog.EditOMSN->y() + (dialog.EditOMSN->y() - dialog.EditOMID->y());
  EXPECT_EQ(dialog.EditOT->y(), srRow);

  // The dialog is reused: a trace with a mainframe serial gets the rows back.
  TTrc other;
  // This trace has OTDR set, so the moved edits must return to their own rows; a layout that only
  // ever shifts up would fail here.
  FillFixture(*other.Data);
  ASSERT_TRUE(dialog.PrepareDocument(&other, 0));
  EXPECT_EQ(dialog.EditOTDR->text().toStdString(), "MF-1001");
  EXPECT_TRUE(Shown(dialog.EditOMSN));
  EXPECT_EQ(dialog.EditSR->y(), srRow);
  EXPECT_GT(dialog.EditOT->y(), srRow);
}

// The module serial can be edited for one mainframe family only, and only in an editable dialog.
struct SerialCase {
  // The mainframe id as stored in the trace, including any blank at its end.
  const char* mfid;
  int readOnly;
  bool editable;
};
class ModuleSerial : public DialogTest, public ::testing::WithParamInterface<SerialCase> {};
TEST_P(ModuleSerial, EditableAndWrittenBack) {
  document.Data->SupParams->MFID = GetParam().mfid;
  Show(GetParam().readOnly);
  EXPECT_EQ(!dialog.EditOMSN->isReadOnly(), GetParam().editable);
  // setText also works on a read-only edit, so 999 stands in the control in each row. OK must
  // therefore decide by the editable state and not by the text it finds.
  dialog.EditOMSN->setText("999");
  dialog.Ok();
  EXPECT_STREQ(document.Data->SupParams->OMSN.c_str(), GetParam().editable ? "999" : "778");
}
// The comparison is exact: the id needs its trailing blank and its upper case, and the last row
// shows that a read-only dialog overrides a matching id.
INSTANTIATE_TEST_SUITE_P(Table, ModuleSerial,
                         ::testing::Values(SerialCase{"ZD-5-2 ", 0, true}, SerialCase{"ZD-5-2", 0, false},
                                           SerialCase{"zd-5-2 ", 0, false}, SerialCase{"ZD-5-2 ", 1, false}));

// Which averaging row is shown, and what it says.
struct AveragingCase {
  const char* what;
  uint16_t flags;
  uint16_t nasf;
  // 0 for a stored trace; 1 and 2 both make the row take its numbers from the live record.
  int32_t liveState;
  const char* shown;  // the edit that is visible
  const char* text;
};
class Averaging : public DialogTest, public ::testing::WithParamInterface<AveragingCase> {};
TEST_P(Averaging, Row) {
  const AveragingCase& c = GetParam();
  document.Data->XKMParams->flags = c.flags;
  document.Data->XKMParams->NASF = c.nasf;
  document.Data->live.state = c.liveState;
  // Values unlike the stored NAV and AT, so that a text taken from the wrong source is noticed.
  // averagingTime counts tenths of a second: 3725 is 372.5 s, shown as 372.5 or 06:12.
  document.Data->live.averages = 77;
  document.Data->live.averagingTime = 3725;
  Show();
  int visible = 0;
  // The three edits share one place on the page, so the loop both checks the visible one and
  // counts how many are visible.
  for (QLineEdit* e : {dialog.EditNAV, dialog.EditTime, dialog.EditRefresh}) {
    const bool shown = Shown(e);
    visible += shown;
    if (shown) {
      EXPECT_EQ(e->objectName().toStdString(), c.shown);
      EXPECT_EQ(e->text().toStdString(), c.text);
    }
  }
  EXPECT_EQ(visible, 1);
  // A label must go and come with its edit, or a caption would stand beside the wrong value.
  EXPECT_EQ(Shown(dialog.lblNAV), Shown(dialog.EditNAV));
  EXPECT_EQ(Shown(dialog.lblTime), Shown(dialog.EditTime));
  EXPECT_EQ(Shown(dialog.lblRefresh), Shown(dialog.EditRefresh));
}
// Bit 15 of the flags chooses the time and bit 0 the refresh, which wins when both are set. The
// count is NAV divided by NASF, 16384 / 4096 = 4, but stays 16384 when NASF is 0, which avoids a
// division by zero. The live count 77 is shown undivided.
INSTANTIATE_TEST_SUITE_P(
    Table, Averaging,
    ::testing::Values(AveragingCase{"count", 0, 4096, 0, "EditNAV", "4"},
                      AveragingCase{"count_without_scale", 0, 0, 0, "EditNAV", "16384"},
                      AveragingCase{"count_live", 0, 4096, 1, "EditNAV", "77"},
                      AveragingCase{"time", 1u << 15, 4096, 0, "EditTime", "02:03"},
                      AveragingCase{"time_live", 1u << 15, 4096, 2, "EditTime", "06:12"},
                      AveragingCase{"refresh", 1u << 0, 4096, 0, "EditRefresh", "123.4"},
                      AveragingCase{"refresh_wins_over_time", (1u << 0) | (1u << 15), 4096, 0, "EditRefresh", "123.4"},
                      AveragingCase{"refresh_live", 1u << 0, 0, 1, "EditRefresh", "372.5"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DialogTest, LiveResolutionIsTheRecordsSpacing) {
  document.Data->live.state = 1;
  // 0.0025 km is 2.5 m, the unit of the edit; the spacing stored in the file would show 1.
  document.Data->live.pointSpacing = 0.0025;  // km
  Show();
  EXPECT_EQ(dialog.EditLres->text().toStdString(), "2.5");
}

TEST_F(DialogTest, LeavingAnIntegerEditLeavesAnInteger) {
  Show();
  // Leading blanks are skipped and the integer at the start is kept: "-81.0" leaves -81 and "
  // 12abc" leaves 12. Without digits, or with a number beyond 32 bits, 0 is left.
  struct {
    const char* typed;
    const char* left;
  } cases[] = {{"-81.0", "-81"}, {"letters", "0"}, {"  12abc", "12"}, {"", "0"}, {"99999999999", "0"}};
  for (const auto& c : cases) {
    dialog.EditBC->setText(c.typed);
    // The way a user leaves it: the focus goes elsewhere.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent delivers the event at once, so the edit can be checked on the next line without a
    // shown window or a real change of focus.
    QApplication::sendEvent(dialog.EditBC, &out);
    EXPECT_EQ(dialog.EditBC->text().toStdString(), c.left) << c.typed;
  }
  dialog.EditNW->setText("1310.7");
  // EditNW is hidden on the page, so the handler is called directly.
  dialog.IntValueEditExit(dialog.EditNW);
  EXPECT_EQ(dialog.EditNW->text().toStdString(), "1310");
  // Neither the backscatter coefficient nor the wavelength is written back.
  dialog.Ok();
  EXPECT_EQ(document.Data->FxdParams->BC, 810);
  EXPECT_EQ(document.Data->GenParams->NW, 1550);
}

TEST_F(DialogTest, OkWritesTheIdentificationFieldsAndNothingElse) {
  Show();
  // Preparing a trace accepts nothing yet; 1 appears after OK below.
  EXPECT_EQ(dialog.Result(), 0);
  dialog.EditCID->setText("Кабель 9");  // Cyrillic, stored as code page 1251
  dialog.EditFID->setText("F2");
  dialog.EditOL->setText("A");
  dialog.EditTL->setText("B");
  dialog.EditCCD->setText("C");
  dialog.EditOP->setText("D");
  dialog.EditCMT->setText("E");
  dialog.EditUO->setText("-25");
  dialog.cbxFT->setCurrentIndex(2);
  dialog.cbxCDF->setCurrentIndex(2);
  dialog.cbxTT->setCurrentIndex(2);
  // Text typed where nothing is written back is dropped.
  dialog.EditSN->setText("x");
  dialog.EditAW->setText("1");
  dialog.EditDTS->setText("y");
  EXPECT_EQ(dialog.Ok(), TfrmTracecard::mrOk);
  EXPECT_EQ(dialog.Result(), 1);
  const TSorData& t = *document.Data;
  // One byte for each letter: К is CA, а is E0, and so on. In UTF-8 each would take two, so a
  // wrong conversion shows at once.
  EXPECT_STREQ(t.GenParams->CID.c_str(), "\xCA\xE0\xE1\xE5\xEB\xFC 9");
  EXPECT_STREQ(t.GenParams->FID.c_str(), "F2");
  EXPECT_STREQ(t.GenParams->OL.c_str(), "A");
  EXPECT_STREQ(t.GenParams->TL.c_str(), "B");
  EXPECT_STREQ(t.GenParams->CCD.c_str(), "C");
  EXPECT_STREQ(t.GenParams->OP.c_str(), "D");
  EXPECT_STREQ(t.GenParams->CMT.c_str(), "E");
  EXPECT_EQ(t.GenParams->UO, -25);
  EXPECT_EQ(t.GenParams->FT, 653);
  EXPECT_STREQ(t.GenParams->CDF.c_str(), "OT");
  EXPECT_STREQ(t.FxdParams->TT.c_str(), "DT");
  EXPECT_STREQ(t.SupParams->SN.c_str(), "Quorvex Labs");
  EXPECT_EQ(t.FxdParams->AW, 15502);
  EXPECT_EQ(t.FxdParams->DTS, 1700000000u);
  // Shown again, the text comes back as typed.
  Show();
  // The way back from the stored bytes to the edit must use the same code page.
  EXPECT_EQ(dialog.EditCID->text().toStdString(), "Кабель 9");
}

TEST_F(DialogTest, ReadOnlyShowsAndWritesNothing) {
  // Read-only is a matter of the dialog's state, not of its buttons alone: the methods are called
  // directly further down, past the disabled and hidden buttons.
  Show(1);
  EXPECT_FALSE(dialog.btnOk->isEnabled());
  EXPECT_FALSE(Shown(dialog.btnCopy));
  EXPECT_FALSE(Shown(dialog.btnPaste));
  EXPECT_FALSE(Shown(dialog.lblFileName));
  for (QComboBox* c : {dialog.cbxFT, dialog.cbxCDF, dialog.cbxTT}) EXPECT_FALSE(c->isEnabled());
  // findChildren searches the whole dialog, so an edit added later is covered without being named
  // here.
  for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
  dialog.EditCID->setText("changed");
  dialog.Copy();
  dialog.Paste();
  // The return value is still mrOk. A caller that needs to know whether the trace changed must ask
  // Result, which stays 0.
  EXPECT_EQ(dialog.Ok(), TfrmTracecard::mrOk);
  EXPECT_STREQ(document.Data->GenParams->CID.c_str(), "Cable 7");
  EXPECT_EQ(dialog.Result(), 0);
  // A new TSorData gives the default CID, so this shows that Copy left the clipboard untouched.
  EXPECT_STREQ(clipboard.Trace.GenParams->CID.c_str(), TSorData().GenParams->CID.c_str());

  // The next editable showing turns everything back on.
  Show(0);
  EXPECT_TRUE(dialog.btnOk->isEnabled());
  EXPECT_TRUE(Shown(dialog.btnCopy));
  EXPECT_FALSE(dialog.EditCID->isReadOnly());
  EXPECT_TRUE(dialog.cbxFT->isEnabled());
}

// The general page's controls are coloured like a button face while they cannot be edited
// and like a window while they can: a pixel inside the edit, away from its text.
TEST_F(DialogTest, GeneralPageColoursFollowTheReadOnlyState) {
  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  const QColor window = QApplication::palette().color(QPalette::Base);
  // With equal colours in the palette the checks below could not tell the two states apart, so the
  // test stops here.
  ASSERT_NE(buttonFace, window);
  // The pixel lies 6 from the right edge at half height: inside the frame and, with the short
  // texts used here, clear of the letters.
  auto probe = [&](QWidget* w) {
    QImage image = w->grab().toImage();
    return QColor(image.pixel(image.width() - 6, image.height() / 2));
  };
  dialog.EditCID->setText("");
  Show(1);
  EXPECT_EQ(probe(dialog.EditCID), buttonFace);
  EXPECT_EQ(probe(dialog.EditOMSN), buttonFace);  // not editable: coloured the same
  Show(0);
  EXPECT_EQ(probe(dialog.EditCID), window);
  // The fixture's mainframe id allows the module serial to be edited, so this edit changes colour
  // although it is not on the general page.
  EXPECT_EQ(probe(dialog.EditOMSN), window);
  // Not on the general page: left as it is.
  EXPECT_EQ(dialog.EditSN->palette().color(QPalette::Base), window);
  EXPECT_EQ(dialog.EditCID->property("Tag").toInt(), TfrmTracecard::kColouredTag);
  EXPECT_EQ(dialog.cbxFT->property("Tag").toInt(), TfrmTracecard::kColouredTag);
  // A property that was never set gives an invalid QVariant, which tells "no tag" from a tag of 0.
  EXPECT_FALSE(dialog.EditSN->property("Tag").isValid());
}

TEST_F(DialogTest, CopyThenPasteOnAnotherTrace) {
  Show();
  dialog.EditCID->setText("Copied CID");
  // Entry 3 stands for 655, the value expected in the other trace after Paste.
  dialog.cbxFT->setCurrentIndex(3);
  dialog.Copy();
  EXPECT_EQ(dialog.lblFileName->text().toStdString(), "span 7.sor");
  EXPECT_STREQ(clipboard.FileName.c_str(), "span 7.sor");
  // Copy takes the edits into the trace it was made on too, but is no OK.
  EXPECT_STREQ(document.Data->GenParams->CID.c_str(), "Copied CID");
  // The trace changed, yet Result stays 0: a copy alone must not be reported as an accepted
  // change.
  EXPECT_EQ(dialog.Result(), 0);

  // This trace is not filled from the fixture, so the fixture's texts found in it later can only
  // have come through the clipboard.
  TTrc other;
  other.FileName = "/x/other.sor";
  other.Data->SupParams->OMSN = "own serial";
  ASSERT_TRUE(dialog.PrepareDocument(&other, 0));
  dialog.Paste();
  // Paste counts as an accepted change at once, without OK.
  EXPECT_EQ(dialog.Result(), 1);
  const TSorBlockGeneralParameters& g = *other.Data->GenParams;
  EXPECT_STREQ(g.CID.c_str(), "Copied CID");
  EXPECT_STREQ(g.FID.c_str(), "Fibre 12");
  EXPECT_EQ(g.FT, 655);
  EXPECT_STREQ(g.OL.c_str(), "Exchange North");
  EXPECT_STREQ(g.TL.c_str(), "Cabinet 9");
  EXPECT_STREQ(g.CCD.c_str(), "CC-41");
  EXPECT_STREQ(g.CDF.c_str(), "RC");
  EXPECT_STREQ(g.OP.c_str(), "M. Ortega");
  EXPECT_STREQ(g.CMT.c_str(), "after repair");
  // The serial belongs to the instrument that took the trace and must not travel with the
  // identification fields.
  EXPECT_STREQ(other.Data->SupParams->OMSN.c_str(), "own serial");
  // 1310 is the value a new trace starts with; the trace copied from has 1550.
  EXPECT_EQ(g.NW, 1310);  // not an identification field
  // The controls show the pasted fields.
  EXPECT_EQ(dialog.EditCID->text().toStdString(), "Copied CID");
  EXPECT_EQ(dialog.cbxFT->currentIndex(), 3);
}

TEST_F(DialogTest, FileModeWritesTheFileAndKeepsEveryOtherBlock) {
  const std::string path = dir.File("a.sor");
  WriteFixtureFile(path);
  const auto before = ReadBytes(path);
  // Blanks around the path are trimmed before the file is opened; a null display name makes the
  // caption use the file's own name.
  ASSERT_TRUE(dialog.PrepareFile(("  " + path + " ").c_str(), nullptr, 0));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Information - [a.sor]");
  dialog.EditCID->setText("New cable");
  EXPECT_EQ(dialog.Ok(), TfrmTracecard::mrOk);
  EXPECT_EQ(dialog.Result(), 1);
  EXPECT_TRUE(prompter.requests.empty());

  TSorData back;
  ASSERT_TRUE(sor_corpus::Load(path, back));
  EXPECT_STREQ(back.GenParams->CID.c_str(), "New cable");
  auto oldBlocks = Blocks(before);
  auto newBlocks = Blocks(ReadBytes(path));
  // The block of an unknown id must be in the first image, or the comparison below would prove
  // nothing about foreign blocks.
  ASSERT_TRUE(oldBlocks.count("Odd"));
  ASSERT_EQ(oldBlocks.size(), newBlocks.size());
  for (const auto& [id, bytes] : oldBlocks) {
    // The edited block differs by intent, and the checksum follows from the file's content. All
    // other blocks must be equal byte for byte.
    if (id == "GenParams" || id == "Cksum") continue;
    // The index operator gives an empty entry for a missing id, so a lost block fails the
    // comparison too, unless it was empty before.
    EXPECT_EQ(newBlocks[id], bytes) << id;
  }
  EXPECT_NE(newBlocks["GenParams"], oldBlocks["GenParams"]);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(DialogTest, TheDisplayNameNamesTheCaptionAndTheCopy) {
  const std::string path = dir.File("a.sor");
  WriteFixtureFile(path);
  // The outer blanks are trimmed, while the quotes are part of the name and stay.
  ASSERT_TRUE(dialog.PrepareFile(path.c_str(), " \"Span 7\" ", 0));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Information - [\"Span 7\"]");
  dialog.Copy();
  EXPECT_EQ(dialog.lblFileName->text().toStdString(), "\"Span 7\"");
}

TEST_F(DialogTest, AFailedWriteLeavesTheFileWholeAndSaysSo) {
  const std::string path = dir.File("a.sor");
  WriteFixtureFile(path);
  const auto before = ReadBytes(path);
  ASSERT_TRUE(dialog.PrepareFile(path.c_str(), nullptr, 0));
  dialog.EditCID->setText("New cable");
  {
    // The limit holds for the whole process, so its scope covers the OK alone: files written by
    // the test afterwards, and output sent to a file, would fail as well.
    FileSizeLimit limit;
    // mrCancel instead of mrOk tells the caller that the file was not changed.
    EXPECT_EQ(dialog.Ok(), TfrmTracecard::mrCancel);
  }
  EXPECT_EQ(dialog.Result(), 0);
  // Equal bytes mean that the original was not cut short before the failed write was noticed.
  EXPECT_EQ(ReadBytes(path), before);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text.toStdString(), "Error writing file.");
  EXPECT_EQ(prompter.requests[0].caption.toStdString(), path);
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);
  // One entry in the folder is the original itself; a half-written temporary file would make it
  // two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Files that cannot be read: box 3101 with the file as caption, no dialog.
TEST_F(DialogTest, AFileThatCannotBeReadIsRefused) {
  const std::string good = dir.File("good.sor");
  WriteFixtureFile(good);
  // A good image to cut from: half of it, or its first 40 bytes, starts like a SOR file but ends
  // before its data does.
  const auto image = ReadBytes(good);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;  // empty name: no file at all
    bool make;
  } cases[] = {
      {"missing.sor", {}, false},
      {"empty.sor", {}, true},
      {"text.sor", {'h', 'e', 'l', 'l', 'o', '\n'}, true},
      {"half.sor", std::vector<uint8_t>(image.begin(), image.begin() + image.size() / 2), true},
      {"map-only.sor", std::vector<uint8_t>(image.begin(), image.begin() + 40), true},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(c.what);
    if (c.make) WriteBytes(path, c.bytes);
    // The prompter keeps collecting, so it is emptied to count one box for each file.
    prompter.requests.clear();
    EXPECT_FALSE(dialog.PrepareFile(path.c_str(), nullptr, 0)) << c.what;
    // No trace is held after a refusal, so a caller cannot go on working with one.
    EXPECT_EQ(dialog.Trace(), nullptr);
    ASSERT_EQ(prompter.requests.size(), 1u) << c.what;
    EXPECT_EQ(prompter.requests[0].text.toStdString(), "Error reading file.");
    EXPECT_EQ(prompter.requests[0].caption.toStdString(), path);
  }
  std::filesystem::create_directory(dir.File("folder.sor"));
  // Opening a folder for reading can succeed on Linux and fail at the first read, so this reaches
  // an error later than a missing file does.
  EXPECT_FALSE(dialog.PrepareFile(dir.File("folder.sor").c_str(), nullptr, 0));
}

// Every real file of the corpus is shown as the trace library reads it.
TEST_F(DialogTest, CorpusFilesShowWhatTheTraceLibraryReads) {
  const auto files = sor_corpus::Files();
  // Without the corpus the test is reported as skipped, not as passed.
  if (files.empty()) GTEST_SKIP() << "no SOR corpus beside the project";
  for (const auto& file : files) {
    TSorData expected;
    const bool loads = sor_corpus::Load(file, expected);
    prompter.requests.clear();
    // Opened read-only so that the shared files stay as they are. The dialog must agree with the
    // library in both directions: a file the library refuses must be refused here too.
    EXPECT_EQ(dialog.PrepareFile(file.c_str(), nullptr, 1), loads) << file;
    if (!loads) continue;
    EXPECT_TRUE(prompter.requests.empty());
    // Uses the library's own conversion to wide text and passes the length, so the expected text
    // does not end early at a zero character.
    auto decoded = [](const TString& s) {
      TwString w = s.ToWString();
      return QString::fromUtf16(w.c_str(), w.Length());
    };
    EXPECT_EQ(dialog.EditCID->text(), decoded(expected.GenParams->CID)) << file;
    EXPECT_EQ(dialog.EditCMT->text(), decoded(expected.GenParams->CMT)) << file;
    // The same rule as on the page: without a mainframe serial the module serial stands in its
    // field.
    const TString& otdr = expected.SupParams->OTDR.Length() ? expected.SupParams->OTDR : expected.SupParams->OMSN;
    EXPECT_EQ(dialog.EditOTDR->text(), decoded(otdr)) << file;
    EXPECT_EQ(dialog.EditAW->text(), QString::asprintf("%.1f", expected.FxdParams->AW * 0.1)) << file;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Information - [" + file.filename().string() + "]");
  }
}

// A picture of every page, to be looked at.
TEST_F(DialogTest, PicturesOfThePages) {
  Show();
  // The window is really shown so that its layout is done before the pictures are taken.
  dialog.show();
  TTempDir dir;
  for (int i = 0; i < dialog.pgcTrcInfo->count(); ++i) {
    dialog.pgcTrcInfo->setCurrentIndex(i);
    QImage image = dialog.grab().toImage();
    EXPECT_EQ(image.size(), dialog.size());
    // The page's own labels and fields are drawn: dark text inside the page's area.
    QWidget* shown = dialog.pgcTrcInfo->currentWidget();
    // The page's rectangle is moved into the dialog's coordinates, because the picture is of the
    // whole dialog.
    const QRect page(shown->mapTo(&dialog, QPoint(0, 0)), shown->size());
    int dark = 0;
    for (int y = page.top(); y <= page.bottom() && y < image.height(); ++y)
      for (int x = page.left(); x <= page.right() && x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 96;
    // More than 200 dark pixels is far below what labels and fields give but above an empty page,
    // so the check does not depend on the font.
    EXPECT_GT(dark, 200) << "page " << i;
    EXPECT_TRUE(image.save(QString::fromStdString(dir.File("tracecard-page-" + std::to_string(i) + ".png"))));
  }
  dialog.hide();
  dialog.pgcTrcInfo->setCurrentIndex(0);
}

// The four page tabs show whole at the dialog's size: each inside the tab bar, no scroll
// arrows, every English caption unshortened, and every caption drawn in its tab.
TEST_F(DialogTest, AllFourPageTabsShowWhole) {
  Show();
  dialog.show();
  // Pending show and layout events are handled first; the tab rectangles read below could
  // otherwise be those of an earlier size.
  QApplication::processEvents();
  EXPECT_EQ(dialog.height(), 331);
  EXPECT_GE(dialog.width(), 480);
  // Compared with an empty text, so that a failure prints which tab or arrow is wrong.
  EXPECT_EQ(TabsThatDoNotFit(dialog.pgcTrcInfo), "");
  QTabBar* bar = dialog.pgcTrcInfo->tabBar();
  ASSERT_EQ(bar->count(), 4);
  const QImage image = dialog.grab().toImage();
  for (int i = 0; i < bar->count(); ++i) {
    EXPECT_TRUE(TabShowsWholeCaption(bar, i)) << bar->tabText(i).toStdString();
    // tabRect is relative to the bar; it is moved into the dialog's coordinates to match both the
    // picture and the button panel.
    const QRect tab(bar->mapTo(&dialog, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
    // Three pixels are taken off each side so that the tab's frame is not counted as part of the
    // caption.
    EXPECT_GT(InkIn(image, tab.adjusted(3, 3, -3, -3)), 20) << "the caption of tab " << i << " is drawn";
    // No button covers a tab.
    EXPECT_FALSE(tab.intersects(RectIn(dialog.panButtons, &dialog))) << i;
  }
  TTempDir grabs;
  EXPECT_TRUE(image.save(QString::fromStdString(grabs.File("tracecard-tabs.png"))));
  dialog.hide();
}

}  // namespace
