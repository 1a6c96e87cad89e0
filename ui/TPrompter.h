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

enum class TPromptIcon { Information, Warning, Error, Question };
enum class TPromptButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoToAllCancel };
enum class TPromptAnswer { Ok, Cancel, Yes, No, NoToAll };

// One box as it was asked for: what a test's prompter records.
struct TPromptRequest {
  QString text;
  QString caption;
  TPromptIcon icon = TPromptIcon::Information;
  TPromptButtons buttons = TPromptButtons::Ok;
};

class TPrompter {
public:
  virtual ~TPrompter() = default;
  virtual TPromptAnswer Ask(QWidget* parent, const TPromptRequest& request) = 0;

  // The prompter in force: the one installed last, else the one that shows Qt message boxes.
  static TPrompter& Current();
  // Installs `prompter` (not owned); null restores the message boxes.
  static void Install(TPrompter* prompter);

  // Shorthands over Current().
  static void Error(QWidget* parent, const QString& text, const QString& caption);
  static void Warning(QWidget* parent, const QString& text, const QString& caption);
  static void Information(QWidget* parent, const QString& text, const QString& caption);
  static bool Question(QWidget* parent, const QString& text, const QString& caption);  // Yes
  static TPromptAnswer QuestionCancel(QWidget* parent, const QString& text, const QString& caption);
  // Yes, No, No to all or Cancel: the save question of closing several windows in a row.
  static TPromptAnswer QuestionNoToAll(QWidget* parent, const QString& text, const QString& caption);
};

// Shows real message boxes (QMessageBox), modal to `parent` or to the application. Asked
// from a worker thread, it shows the box in the window thread: an OK box without waiting
// (the answer is OK), a question waiting for the answer.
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

  std::vector<TPromptRequest> requests;
  std::vector<TPromptAnswer> answers;  // taken from the front, one per request
  TPromptAnswer fallback = TPromptAnswer::No;
  // Called for each request before answering (a test may inspect or act on the state).
  std::function<void(const TPromptRequest&)> onAsk;

private:
  TPrompter* previous_ = nullptr;
  std::mutex lock_;
};
