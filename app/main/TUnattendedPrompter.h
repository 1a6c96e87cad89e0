#pragma once
// The prompter of an unattended run ("/AUTO"): no box waits for a person. Each box is
// answered at once with its safe choice (OK for a message, No or Cancel for a question)
// and written to the log, so that the run's problems can still be read afterwards.
#include <string>
#include <vector>

#include "ui/TPrompter.h"

class TUnattendedPrompter final : public TPrompter {
public:
  TPromptAnswer Ask(QWidget* parent, const TPromptRequest& request) override;
  // The answer each kind of box gets.
  static TPromptAnswer AnswerFor(TPromptButtons buttons);
};

// Installs one unattended prompter for the rest of the run.
void InstallUnattendedPrompter();
// Whether the command line asks for an unattended run ("/AUTO", any case).
bool IsUnattendedRun(const std::vector<std::string>& tokens);
