#include "ui/TPrompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <thread>

TEST(Prompter, RecordingPrompterTakesOverAndGivesBack) {
  TPrompter* outside = &TPrompter::Current();
  {
    TRecordingPrompter outer;
    EXPECT_EQ(&TPrompter::Current(), &outer);
    {
      TRecordingPrompter inner;
      inner.answers = {TPromptAnswer::Yes};
      EXPECT_TRUE(TPrompter::Question(nullptr, "Save?", "a.sor"));
      EXPECT_TRUE(outer.requests.empty());
      ASSERT_EQ(inner.requests.size(), 1u);
      EXPECT_EQ(inner.requests[0].icon, TPromptIcon::Question);
      EXPECT_EQ(inner.requests[0].buttons, TPromptButtons::YesNo);
      EXPECT_EQ(inner.requests[0].caption, "a.sor");
    }
    EXPECT_EQ(&TPrompter::Current(), &outer);
  }
  EXPECT_EQ(&TPrompter::Current(), outside);
}

TEST(Prompter, ShorthandsAskWithTheirIconAndButtons) {
  TRecordingPrompter prompter;
  prompter.answers = {TPromptAnswer::Cancel};
  EXPECT_EQ(TPrompter::QuestionCancel(nullptr, "q", "c"), TPromptAnswer::Cancel);
  TPrompter::Error(nullptr, "Error reading file.", "/tmp/x.sor");
  EXPECT_FALSE(TPrompter::Question(nullptr, "q2", "c"));  // queue empty: the fallback, No
  ASSERT_EQ(prompter.requests.size(), 3u);
  EXPECT_EQ(prompter.requests[0].buttons, TPromptButtons::YesNoCancel);
  EXPECT_EQ(prompter.requests[1].icon, TPromptIcon::Error);
  EXPECT_EQ(prompter.requests[1].buttons, TPromptButtons::Ok);
  EXPECT_EQ(prompter.requests[1].text, "Error reading file.");
}

// A worker thread (the connection thread loading a module) asks for an error box: the box
// appears in the window thread, and the worker does not wait for it.
TEST(Prompter, AnOkBoxAskedFromAWorkerIsShownByTheWindowThreadWithoutWaiting) {
  TMessageBoxPrompter boxes;
  TPromptAnswer answer = TPromptAnswer::Cancel;
  std::thread worker([&] { answer = boxes.Ask(nullptr, {"Can't load file.", "/opt/q/x.so", TPromptIcon::Error}); });
  worker.join();  // returns although the window thread has not shown anything yet
  EXPECT_EQ(answer, TPromptAnswer::Ok);

  QString shownCaption;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      shownCaption = box->windowTitle();
      box->close();
    }
  });
  closer.start(10);
  QElapsedTimer waited;
  waited.start();
  while (shownCaption.isEmpty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  closer.stop();
  EXPECT_EQ(shownCaption, QString("/opt/q/x.so"));
}

TEST(Prompter, RecordingPrompterRecordsRequestsOfOtherThreads) {
  TRecordingPrompter prompter;
  std::thread worker([] { TPrompter::Error(nullptr, "from a worker", "x"); });
  worker.join();
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "from a worker");
}

// The close question with "No to all": four buttons with the language's texts, and the
// answer of the button pressed.
TEST(Prompter, TheNoToAllQuestionShowsFourButtonsAndAnswersTheOnePressed) {
  for (auto [button, answer] : {std::pair{QMessageBox::NoToAll, TPromptAnswer::NoToAll},
                                {QMessageBox::Yes, TPromptAnswer::Yes}, {QMessageBox::Cancel, TPromptAnswer::Cancel}}) {
    QStringList texts;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&, button = button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      for (QAbstractButton* b : box->buttons()) texts << b->text();
      box->button(button)->click();
    });
    presser.start(10);
    TMessageBoxPrompter boxes;
    TPrompter::Install(&boxes);
    const TPromptAnswer got = TPrompter::QuestionNoToAll(nullptr, "\nData not saved. Save?", "a.sor");
    TPrompter::Install(nullptr);
    presser.stop();
    EXPECT_EQ(got, answer);
    texts.sort();
    EXPECT_EQ(texts, QStringList({"&Cancel", "&No", "&Yes", "No to &All"}));
  }
  TRecordingPrompter recorder;
  recorder.answers = {TPromptAnswer::NoToAll};
  EXPECT_EQ(TPrompter::QuestionNoToAll(nullptr, "q", "c"), TPromptAnswer::NoToAll);
  EXPECT_EQ(recorder.requests[0].buttons, TPromptButtons::YesNoToAllCancel);
  EXPECT_EQ(recorder.requests[0].icon, TPromptIcon::Question);
}

// A module has its own copy of the prompter code: it finds the program's prompter on the
// application object, and nothing once the program restores the boxes.
TEST(Prompter, TheInstalledPrompterIsLeftOnTheApplicationForModules) {
  {
    TRecordingPrompter recording;
    QVariant shared = qApp->property("qv.prompter");
    ASSERT_TRUE(shared.isValid());
    EXPECT_EQ(shared.value<void*>(), static_cast<void*>(static_cast<TPrompter*>(&recording)));
    recording.folderAnswer = "/chosen";
    EXPECT_EQ(TPrompter::Current().ChooseFolder(nullptr, "Pick", "/start").toStdString(), "/chosen");
    ASSERT_EQ(recording.folderTitles.size(), 1u);
    EXPECT_EQ(recording.folderTitles[0].toStdString(), "Pick");
  }
  EXPECT_EQ(qApp->property("qv.prompter").value<void*>(), nullptr);
}

// A module's box (a failed USB read in the measurement thread): asked from a worker, shown
// by the window thread through the prompter in force; the worker does not wait for it.
TEST(Prompter, AModulesBoxFromAWorkerIsShownByTheWindowThread) {
  TRecordingPrompter prompter;
  std::thread::id shownBy;
  prompter.onAsk = [&shownBy](const TPromptRequest&) { shownBy = std::this_thread::get_id(); };
  std::thread worker([] { QvHostMessage("Pipe error", "GetLastError", 0); });
  worker.join();
  EXPECT_TRUE(prompter.requests.empty()) << "posted, not shown in the worker";
  QElapsedTimer waited;
  waited.start();
  while (prompter.requests.empty() && waited.elapsed() < 5000) QApplication::processEvents();
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].caption, "GetLastError");
  EXPECT_EQ(prompter.requests[0].text, "Pipe error");
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Information);
  EXPECT_EQ(prompter.requests[0].buttons, TPromptButtons::Ok);
  EXPECT_TRUE(prompter.requests[0].ownerless);
  EXPECT_EQ(shownBy, std::this_thread::get_id());
  // From the window thread the box comes at once.
  QvHostMessage("stop", "Error!", 2);
  ASSERT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(prompter.requests[1].icon, TPromptIcon::Error);
  EXPECT_TRUE(prompter.requests[1].ownerless);
}

// An ownerless box: shown at once and left to the user, holding no window, while the caller
// goes on; it belongs to the program's window (the active one's outermost owner), so that it
// stays above it; OK closes and deletes it.
TEST(Prompter, AnOwnerlessBoxIsShownWithoutHoldingAnyWindow) {
  QWidget main;
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TMessageBoxPrompter boxes;
  TPromptRequest request{"Input/Output Error", "GetLastError", TPromptIcon::Information, TPromptButtons::Ok, true};
  EXPECT_EQ(boxes.Ask(&main, request), TPromptAnswer::Ok);  // returns with the box still up
  QPointer<QMessageBox> box;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->windowTitle() == "GetLastError") box = b;
  ASSERT_FALSE(box.isNull());
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->parentWidget(), &main);
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(box->text(), "Input/Output Error");
  QTest::keyClick(box, Qt::Key_Return);
  QElapsedTimer waited;
  waited.start();
  while (!box.isNull() && waited.elapsed() < 5000) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  EXPECT_TRUE(box.isNull());
}

// An error box whose caption is a long file name is wide enough for its title bar to show the
// whole name (in a bold title font, beside the bar's icon and buttons), so that several failing
// files can be told apart.
TEST(Prompter, ABoxIsWideEnoughForItsCaption) {
  const QString caption = "/home/user/measurements/route-7/2026-12-17/otdr-1550-empty.sor";
  int width = 0;
  QString title;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    width = box->width();
    title = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  closer.start(10);
  TMessageBoxPrompter boxes;
  TPrompter::Install(&boxes);
  TPrompter::Error(nullptr, "Error reading file.", caption);
  TPrompter::Install(nullptr);
  closer.stop();
  EXPECT_EQ(title, caption);
  QFont bold = QApplication::font();
  bold.setBold(true);
  // Room for the name and for the bar's icon and buttons (about 100 pixels).
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 100);
}
