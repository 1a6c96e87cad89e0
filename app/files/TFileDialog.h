#pragma once
// The main window's open and save dialogs as the file-format manager uses them: a filter of
// text and pattern pairs separated by '|', a file name (in and out), the chosen filter item
// (1-based) and a modal run. The window supplies the real dialogs; tests supply scripted ones.
#include <string>

class TFileDialog {
public:
  virtual ~TFileDialog() = default;
  // Runs the dialog modally; true when the user chose a file (FileName, FilterIndex set).
  virtual bool Execute() = 0;

  std::string Filter;
  std::string FileName;
  int FilterIndex = 1;
};
