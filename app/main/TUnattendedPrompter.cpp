#include "app/main/TUnattendedPrompter.h"

#include "app/main/TStartArguments.h"

#include "core/system/TLogFile.h"

TPromptAnswer TUnattendedPrompter::AnswerFor(TPromptButtons buttons) {
  switch (buttons) {
    case TPromptButtons::Ok: return TPromptAnswer::Ok;
    case TPromptButtons::OkCancel: return TPromptAnswer::Cancel;
    case TPromptButtons::YesNo: return TPromptAnswer::No;
    case TPromptButtons::YesNoCancel: return TPromptAnswer::Cancel;
    case TPromptButtons::YesNoToAllCancel: return TPromptAnswer::Cancel;
  }
  return TPromptAnswer::Cancel;
}

TPromptAnswer TUnattendedPrompter::Ask(QWidget*, const TPromptRequest& request) {
  if (g_Log) {
    const QByteArray text = (request.caption + ": " + request.text).toUtf8();
    g_Log->Warning('M', "unattended box:", text.constData());
  }
  return AnswerFor(request.buttons);
}

void InstallUnattendedPrompter() {
  static TUnattendedPrompter prompter;
  TPrompter::Install(&prompter);
}

bool IsUnattendedRun(const std::vector<std::string>& tokens) {
  // The tokens go through the command line's own rules: "/AUTO" taken as the value of an
  // armed option ("-h /AUTO") is a title, not the switch.
  TStartArguments args;
  for (const std::string& token : tokens)
    if (args.Take(token) == TStartEffect::AutoRun) return true;
  return false;
}
