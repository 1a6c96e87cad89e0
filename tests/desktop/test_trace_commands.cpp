// The trace window's commands and the events table as a user meets them on a managed desktop:
// keys and clicks through the X server, modal dialogs answered while they are up.
#include <QLineEdit>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <string>

#include "DesktopTraceFixture.h"
#include "core/sor/TSorData.h"
#include "trace/TTrcList.h"
#include "view/dialogs/WindowListBox.h"
#include "view/dialogs/sd_Shift.h"
#include "view/dialogs/sd_WList.h"
#include "view/dialogs/sd_WPast.h"

using namespace desktop_test;

namespace {

// A trace of about 40 km with events at 26.3 km and beyond.
const char* const kLongTrace = "mjuenema_otdrparser__issue15a.sor";

int32_t Km(double km) { return static_cast<int32_t>(std::lround(km * 10000)); }

}  // namespace

class TraceCommandsDesktop : public DesktopTraceFixture {
protected:
  // The main window with `files` (corpus names, copied under `folder` of the test's folder)
  // each in its own window; the last is active. False when the corpus is absent.
  bool OpenTraces(const std::vector<std::string>& files, const std::string& folder = "",
                  const std::vector<std::string>& names = {}) {
    const std::filesystem::path into = folder.empty() ? dir.Path() : dir.Path() / std::filesystem::u8path(folder);
    std::filesystem::create_directories(into);
    window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1200, 820);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->FFirstActivation == 0; }));
    for (size_t i = 0; i < files.size(); ++i) {
      const std::filesystem::path source = std::filesystem::path(QV_SOR_CORPUS) / files[i];
      if (!std::filesystem::exists(source)) return false;
      const std::filesystem::path file = into / std::filesystem::u8path(i < names.size() ? names[i] : files[i]);
      std::filesystem::copy_file(source, file);
      window->OpenFile(QString::fromStdString(file.string()));
      QApplication::processEvents();
    }
    child = window->ActiveTraceWindow();
    if (!child) return false;
    window->UpdateActions();
    child->TrcBox->Repaint();
    Settle();
    return true;
  }

  // Runs `act` on the first modal window that comes up after this call (while it is up, as a
  // user would act on it), once.
  void WhenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(window.get());
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      timer->stop();
      act(modal);
      timer->deleteLater();
    });
    timer->start();
  }

  // Puts every character of `text` that the keyboard map lacks on a key of its own (a spare
  // key code of the X server's map), as a keyboard layout of the user's language holds them,
  // so that xdotool types it through a key the program already knows.
  void AddKeysFor(const QString& text) {
    const QString file = QString::fromStdString(dir.File("keymap.xkb"));
    QProcess dump;
    dump.start("xkbcomp", {"-w0", qEnvironmentVariable("DISPLAY"), "-xkb", file});
    ASSERT_TRUE(dump.waitForFinished(5000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
    in.close();
    // Key names the map has codes for but no symbols on.
    QStringList spare;
    const QRegularExpression code(R"(^\s*<(I\d+)>\s*=)");
    for (const QString& line : lines) {
      const QRegularExpressionMatch m = code.match(line);
      if (m.hasMatch() && !lines.filter(QRegularExpression("key <" + m.captured(1) + ">")).size()) spare << m.captured(1);
    }
    const int section = lines.indexOf(QRegularExpression(R"(^xkb_symbols .*\{\s*$)"));
    ASSERT_GE(section, 0);
    int used = 0;
    for (const QChar c : text) {
      if (c.unicode() < 0x80) continue;
      ASSERT_LT(used, spare.size()) << "no spare key left";
      lines.insert(section + 1, QString("    key <%1> { [ U%2 ] };").arg(spare[used++]).arg(c.unicode(), 4, 16, QChar('0')));
    }
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(lines.join('\n').toUtf8());
    out.close();
    QProcess load;
    load.start("xkbcomp", {"-w0", file, qEnvironmentVariable("DISPLAY")});
    ASSERT_TRUE(load.waitForFinished(5000));
    ASSERT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();
    Settle();
  }

  TSorData& Data() const { return *child->Traces->GetActive()->Data; }
  const TSorBlockKeyEvents1E& Event(int i) const { return *Data().KeyEvents->events.Get(i); }
  int EventCount() const { return Data().KeyEvents->events.Count(); }
  int EventNear(double km) const {
    for (int i = 0; i < EventCount(); ++i)
      if (std::fabs(Data().TimeToDistance(Event(i).EPT) - km) < 0.01) return i;
    return -1;
  }
  void ClickButton(QWidget* button) { Click(button, QPoint(button->width() / 2, button->height() / 2)); }
  void ClickRow(QTableWidget* grid, int row) {
    Click(grid->viewport(), grid->visualRect(grid->model()->index(row, 2)).center());
  }
  // Into the comment edit by a click, then `text` typed after what it shows or in its place,
  // then Enter.
  void TypeComment(const QString& text, bool replace) {
    QLineEdit* edit = Table().EditComment;
    Click(edit, QPoint(edit->width() - 8, edit->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    if (replace) Keys({"ctrl+a", "BackSpace"});
    else Keys({"End"});
    Type(text);
    Keys({"Return"});
  }
};

// After Delete the comment edit shows the comment of the event that moved up into the row,
// and what is typed then is added to that comment, not put in its place.
TEST_F(TraceCommandsDesktop, AfterDeleteTheCommentFieldShowsTheEventNowOnTheRow) {
  if (!OpenTraces({kLongTrace})) GTEST_SKIP() << "no corpus beside the project";
  Keys({"t"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Active() == &Table(); }));
  QTableWidget* grid = Table().grdEventsSOR;
  const int row = 3;
  ASSERT_GT(grid->rowCount(), row + 2);
  const double km = Data().TimeToDistance(Event(row + 1).EPT);

  ClickRow(grid, row + 1);
  ASSERT_EQ(grid->currentRow(), row + 1);
  TypeComment("Conn A", true);
  const std::string connA = "Conn A";
  ASSERT_EQ(std::string(Event(row + 1).CMT.c_str()), connA);

  ClickRow(grid, row);
  ASSERT_EQ(grid->currentRow(), row);
  ClickButton(Table().btnEventDel);
  ASSERT_EQ(grid->currentRow(), row);
  ASSERT_NEAR(Data().TimeToDistance(Event(row).EPT), km, 1e-6) << "the next event did not move up";
  EXPECT_EQ(Table().EditComment->text().toStdString(), connA) << "the edit still shows the deleted event's comment";

  TypeComment("X", false);
  EXPECT_EQ(std::string(Event(row).CMT.c_str()), connA + "X");
}

// A comment typed in the language in use is kept in the language's character set: Chinese
// and Cyrillic under the Chinese language come back as typed.
TEST_F(TraceCommandsDesktop, ACommentKeepsTheCharactersOfTheLanguageInUse) {
  std::filesystem::copy_file(std::filesystem::path(QV_TEST_DATA) / "lang" / "chinese.lng", dir.Path() / "chinese.lng");
  std::ofstream(dir.File("trc_user.ini"), std::ios::app) << "LanguageFile=chinese\n";
  if (!OpenTraces({kLongTrace})) GTEST_SKIP() << "no corpus beside the project";
  Keys({"t"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Active() == &Table(); }));
  QTableWidget* grid = Table().grdEventsSOR;
  ClickRow(grid, 2);
  const QString typed = QString::fromUtf8("接头盒 Муфта");
  AddKeysFor(typed);
  const size_t boxes = prompter.requests.size();
  TypeComment(typed, true);
  // GBK bytes, as the language's own texts are held.
  EXPECT_EQ(std::string(Event(2).CMT.c_str()), std::string("\xBD\xD3\xCD\xB7\xBA\xD0 \xA7\xAE\xA7\xE5\xA7\xE6\xA7\xE4\xA7\xD1"));
  ClickRow(grid, 1);
  ClickRow(grid, 2);
  EXPECT_EQ(Table().EditComment->text().toStdString(), typed.toStdString());
  EXPECT_EQ(prompter.requests.size(), boxes);
}

// Under a language whose character set has no Chinese, Chinese typed into a comment is refused
// with a box that says so; what the set holds (Cyrillic) is kept.
TEST_F(TraceCommandsDesktop, ACharacterTheLanguageCannotHoldIsRefusedWithABox) {
  if (!OpenTraces({kLongTrace})) GTEST_SKIP() << "no corpus beside the project";
  Keys({"t"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Active() == &Table(); }));
  QTableWidget* grid = Table().grdEventsSOR;
  ClickRow(grid, 2);
  AddKeysFor(QString::fromUtf8("Муфта 接头"));
  const size_t boxes = prompter.requests.size();
  TypeComment(QString::fromUtf8("Муфта 接头"), true);
  EXPECT_EQ(std::string(Event(2).CMT.c_str()), std::string("\xCC\xF3\xF4\xF2\xE0 "));
  EXPECT_EQ(Table().EditComment->text().toStdString(), "Муфта ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.requests.size() > boxes; })) << "no box said why";
  EXPECT_EQ(prompter.requests.size(), boxes + 1);
  EXPECT_EQ(prompter.requests.back().text.toStdString(), "The comment cannot hold these characters in the language in use.");
  EXPECT_EQ(std::string(Event(2).CMT.c_str()).find('?'), std::string::npos);
}

// Insert Mark in Reflectance after a Splice Loss mark whose right marker lies beyond the new
// event: the new event's loss comes from a line before it, not from an empty range.
TEST_F(TraceCommandsDesktop, AReflectanceMarkAfterASpliceMarkHasAMeasuredLoss) {
  if (!OpenTraces({kLongTrace})) GTEST_SKIP() << "no corpus beside the project";
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  Keys({"s"});
  ASSERT_EQ(child->TrcBox->GetRegime(), rgDamping);
  // Markers keep their order: twice over, so that each finds its place whatever they held.
  const int32_t splice[5] = {Km(13.5), Km(14.03), Km(15.00), Km(20.07), Km(21.0)};
  for (int pass = 0; pass < 2; ++pass)
    for (int m = 0; m < 5; ++m) Plot().SetMarkerPosition(m, splice[m]);
  for (int m = 0; m < 5; ++m) ASSERT_EQ(MarkerAt(m), splice[m]) << "marker " << m;
  Keys({"ctrl+Return"});
  const int spliceEvent = EventNear(15.00);
  ASSERT_GE(spliceEvent, 0) << "no splice mark";

  Keys({"r"});
  ASSERT_EQ(child->TrcBox->GetRegime(), rgReflection);
  Plot().SetMarkerPosition(1, Km(17.01));
  ASSERT_EQ(MarkerAt(1), Km(17.01));
  Keys({"ctrl+Return"});
  const int added = EventNear(17.01);
  ASSERT_GE(added, 0) << "no reflectance mark";
  const TSorBlockKeyEvents1E& e = Event(added);
  EXPECT_LT(e.ML[0], e.EPT) << "the line before the event does not lie before it";
  EXPECT_GE(e.ML[0], Event(spliceEvent).EPT);
  EXPECT_LT(std::fabs(e.GetLoss()), 3.0) << "loss " << e.GetLoss();
  EXPECT_GT(e.GetAttenuation(), 0.0);
}

// Delete Marks right after Insert Mark in Reflectance takes the new mark away.
TEST_F(TraceCommandsDesktop, DeleteMarksTakesAMarkJustInserted) {
  if (!OpenTraces({kLongTrace})) GTEST_SKIP() << "no corpus beside the project";
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  Keys({"r"});
  ASSERT_EQ(child->TrcBox->GetRegime(), rgReflection);
  Plot().SetMarkerPosition(3, Km(19.5));
  Plot().SetMarkerPosition(1, Km(17.0123));
  const int before = EventCount();
  Keys({"ctrl+Return"});
  ASSERT_EQ(EventCount(), before + 1);
  ASSERT_GE(EventNear(17.0123), 0);
  Keys({"alt+Delete"});
  EXPECT_EQ(EventCount(), before);
  EXPECT_LT(EventNear(17.0123), 0) << "the mark is still there";
}

// Shift up moves the compared trace up on the plot, Shift down moves it down.
TEST_F(TraceCommandsDesktop, ShiftUpMovesTheComparedTraceUp) {
  if (!OpenTraces({kTraceFile})) GTEST_SKIP() << "no corpus beside the project";
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  Keys({"ctrl+Insert"});
  // Paste is enabled by the idle updater once the buffer holds the trace.
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->Action("actCmpTrcPaste")->isEnabled(); }));
  Keys({"shift+Insert"});
  ASSERT_EQ(child->Traces->GetCount(), 2);
  // The pasted trace is picked in the trace list, as a user picks it (Ctrl+PgDn, Ctrl+Space).
  if (child->Traces->Active != 1) Keys({"ctrl+Next", "ctrl+space"});
  ASSERT_EQ(child->Traces->Active, 1);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->Action("actCmpTrcShift")->isEnabled(); }));
  TTrc* compared = child->Traces->GetActive();
  const double start = compared->Shift;
  // The mean height on the screen of the compared trace's ink on the plot, left of the dialog.
  const QColor ink(compared->Color & 0xFF, (compared->Color >> 8) & 0xFF, (compared->Color >> 16) & 0xFF);
  auto inkHeight = [&](const std::string& name, int right) {
    const QImage screen = GrabScreen(name);
    const QPoint topLeft = Plot().mapToGlobal(QPoint(0, 0));
    double sum = 0;
    int n = 0;
    for (int x = topLeft.x(); x < right; ++x)
      for (int y = topLeft.y(); y < topLeft.y() + Plot().height(); ++y)
        if ((screen.pixel(x, y) & 0xFFFFFF) == (ink.rgb() & 0xFFFFFF)) {
          sum += y;
          ++n;
        }
    EXPECT_GT(n, 50) << name << ": the compared trace is not on the screen";
    return n ? sum / n : 0.0;
  };
  double afterUp = start, afterDown = start, restored = 1e9;
  double heightBefore = 0, heightUp = 0, heightDown = 0;
  int32_t step = 0;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<TfrmTrcShift*>(modal);
    ASSERT_NE(dialog, nullptr);
    step = dialog->Step();
    const int right = std::min(dialog->frameGeometry().left(), Plot().mapToGlobal(QPoint(Plot().width(), 0)).x());
    heightBefore = inkHeight("shift_before.png", right);
    for (int i = 0; i < 5; ++i) ClickButton(dialog->btnUp);
    afterUp = compared->Shift;
    heightUp = inkHeight("shift_up.png", right);
    for (int i = 0; i < 10; ++i) ClickButton(dialog->btnDown);
    afterDown = compared->Shift;
    heightDown = inkHeight("shift_down.png", right);
    ClickButton(dialog->btnShiftRestore);
    restored = compared->Shift;
    ClickButton(dialog->btnOk);
  });
  Keys({"alt+c", "s"});
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
  ASSERT_GT(step, 0) << "the shift dialog did not come up";
  // The plot's Y values grow downward: a smaller value is drawn higher.
  EXPECT_EQ(afterUp, start - 5 * step);
  EXPECT_EQ(afterDown, start + 5 * step);
  EXPECT_EQ(restored, compared->Data->GetShift() * 1000);
  // On the screen: up is up, down is down (screen rows count downward).
  EXPECT_LT(heightUp, heightBefore - 2) << "Shift up did not move the trace up";
  EXPECT_GT(heightDown, heightBefore + 2) << "Shift down did not move the trace down";
}

// Ctrl+Alt+Z sets the dead zone regime, which has no menu entry.
TEST_F(TraceCommandsDesktop, CtrlAltZSetsTheDeadZoneRegime) {
  if (!OpenTraces({kTraceFile})) GTEST_SKIP() << "no corpus beside the project";
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  ASSERT_NE(child->TrcBox->GetRegime(), rgDeadZone);
  Keys({"ctrl+alt+z"});
  EXPECT_EQ(child->TrcBox->GetRegime(), rgDeadZone);
  for (QAction* item : window->Menu("mnMode")->actions())
    EXPECT_FALSE(item->isVisible() && item == window->Action("actModeDZ")) << "the dead zone has a menu entry";
  Keys({"p"});
  EXPECT_EQ(child->TrcBox->GetRegime(), rgLength);
}

// Alt+H restores the horizontal scale; the Help menu opens by F10 and the arrows.
TEST_F(TraceCommandsDesktop, AltHRestoresTheHorizontalScaleAndF10ReachesHelp) {
  if (!OpenTraces({kTraceFile})) GTEST_SKIP() << "no corpus beside the project";
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  const int32_t whole = Plot().GetXBorderMax() - Plot().GetXBorderMin();
  Keys({"h"});
  ASSERT_LT(Plot().GetXBorderMax() - Plot().GetXBorderMin(), whole) << "H did not zoom in";
  Keys({"alt+h"});
  EXPECT_EQ(Plot().GetXBorderMax() - Plot().GetXBorderMin(), whole) << "Alt+H did not restore the scale";
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  Keys({"F10"});
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; })) << "F10 opened no menu";
  EXPECT_EQ(QApplication::activePopupWidget(), window->Menu("mnFile"));
  Keys({"Left"});
  EXPECT_EQ(QApplication::activePopupWidget(), window->Menu("mnHelp"));
  Keys({"Escape", "Escape"});
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The window list and quick paste show each window's file name when the windows share a long
// folder: two rows of different files differ on the screen.
TEST_F(TraceCommandsDesktop, WindowListsShowTheFileNamesOfALongFolder) {
  const std::string folder =
      "Измерения линии связи Москва — Тверь 2026 года 光纤线路测量数据 第二季度 全部文件/"
      "Участок номер семь 第七段";
  if (!OpenTraces({kTraceFile, kTraceFile, kTraceFile}, folder, {"east-1310.sor", "west-1310.sor", "north-1310.sor"}))
    GTEST_SKIP() << "no corpus beside the project";
  for (const char* key : {"w", "z"}) {
    SCOPED_TRACE(key);
    QImage rows;
    int rowHeight = 0;
    int visibleWidth = 0;
    int rowWidth = 0;
    WhenModal([&](QWidget* modal) {
      TWindowListBox* list = modal->findChild<TWindowListBox*>();
      ASSERT_NE(list, nullptr);
      ASSERT_GE(list->count(), 2);
      list->selectionModel()->clear();  // both rows drawn alike but for their text
      list->viewport()->repaint();
      rowHeight = list->visualItemRect(list->item(0)).height();
      rowWidth = list->visualItemRect(list->item(0)).width();
      visibleWidth = list->viewport()->width();
      rows = list->viewport()->grab().toImage();
      EXPECT_TRUE(rows.save(QString::fromStdString(dir.File(std::string("list_") + key + ".png"))));
      Keys({"Escape"});
    });
    Keys({key});
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_FALSE(rows.isNull()) << "the list did not come up";
    EXPECT_LE(rowWidth, visibleWidth);
    const qreal ratio = rows.devicePixelRatio();
    const QImage first = rows.copy(0, 0, rows.width(), int(rowHeight * ratio));
    const QImage second = rows.copy(0, int(rowHeight * ratio), rows.width(), int(rowHeight * ratio));
    EXPECT_NE(first, second) << "two windows' rows show the same text";
  }
}
