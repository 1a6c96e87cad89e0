#pragma once
// Every message box and question of the program goes through one prompter, so that tests
// replace it and no headless run ever blocks on a box. Error boxes carry the stop icon (the
// caption is the file path where a file is concerned); questions offer Yes and No (or Yes,
// No and Cancel, or Yes, No, No to all and Cancel) with the question icon.
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

class QWidget;

enum class TPromptIcon { Information, Warning, Error, Question, None };
enum class TPromptButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoToAllCancel };
enum class TPromptAnswer { Ok, Cancel, Yes, No, NoToAll };

// One box as it was asked for: what a test's prompter records.
struct TPromptRequest {
  QString text;
  QString caption;
  TPromptIcon icon = TPromptIcon::Information;
  TPromptButtons buttons = TPromptButtons::Ok;
  // A box with OK alone that is modal to no window and is not the caller's: it is shown and
  // left to the user (deleted when closed), every window stays usable and the caller goes on
  // at once (the answer is OK). It stays above the program's windows.
  bool ownerless = false;
};

class TPrompter {
public:
  virtual ~TPrompter() = default;
  virtual TPromptAnswer Ask(QWidget* parent, const TPromptRequest& request) = 0;
  // The folder browser: the folder chosen, or an empty text when the user cancelled. The
  // base shows the toolkit's folder dialog (file-system folders only), at `start`.
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);

  // The prompter in force: the one installed last, else the one the program installed (a
  // module has its own copy of this code and finds the program's on the application
  // object), else the one that shows Qt message boxes.
  static TPrompter& Current();
  // Installs `prompter` (not owned); null restores the message boxes. The application
  // object carries it too, so that the modules' boxes go through it.
  static void Install(TPrompter* prompter);

  // Shorthands over Current().
  static void Error(QWidget* parent, const QString& text, const QString& caption);
  static void Warning(QWidget* parent, const QString& text, const QString& caption);
  static void Information(QWidget* parent, const QString& text, const QString& caption);
  // A plain notice: OK alone and no icon.
  static void Message(QWidget* parent, const QString& text, const QString& caption);
  static bool Question(QWidget* parent, const QString& text, const QString& caption);  // Yes
  static TPromptAnswer QuestionCancel(QWidget* parent, const QString& text, const QString& caption);
  // Yes, No, No to all or Cancel: the save question of closing several windows in a row.
  static TPromptAnswer QuestionNoToAll(QWidget* parent, const QString& text, const QString& caption);
};

// Shows real message boxes (QMessageBox), modal to `parent` or to the application (an
// ownerless box: to nothing, yet kept above the program's windows). Asked from a worker
// thread, it shows the box in the window thread: an OK box without waiting (the answer is
// OK), a question waiting for the answer.
class TMessageBoxPrompter final : public TPrompter {
public:
  TPromptAnswer Ask(QWidget* parent, const TPromptRequest& request) override;
};

// For tests: records every request and answers from a queue (then with `fallback`); any
// thread may ask.
// Installs itself while it lives and restores the previous prompter when destroyed.
class TRecordingPrompter final : public TPrompter {
public:
  TRecordingPrompter();
  ~TRecordingPrompter() override;
  TRecordingPrompter(const TRecordingPrompter&) = delete;
  TRecordingPrompter& operator=(const TRecordingPrompter&) = delete;

  TPromptAnswer Ask(QWidget* parent, const TPromptRequest& request) override;
  // Records the title in `folderTitles` and answers `folderAnswer`.
  QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;

  std::vector<TPromptRequest> requests;
  std::vector<QString> folderTitles;
  QString folderAnswer;
  std::vector<TPromptAnswer> answers;  // taken from the front, one per request
  TPromptAnswer fallback = TPromptAnswer::No;
  // Called for each request before answering (a test may inspect or act on the state).
  std::function<void(const TPromptRequest&)> onAsk;

private:
  TPrompter* previous_ = nullptr;
  std::mutex lock_;
};

// The boxes of the modules (platform/HostMessage.h): exported from the program so that a
// module finds it; shows an ownerless box (one that holds no window: a failing transfer in
// a running measurement must leave Stop usable) through the prompter in force, posted to the
// window thread when asked from another thread (the worker goes on). icon: 0 information,
// 1 warning, 2 error.
extern "C" void QvHostMessage(const char* text, const char* caption, int icon);
// The modules' beep (a serial reset's): the desktop's beep, posted to the window thread when
// asked from another thread.
extern "C" void QvHostBeep();
