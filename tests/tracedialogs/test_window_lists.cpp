// Quick paste and the window list: what the lists hold, what checking and unchecking do to
// the trace windows, the keys, and the shortened file names.
#include "DialogFixture.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>

#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/WindowListBox.h"
#include "view/dialogs/sd_WList.h"
#include "view/dialogs/sd_WPast.h"

using namespace tracedialogs_test;

namespace {
// Row texts in display order with their indent kept, so one comparison covers the sorting, the
// grouping and the prefix.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}
// Check states in the same row order as Texts(), so the two results can be read side by side.
std::vector<bool> Checks(const QListWidget* list) {
  std::vector<bool> checks;
  for (int i = 0; i < list->count(); ++i) checks.push_back(list->item(i)->checkState() == Qt::Checked);
  return checks;
}
// The file names in list order; the position in the result is the trace's index in its window.
QStringList Names(const TTrcList& list) {
  QStringList names;
  for (int i = 0; i < list.GetCount(); ++i) names << TraceFileName(list.GetTrace(i));
  return names;
}
// The user's click on a row's check box.
void ClickCheck(QListWidgetItem* item) {
  // Changing the state makes the list emit its itemChanged signal, as a real click does, without
  // needing the box's position on screen. The dialog may change the state back before this
  // returns, so tests read the row again afterwards.
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Three windows besides the owner: "b" with two compared traces, "A" alone, "c" with one.
struct TWindows {
  // The windows take the address of main, so main is declared first: members are built in this
  // order and destroyed in reverse, and main outlives them all.
  TFakeMain main;
  TFakeWindow owner{&main}, b{&main}, a{&main}, c{&main};
  TWindows() {
    owner.Add(MakeTrace("/t/own.sor"));
    b.Add(MakeTrace("/t/b.sor"));
    b.Add(MakeTrace("/t/b1.sor"));
    b.Add(MakeTrace("/t/b2.sor"));
    a.Add(MakeTrace("/t/A.sor"));
    c.Add(MakeTrace("/t/c.sor"));
    c.Add(MakeTrace("/t/c1.sor"));
  }
};
const QString I = TWindowListBox::Indent();
}  // namespace

TEST(QuickPaste, ListsOtherWindowsSortedWithTheirComparedTracesBelowAndChecksWhatTheOwnerHas) {
  TWindows w;
  // The owner receives copies of b's trace 1 and of c's main trace. These are separate objects
  // from the ones listed, so the dialog has to recognise them by something other than their
  // address.
  auto b1 = std::make_unique<TTrc>();
  b1->Assign(*w.b.List.GetTrace(1));
  w.owner.Add(std::move(b1));
  auto c = std::make_unique<TTrc>();
  c->Assign(*w.c.List.GetTrace(0));
  c->FileName = "/T/C.SOR";  // names are compared without regard to letter case
  w.owner.Add(std::move(c));

  TfrmWndPast dialog(w.owner, w.main);
  EXPECT_EQ(dialog.windowTitle(), "Quick paste");
  EXPECT_EQ(Texts(dialog.lbxWindows),
            QStringList({"/t/A.sor", "/t/b.sor", I + "/t/b1.sor", I + "/t/b2.sor", "/t/c.sor", I + "/t/c1.sor"}));
  // Rows 2 (b1) and 4 (c) are checked. Row 5 stays clear: having a window's main trace says
  // nothing about the compared traces below it.
  EXPECT_EQ(Checks(dialog.lbxWindows), std::vector<bool>({false, false, true, false, true, false}));
  // An indented row leads to the window that holds the trace, here b for its trace b2.
  EXPECT_EQ(TWindowListBox::WindowOf(dialog.lbxWindows->item(3)), &w.b);
  EXPECT_EQ(TWindowListBox::WindowOf(dialog.lbxWindows->item(0)), &w.a);
  EXPECT_TRUE(w.owner.Calls.empty());  // filling runs no command
}

TEST(QuickPaste, CheckingPastesAndUncheckingRemoves) {
  TWindows w;
  TfrmWndPast dialog(w.owner, w.main);
  // A plain row: the window's main trace.
  ClickCheck(dialog.lbxWindows->item(0));
  EXPECT_EQ(Names(w.owner.List), QStringList({"/t/own.sor", "/t/A.sor"}));
  // The command runs in the source window, and it differs by kind of row: 514 for a main trace,
  // 516 for a compared one, which also needs PasteIndex. b2 is trace 2 of its window, hence the
  // index 2 below.
  EXPECT_EQ(w.a.Calls, std::vector<std::string>({"Execute 514"}));
  // An indented row: that trace by its index in its window.
  ClickCheck(dialog.lbxWindows->item(3));
  EXPECT_EQ(w.main.PasteIndex, 2);
  EXPECT_EQ(Names(w.owner.List), QStringList({"/t/own.sor", "/t/A.sor", "/t/b2.sor"}));
  EXPECT_EQ(w.b.Calls, std::vector<std::string>({"Execute 516"}));
  EXPECT_EQ(Checks(dialog.lbxWindows), std::vector<bool>({true, false, false, true, false, false}));

  // Unchecking selects the owner's copy and deletes it.
  w.owner.Calls.clear();
  // The pastes left entries of their own in Calls, so it was cleared just before. The copy of A
  // sits at index 1 of the owner, behind own.sor, and that is the index expected in Selected. Once
  // it is gone, b2 moves from index 2 to 1.
  ClickCheck(dialog.lbxWindows->item(0));
  EXPECT_EQ(w.main.Selected, 1);
  EXPECT_EQ(w.owner.Calls, std::vector<std::string>({"Execute 508", "Execute 503"}));
  EXPECT_EQ(Names(w.owner.List), QStringList({"/t/own.sor", "/t/b2.sor"}));
  EXPECT_FALSE(w.owner.Box->hasFocus());
}

TEST(QuickPaste, APasteThatIsNotPossibleUnchecksTheRowAtOnce) {
  TWindows w;
  w.owner.PasteEnabled = false;
  TfrmWndPast dialog(w.owner, w.main);
  // Unchecking the row from inside the handler is itself a state change. It must not be taken for
  // a user's removal: the single "Enabled 502" in Calls shows that no select or delete command
  // followed.
  ClickCheck(dialog.lbxWindows->item(1));
  EXPECT_EQ(dialog.lbxWindows->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(w.owner.List.GetCount(), 1);
  EXPECT_EQ(w.owner.Calls, std::vector<std::string>({"Enabled 502"}));
}

TEST(QuickPaste, ATraceThatLeftItsWindowIsNotCopied) {
  TWindows w;
  TfrmWndPast dialog(w.owner, w.main);
  // The row now refers to a trace that no longer exists, so the handler must look for it among the
  // window's present traces before using it. No command may reach b.
  w.b.List.Delete(2);  // b2 goes while the list still shows it
  ClickCheck(dialog.lbxWindows->item(3));
  EXPECT_EQ(dialog.lbxWindows->item(3)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(w.b.Calls.empty());
  EXPECT_EQ(w.owner.List.GetCount(), 1);
}

TEST(QuickPaste, StripIndentTakesOnlyTheFiveBlankPrefix) {
  EXPECT_EQ(TfrmWndPast::StripIndent("     /a/b.sor"), "/a/b.sor");
  // Six blanks lose five and keep one, so a name that itself begins with a blank survives. With
  // four blanks there is no full prefix and nothing is removed.
  EXPECT_EQ(TfrmWndPast::StripIndent("      x"), " x");
  EXPECT_EQ(TfrmWndPast::StripIndent("    /a"), "    /a");
  EXPECT_EQ(TfrmWndPast::StripIndent(""), "");
}

namespace {
// One key press and its outcome: select makes a row current beforehand, and taken is the handler's
// return value, false when the key is left to the list.
struct KeyCase {
  int key;
  bool select;
  bool taken;
  int result;  // -1: the dialog stays open
};
}  // namespace

TEST(QuickPaste, Keys) {
  const KeyCase cases[] = {{Qt::Key_Return, true, true, QDialog::Accepted},
                           {Qt::Key_Return, false, true, QDialog::Rejected},
                           {Qt::Key_Escape, true, true, QDialog::Rejected},
                           {Qt::Key_Space, true, true, -1},
                           {Qt::Key_Down, true, false, -1}};
  // Each case gets new windows and a new dialog, since an accepted or rejected dialog is finished.
  for (const KeyCase& c : cases) {
    TWindows w;
    TfrmWndPast dialog(w.owner, w.main);
    dialog.show();
    // A new QDialog's result is 0, the same as Rejected. Starting from -1 tells a dialog that
    // stayed open from one that was rejected.
    dialog.setResult(-1);
    if (c.select) dialog.lbxWindows->setCurrentRow(1);
    QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_Space ? " " : "");
    EXPECT_EQ(dialog.lbxWindowsKeyPress(&key), c.taken) << c.key;
    EXPECT_EQ(dialog.result(), c.result) << c.key;
    EXPECT_EQ(w.owner.List.GetCount(), 1) << c.key;  // the blank checks nothing
  }
  // Sent to the list itself.
  TWindows w;
  TfrmWndPast dialog(w.owner, w.main);
  dialog.show();
  dialog.lbxWindows->setCurrentRow(0);
  // A list widget normally toggles the current row's check box on the space bar. This key travels
  // through the list's real event path, so it shows that the handler is connected and stops that
  // default.
  QTest::keyClick(dialog.lbxWindows, Qt::Key_Space);
  EXPECT_EQ(dialog.lbxWindows->item(0)->checkState(), Qt::Unchecked);
  QTest::keyClick(dialog.lbxWindows, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(QuickPaste, Look) {
  TWindows w;
  // Renamed before the dialog is built, because the rows are filled in the constructor.
  w.b.List.GetTrace(1)->FileName = "/home/user/measurements/2026/route-17/a very long trace name.sor";
  TfrmWndPast dialog(w.owner, w.main);
  dialog.lbxWindows->item(2)->setCheckState(Qt::Checked);
  Grab(dialog, "quickpaste");
}

// ---- window list ----

TEST(WindowList, OneRowPerWindowByItsActiveTraceSorted) {
  TWindows w;
  // The row for b must then show trace 2, b2.sor, in place of its main trace. Unlike quick paste,
  // this list has no owner to leave out, so own.sor appears too.
  w.b.List.Active = 2;
  TfrmWndList dialog(w.main);
  EXPECT_EQ(dialog.windowTitle(), "Windows list");
  EXPECT_EQ(dialog.lblTitle->text(), "Windows list");
  EXPECT_EQ(Texts(dialog.lbxWindows), QStringList({"/t/A.sor", "/t/b2.sor", "/t/c.sor", "/t/own.sor"}));
  EXPECT_EQ(dialog.Selected(), nullptr);
  dialog.lbxWindows->setCurrentRow(1);
  EXPECT_EQ(dialog.Selected(), &w.b);
  Grab(dialog, "windowlist");
}

TEST(WindowList, KeysAndDoubleClick) {
  // Return and the keypad's Enter are separate key codes in Qt, so both are tried. Confirming with
  // no row current counts as a rejection.
  const KeyCase cases[] = {{Qt::Key_Return, true, true, QDialog::Accepted},
                           {Qt::Key_Enter, false, true, QDialog::Rejected},
                           {Qt::Key_Escape, true, true, QDialog::Rejected},
                           {Qt::Key_Space, true, true, -1}};
  for (const KeyCase& c : cases) {
    TWindows w;
    TfrmWndList dialog(w.main);
    dialog.setResult(-1);
    if (c.select) dialog.lbxWindows->setCurrentRow(2);
    QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
    EXPECT_EQ(dialog.lbxWindowsKeyPress(&key), c.taken);
    EXPECT_EQ(dialog.result(), c.result) << c.key;
  }
  // A double click follows the same rule as Return: accepted with a current row, rejected without
  // one, when Selected() is null.
  for (bool select : {true, false}) {
    TWindows w;
    TfrmWndList dialog(w.main);
    if (select) dialog.lbxWindows->setCurrentRow(0);
    dialog.lbxWindowsDblClick();
    EXPECT_EQ(dialog.result(), select ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(dialog.Selected(), select ? static_cast<TTraceWindowLink*>(&w.a) : nullptr);
  }
}

// ---- shortened names ----

TEST(ShortenFileName, LeadingFoldersGiveWayFirst) {
  const QFont font("DejaVu Sans", 9);
  const QFontMetrics fm(font);
  const QString path = "/home/user/traces/route/fibre.sor";
  struct Case {
    QString expected;
  } cases[] = {{path}, {"/.../user/traces/route/fibre.sor"}, {"/.../traces/route/fibre.sor"},
               {"/.../route/fibre.sor"}, {"/.../fibre.sor"}};
  // The room given is measured from the expected text itself, so the test does not depend on which
  // font is really installed. A text exactly as wide as the room must fit, and one spare pixel is
  // not enough to bring back another folder.
  for (const Case& c : cases) {
    EXPECT_EQ(ShortenFileName(path, fm, fm.horizontalAdvance(c.expected)), c.expected);
    EXPECT_EQ(ShortenFileName(path, fm, fm.horizontalAdvance(c.expected) + 1), c.expected);
  }
  // Too narrow for even ".../name": the name, cut at its end, never wider than the room.
  const QString narrow = ShortenFileName(path, fm, fm.horizontalAdvance("fibre.s"));
  EXPECT_TRUE(narrow.startsWith("fib")) << narrow.toStdString();
  EXPECT_LE(fm.horizontalAdvance(narrow), fm.horizontalAdvance("fibre.s"));
  EXPECT_EQ(ShortenFileName("plain.sor", fm, 1000), "plain.sor");
  // With no room at all, the result may not take up any width.
  EXPECT_LE(fm.horizontalAdvance(ShortenFileName("plain.sor", fm, 0)), 0);
}
