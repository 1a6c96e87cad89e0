#pragma once
// The extended "Save As" dialog: composes a trace file name from a "._sa" set-up file
// instead of letting the user type it: a folder, then one control per visible item (a free
// text or a choice from a list), with a folder separator after the items that end a folder
// level, then the default extension. The file-format manager owns one for the whole run;
// what the user typed or chose, and the folder, stay between uses.
#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "settings/TSaveAsSetup.h"
#include "core/text/TString.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

class TfrmSaveAsEx : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSaveAsEx(QWidget* parent = nullptr);

  // One item of the set-up with its controls (owned by the form; none when invisible).
  struct TItem {
    TSaveAsItem setup;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;  // free-text item
    QComboBox* list = nullptr;  // choice item
  };

  // (Re)builds the items and controls from SetupFile and composes the name once.
  void LoadSetup();
  // Rebuilds FileName from the folder and the controls and shows it.
  void ComposeName();
  // Lets the user pick Folder (folderPicker), then composes the name.
  void BrowseForFolder();

  std::vector<TItem> ItemList;
  TString BrowseTitle;
  int32_t VisibleCount = 0;  // the dialog counts as set up when above 0
  TString SetupFile;         // full path of the set-up file
  TString DefaultExt;        // appended to every composed name (a file name's spelling)
  TString FileName;          // the composed name as the file system spells it, read by the caller after OK
  QString Folder;            // the current folder at creation, then the user's choice

  // Asks for a folder: (parent, title, start folder) -> the chosen folder, empty when none.
  // A folder dialog by default; tests replace it.
  std::function<QString(QWidget*, const QString&, const QString&)> folderPicker;

  QScrollArea* sbxItems = nullptr;
  QLineEdit* EditFileName = nullptr;
  QPushButton* btnBrowseForFolder = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  static constexpr int kFormWidth = 380;
  static constexpr int kSetupHeight = 300;  // the form's height before it fits the items
  static constexpr int kMinHeight = 110;

private:
  void ClearItems();
  QWidget* itemsPanel = nullptr;
};
