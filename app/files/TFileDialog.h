#pragma once
// The main window's open and save dialogs as the file-format manager uses them: a filter of
// text and pattern pairs separated by '|', a file name (in and out), the chosen filter item
// (1-based) and a modal run. The window supplies the real dialogs; tests supply scripted ones.
// An open dialog with a trace preview asks the preview hooks, which the file-format manager
// sets when it is given the dialog.
#include <functional>
#include <string>

#include "app/files/PreviewText.h"

class TFileDialog {
public:
  virtual ~TFileDialog() = default;
  // Runs the dialog modally; true when the user chose a file (FileName, FilterIndex set).
  virtual bool Execute() = 0;

  std::string Filter;
  std::string FileName;
  int FilterIndex = 1;

  // The selection changed to fileName: the new FileExistsFlag; description (code page 1251,
  // as the trace holds its texts) is shown while it is set.
  std::function<bool(const std::string& fileName, bool fileExists, std::string& description)> PreviewSelectionChange;
  // What the preview box paints.
  std::function<TPreviewDrawing(bool fileExists)> PreviewDrawing;
  // The preview's button (only while a readable trace is selected).
  std::function<void()> PreviewButtonClick;
};
