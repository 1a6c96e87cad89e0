#pragma once
// The copy dialog of the handheld's flash memory: lists the stored traces, copies the
// selected ones into SOR files of a chosen revision (deleting them in the handheld when
// asked) and deletes selected traces. One reader per showing, chosen by the device type.
//
// Nothing is deleted from the handheld unless its copy was written, read back and found
// equal; a command's deletions run after its copies, highest reader index first.
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;
class TQnFlash;
class TfrmMsg;
struct TFlashRecordInfo;
struct TUtilModuleArgs;

class TfrmFileQN2 : public QDialog {
public:
  // Builds the dialog, reads the preferences and the language, creates the reader and
  // reads the directory; Ready() says whether it is to be shown.
  TfrmFileQN2(TUtilModuleArgs* request, TfrmMsg* question, QWidget* parent = nullptr);
  ~TfrmFileQN2() override;

  bool Ready() const { return ready; }

  // The commands (the buttons' handlers); callable without showing the dialog.
  void Refresh();
  void Del();
  void Save();
  void BrowseForFolder();
  void FormDestroy();

  // One list line of a record.
  static QString FormatLine(const TFlashRecordInfo& info, const char* nsName, const char* unitName,
                            const char* smallUnitName);
  // The file a record is copied to, in folder.
  static std::string FileNameOf(const std::string& folder, const TFlashRecordInfo& info);

  QLabel* lblFiles;
  QListWidget* lbxFiles;
  QWidget* panRight;
  QPushButton* btnRefresh;
  QPushButton* btnDel;
  QPushButton* btnSave;
  QPushButton* btnOk;
  QStatusBar* StatusBar;
  QLabel* lblSaveTo;
  QLineEdit* SaveToPath;
  QPushButton* btnBrowseForFolder;
  QLabel* lblSaveAsVer;
  QComboBox* cbxSaveAsVer;
  QLabel* lblOptions;
  QListWidget* clbOptions;
  QProgressBar* ProgressBar;

  std::string TargetFolder;
  TQnFlash* Reader = nullptr;          // owned
  TUtilModuleArgs* Request = nullptr;  // borrowed
  bool Cancel = false;
  bool ready = false;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void LoadLanguage();
  QString Text(int id) const;
  QString Format41008() const;
  QString Format41009(int copied, int deleted) const;
  void ShowError(int id);
  void ShowErrorText(const QString& text);
  bool DeleteOption() const;
  int ReaderIndexOf(QListWidgetItem* item) const;
  // A deletion that succeeded: its line goes, and a layout whose handheld renumbers its
  // records (type 300) renumbers the lines after it.
  void RemoveDeletedLine(int readerIndex);
  void SetBusy(bool busy);
  void EmptyList();
  bool filterInstalled = false;
  TfrmMsg* question;
};
