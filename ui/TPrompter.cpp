#include "ui/TPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <tuple>

#include "ui/ProgramText.h"
#include "ui/TLanguageBox.h"

namespace {
TPrompter* g_installed = nullptr;

// The caption often names the file concerned: the box is made wide enough for the title bar
// to show it whole, in a bold title font and beside the bar's icon and buttons. The buttons
// speak the program's language.
void Dress(QMessageBox& box, const TPromptRequest& request) {
  if (!request.caption.isEmpty())
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
      QFont title = box.font();
      title.setBold(true);
      constexpr int kTitleBarRoom = 140;  // window icon and the bar's three buttons
      int width = QFontMetrics(title).horizontalAdvance(request.caption) + kTitleBarRoom;
      if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width());
      grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                    grid->columnCount());
    }
  for (auto [button, id, builtIn] : {std::tuple{QMessageBox::Yes, 1004, "&Yes"}, {QMessageBox::No, 1006, "&No"},
                                     {QMessageBox::NoToAll, 1007, "No to &All"}, {QMessageBox::Cancel, 1001, "&Cancel"}})
    if (QAbstractButton* b = box.button(button)) b->setText(LanguageText(id, builtIn));
}

// The window the program's other windows belong to: the outermost owner of the active
// window, else the first shown main window.
QWidget* ProgramWindow() {
  QWidget* w = QApplication::activeWindow();
  while (w && w->parentWidget()) w = w->parentWidget()->window();
  if (w) return w;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && qobject_cast<QMainWindow*>(top)) return top;
  return nullptr;
}

TPromptAnswer AskCurrent(QWidget* parent, const QString& text, const QString& caption, TPromptIcon icon,
                  TPromptButtons buttons) {
  return TPrompter::Current().Ask(parent, TPromptRequest{text, caption, icon, buttons});
}
}  // namespace

constexpr const char* kPrompterProperty = "qv.prompter";

TPrompter& TPrompter::Current() {
  static TMessageBoxPrompter boxes;
  if (g_installed) return *g_installed;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QVariant shared = app->property(kPrompterProperty);
    if (shared.isValid())
      if (auto* prompter = static_cast<TPrompter*>(shared.value<void*>())) return *prompter;
  }
  return boxes;
}

void TPrompter::Install(TPrompter* prompter) {
  g_installed = prompter;
  if (QCoreApplication* app = QCoreApplication::instance())
    app->setProperty(kPrompterProperty, QVariant::fromValue(static_cast<void*>(prompter)));
}

QString TPrompter::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

void TPrompter::Error(QWidget* parent, const QString& text, const QString& caption) {
  AskCurrent(parent, text, caption, TPromptIcon::Error, TPromptButtons::Ok);
}

void TPrompter::Warning(QWidget* parent, const QString& text, const QString& caption) {
  AskCurrent(parent, text, caption, TPromptIcon::Warning, TPromptButtons::Ok);
}

void TPrompter::Information(QWidget* parent, const QString& text, const QString& caption) {
  AskCurrent(parent, text, caption, TPromptIcon::Information, TPromptButtons::Ok);
}

void TPrompter::Message(QWidget* parent, const QString& text, const QString& caption) {
  AskCurrent(parent, text, caption, TPromptIcon::None, TPromptButtons::Ok);
}

bool TPrompter::Question(QWidget* parent, const QString& text, const QString& caption) {
  return AskCurrent(parent, text, caption, TPromptIcon::Question, TPromptButtons::YesNo) == TPromptAnswer::Yes;
}

TPromptAnswer TPrompter::QuestionCancel(QWidget* parent, const QString& text, const QString& caption) {
  return AskCurrent(parent, text, caption, TPromptIcon::Question, TPromptButtons::YesNoCancel);
}

TPromptAnswer TPrompter::QuestionNoToAll(QWidget* parent, const QString& text, const QString& caption) {
  return AskCurrent(parent, text, caption, TPromptIcon::Question, TPromptButtons::YesNoToAllCancel);
}

TPromptAnswer TMessageBoxPrompter::Ask(QWidget* parent, const TPromptRequest& request) {
  // A worker thread (the connection thread loading a module) may not show a window: the box
  // goes to the window thread. A box with only OK is posted and the worker goes on; a
  // question waits for its answer.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    if (request.buttons == TPromptButtons::Ok) {
      // Its own prompter: the box may come up after this one is gone.
      QMetaObject::invokeMethod(app, [request] { TMessageBoxPrompter().Ask(nullptr, request); }, Qt::QueuedConnection);
      return TPromptAnswer::Ok;
    }
    TPromptAnswer answer = TPromptAnswer::Cancel;
    QMetaObject::invokeMethod(app, [this, request, &answer] { answer = Ask(nullptr, request); },
                              Qt::BlockingQueuedConnection);
    return answer;
  }
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (request.icon) {
    case TPromptIcon::Information: icon = QMessageBox::Information; break;
    case TPromptIcon::Warning: icon = QMessageBox::Warning; break;
    case TPromptIcon::Error: icon = QMessageBox::Critical; break;
    case TPromptIcon::Question: icon = QMessageBox::Question; break;
    case TPromptIcon::None: icon = QMessageBox::NoIcon; break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (request.buttons) {
    case TPromptButtons::Ok: buttons = QMessageBox::Ok; break;
    case TPromptButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case TPromptButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case TPromptButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case TPromptButtons::YesNoToAllCancel:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::Cancel;
      break;
  }
  if (request.ownerless && request.buttons == TPromptButtons::Ok) {
    // No modality: the box waits for the user on its own while every window goes on, and
    // goes away with its window. It belongs to the program's main window, so that the window
    // manager keeps it above that window (and the windows it owns) whichever of them is
    // activated or raised later: a box owned by nothing could end up hidden behind them.
    auto* box = new QMessageBox(icon, request.caption, request.text, buttons, ProgramWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    Dress(*box, request);
    box->show();
    return TPromptAnswer::Ok;
  }
  if (!parent) parent = QApplication::activeWindow();
  QMessageBox box(icon, request.caption, request.text, buttons, parent);
  // An error box is modal to the whole application, as a task-modal box is.
  box.setWindowModality(request.icon == TPromptIcon::Error ? Qt::ApplicationModal : Qt::WindowModal);
  Dress(box, request);
  switch (box.exec()) {
    case QMessageBox::Yes: return TPromptAnswer::Yes;
    case QMessageBox::No: return TPromptAnswer::No;
    case QMessageBox::NoToAll: return TPromptAnswer::NoToAll;
    case QMessageBox::Ok: return TPromptAnswer::Ok;
    default: return TPromptAnswer::Cancel;
  }
}

extern "C" __attribute__((visibility("default"))) void QvHostMessage(const char* text, const char* caption,
                                                                     int icon) {
  // A module's box speaks the program's language, like every other box. It is owned by no
  // window and holds none: a transfer failing during a measurement leaves Stop usable.
  TPromptRequest request{LanguageToQt(text ? text : ""), LanguageToQt(caption ? caption : ""),
                         icon == 2 ? TPromptIcon::Error : icon == 1 ? TPromptIcon::Warning : TPromptIcon::Information,
                         TPromptButtons::Ok, true};
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [request] { TPrompter::Current().Ask(nullptr, request); }, Qt::QueuedConnection);
    return;
  }
  TPrompter::Current().Ask(nullptr, request);
}

extern "C" __attribute__((visibility("default"))) void QvHostBeep() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
    return;
  }
  QApplication::beep();
}

TRecordingPrompter::TRecordingPrompter() : previous_(g_installed) { TPrompter::Install(this); }

TRecordingPrompter::~TRecordingPrompter() { TPrompter::Install(previous_); }

TPromptAnswer TRecordingPrompter::Ask(QWidget*, const TPromptRequest& request) {
  std::lock_guard<std::mutex> hold(lock_);  // a worker thread may ask too
  requests.push_back(request);
  if (onAsk) onAsk(request);
  if (answers.empty()) {
    // A box with only OK has only one answer.
    return request.buttons == TPromptButtons::Ok ? TPromptAnswer::Ok : fallback;
  }
  TPromptAnswer answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

QString TRecordingPrompter::ChooseFolder(QWidget*, const QString& title, const QString&) {
  std::lock_guard<std::mutex> hold(lock_);
  folderTitles.push_back(title);
  return folderAnswer;
}
