#pragma once
// The batch editor: the list of traces of the batch (rows can be dragged onto each other to
// swap two entries), the title texts of the report header, the report mode and protocol
// name, and the .rfl file commands. Questions and errors go through the prompter; the file
// dialogs through replaceable functions, so tests run every command without a modal loop.
#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TBatchDataList;

class TfrmBatch : public QDialog {
public:
  // The editor's "open list" result: the caller opens every entry's trace file.
  static constexpr int kResultOpenList = 8;

  TfrmBatch(QWidget* owner, TBatchDataList* list, int titleCount = 8);
  ~TfrmBatch() override;

  void Refresh();
  void StoreTitles();
  void cbxReportModeChange();
  void edtProtocolNameExit();
  void btnOpenClick();
  void btnSaveClick();
  void SpeedButton2Click();  // add a trace file
  void SpeedButton1Click();  // remove the current row's entry
  // Rows counted as shown: row 1 is entry 0.
  void gridBatchDataRowMoved(int fromRow, int toRow);
  void gridBatchDataSelectCell(int column, int row);
  void gridBatchDataDblClick();
  void BitBtn1Click();  // clear the list
  void btnOkClick();

  // The file dialogs: the chosen name, or an empty text when cancelled. filter as shown.
  std::function<QString(const QString& filter)> ChooseOpenFile;
  std::function<QString(const QString& filter)> ChooseSaveFile;
  // The fibre data dialog over four texts; false for Cancel.
  std::function<bool(QStringList& texts)> EditFields;

  TBatchDataList* List;
  int Selected = -1;  // the selected entry, -1 none
  std::vector<QLineEdit*> TitleEdits;
  std::vector<QLabel*> TitleLabels;
  QWidget* panTitlle = nullptr;
  QTableWidget* gridBatchData = nullptr;
  QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *btnSave = nullptr, *btnOpen = nullptr,
              *btnOk = nullptr, *BitBtn1 = nullptr;
  QCheckBox *cbxSavePath = nullptr, *cbxOpenInQuorvex = nullptr;
  QComboBox* cbxReportMode = nullptr;
  QLabel* lblProtocol = nullptr;
  QLineEdit* edtProtocolName = nullptr;

private:
  void CreateTitleEdits(int count);
  bool refreshing = false;
};

// The caption of title i as the editor labels it (empty beyond the eighth).
QString BatchTitleCaption(int i);
