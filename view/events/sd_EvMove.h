#pragma once
// The event editor: a small modeless window that edits the five marker positions of one key
// event together with the plot markers of its trace window, and may change the event's
// reflection class. It is opened by the events table (EventMove) and writes nothing itself:
// OK hands the values to TfrmEventsTable::ApplyEventMove.
//
// The edit of Tag n stands for plot marker n: 0 ML0, 1 ML1, 2 the event time, 3 ML2, 4 ML3.
// Values are shown in the current distance unit.
#include <QDialog>
#include <QPointer>
#include <array>

#include "view/TTrcBox.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TSorBlockKeyEvents1E;
class TSorData;
class TfrmEventsTable;

class TfrmEventMove : public QDialog {
  Q_OBJECT
public:
  static constexpr int kEdits = 5;

  explicit TfrmEventMove(TfrmEventsTable* table, QWidget* owner = nullptr);

  // ---- controls ----
  QGroupBox* grpMarkers = nullptr;
  QWidget* panUpper = nullptr;
  QWidget* panLower = nullptr;
  QDoubleSpinBox* EditLeft = nullptr;       // Tag 0
  QDoubleSpinBox* EditLeftMain = nullptr;   // Tag 1
  QDoubleSpinBox* EditMain = nullptr;       // Tag 2
  QDoubleSpinBox* EditRightMain = nullptr;  // Tag 3
  QDoubleSpinBox* EditRight = nullptr;      // Tag 4
  std::array<QDoubleSpinBox*, kEdits> Edits{};
  std::array<QLabel*, kEdits> EditLabels{};
  std::array<QLabel*, kEdits> UnitLabels{};
  QCheckBox* cbxChangeReflection = nullptr;
  QRadioButton* rbtnR = nullptr;
  QRadioButton* rbtnS = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  // ---- state ----
  QPointer<TTrcBox> TrcBox;               // the bound window's plot; null when unbound
  TSorBlockKeyEvents1E* Event = nullptr;  // the key event being edited
  TSorData* Trace = nullptr;
  bool HideUpperPanel = false;
  bool HideLowerPanel = false;
  double minDistance = 0;  // km
  double maxDistance = 1e20;
  // The limits each edit keeps its value within when the user changes it (display unit). The
  // spin boxes themselves keep the wide range, so that setting a limit never changes a value
  // the user has not touched.
  std::array<double, kEdits> MinValue{};
  std::array<double, kEdits> MaxValue{};

  // ---- operations ----
  void LocalizeCaptions();
  void UpdateUnits();
  // Every edit: limits 0 .. 1e20.
  void ResetLimits();
  // The user changed the edit: the plot marker of its Tag follows, the edit shows where the
  // marker really went, the neighbours' limits follow.
  void MarkerPosChanged(QDoubleSpinBox* edit);
  // Plot marker tag moved: its edit takes the marker's position.
  void MarkerMoved(int tag);
  void OnChange(int tag);
  void UpdateTypeControls();
  // The value of edit tag in km.
  double EditKm(int tag) const;

  // ---- handlers ----
  void FormShow();
  void FormHide();
  void FormActivate();
  void btnOkClick();
  void btnCancelClick();
  void cbxChangeReflectionClick();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void reject() override;

private:
  void SetEditValue(int tag, double value);
  int TagOf(const QDoubleSpinBox* edit) const;
  bool Shown(int tag) const;

  QPointer<TfrmEventsTable> table;
  bool updating = false;  // values set by the program do not count as the user's changes
};
