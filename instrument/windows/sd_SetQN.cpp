#include "instrument/windows/sd_SetQN.h"

#include "core/config/TLenUnit.h"
#include "core/config/TTH.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TParametersMF.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/SetupControls.h"
#include "instrument/windows/SetupRules.h"
#include "instrument/windows/WindowTexts.h"
#include "instrument/windows/sd_SetV1.h"
#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"
#include "ui/ProgramText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace setup_controls;

namespace {
QLabel* Label(QWidget* parent) { return new QLabel(parent); }
QComboBox* List(QWidget* parent, bool editable = false) {
  auto* c = new QComboBox(parent);
  c->setEditable(editable);
  c->setMinimumWidth(110);
  return c;
}
// A row of the parameter grid: caption, control, unit.
void Row(QGridLayout* g, int row, QLabel* caption, QWidget* control, QLabel* unit = nullptr) {
  caption->setBuddy(control);  // the caption's '&' marks the control's key
  g->addWidget(caption, row, 0);
  g->addWidget(control, row, 1);
  if (unit) g->addWidget(unit, row, 2);
}
}  // namespace

TfrmMeasSetupQN::TfrmMeasSetupQN(QWidget* owner, TOTDR* device) : QDialog(owner), Device(device) {
  setObjectName("frmMeasSetupQN");
  auto* top = new QVBoxLayout(this);
  auto* params = new QGridLayout;
  top->addLayout(params);
  lblUnit = Label(this);
  cbxUnit = List(this);
  Row(params, 0, lblUnit, cbxUnit);
  lblGI = Label(this);
  EditGI = MakeSpin(this, 1.0, 2.0, 0.00001, 5);
  Row(params, 1, lblGI, EditGI);
  lblBC = Label(this);
  lblBCUnit = Label(this);
  EditBC = MakeSpin(this, -90.0, -40.0, 0.1, 1);
  Row(params, 2, lblBC, EditBC, lblBCUnit);
  lblLmax = Label(this);
  lblLmaxUnit = Label(this);
  cbxLmax = List(this);
  Row(params, 3, lblLmax, cbxLmax, lblLmaxUnit);
  lblL1 = Label(this);
  lblL1Unit = Label(this);
  cbxL1 = List(this, true);
  Row(params, 4, lblL1, cbxL1, lblL1Unit);
  lblL2 = Label(this);
  lblL2Unit = Label(this);
  cbxL2 = List(this, true);
  Row(params, 5, lblL2, cbxL2, lblL2Unit);
  lblLres = Label(this);
  lblLresUnit = Label(this);
  cbxLres = List(this);
  Row(params, 6, lblLres, cbxLres, lblLresUnit);
  lblPulse = Label(this);
  lblPulseUnit = Label(this);
  cbxPulse = List(this);
  Row(params, 7, lblPulse, cbxPulse, lblPulseUnit);
  lblNum = Label(this);
  cbxNum = List(this);
  Row(params, 8, lblNum, cbxNum);

  // Averaging by time and the fast measurement: present, hidden for the window's life.
  rgAver = new QGroupBox(this);
  auto* rg = new QHBoxLayout(rgAver);
  rgAverCount = new QRadioButton("N * 4096", rgAver);
  rgAverTime = new QRadioButton("TIME", rgAver);
  rg->addWidget(rgAverCount);
  rg->addWidget(rgAverTime);
  pnlN4096 = new QFrame(this);
  pnlTime = new QFrame(this);
  cbxTime = List(pnlTime);
  grbFast = new QGroupBox(this);
  auto* fast = new QHBoxLayout(grbFast);
  lblRefresh = Label(grbFast);
  cbxRefreshTime = List(grbFast);
  lblRefreshUnit = Label(grbFast);
  fast->addWidget(lblRefresh);
  fast->addWidget(cbxRefreshTime);
  fast->addWidget(lblRefreshUnit);
  for (QWidget* w : {static_cast<QWidget*>(rgAver), static_cast<QWidget*>(pnlN4096), static_cast<QWidget*>(pnlTime),
                     static_cast<QWidget*>(grbFast)})
    top->addWidget(w);

  lblCaption = new QGroupBox(this);
  auto* th = new QGridLayout(lblCaption);
  lblLT = Label(lblCaption), lblLTU = Label(lblCaption), EditLT = MakeSpin(lblCaption, 0, 65.0, 0.01, 2);
  lblRT = Label(lblCaption), lblRTU = Label(lblCaption), EditRT = MakeSpin(lblCaption, -65.0, 0, 0.1, 1);
  lblET = Label(lblCaption), lblETU = Label(lblCaption), EditET = MakeSpin(lblCaption, 0, 65.0, 0.01, 2);
  lblCT = Label(lblCaption), lblCTU = Label(lblCaption), EditCT = MakeSpin(lblCaption, 0, 65.0, 0.01, 2);
  Row(th, 0, lblLT, EditLT, lblLTU);
  Row(th, 1, lblRT, EditRT, lblRTU);
  Row(th, 2, lblET, EditET, lblETU);
  Row(th, 3, lblCT, EditCT, lblCTU);
  top->addWidget(lblCaption);

  gbxMMode = new QGroupBox(this);
  auto* mm = new QGridLayout(gbxMMode);
  cbxHiRes = new QCheckBox(gbxMMode);
  lblHiRes = Label(gbxMMode);
  cbxLoPow = new QCheckBox(gbxMMode);
  lblLoPow = Label(gbxMMode);
  mm->addWidget(cbxHiRes, 0, 0);
  mm->addWidget(lblHiRes, 0, 1);
  mm->addWidget(cbxLoPow, 1, 0);
  mm->addWidget(lblLoPow, 1, 1);
  top->addWidget(gbxMMode);

  auto* buttons = new QHBoxLayout;
  btnOk = new QPushButton(this);
  btnCancel = new QPushButton(this);
  btnOk->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  top->addLayout(buttons);

  // User actions. Lists run their handlers on the user's choice only; spin edits and radio
  // buttons on every change, as the window expects.
  connect(cbxUnit, &QComboBox::activated, this, [this] { UnitChange(); });
  connect(EditBC, &QDoubleSpinBox::valueChanged, this, [this] { BCChange(); });
  connect(EditGI, &QDoubleSpinBox::valueChanged, this, [this] { GIChange(); });
  connect(cbxLmax, &QComboBox::activated, this, [this] { LenChange(0); });
  // A section end is taken once when it was picked, or typed and left.
  ConnectSectionLists(this, cbxL1, cbxL2, [this](int tag) { return (*Table).GetL(tag - 1); },
                      [this](int tag) { LenChange(tag); });
  connect(cbxLres, &QComboBox::activated, this, [this] { cbxLresChange(); });
  connect(cbxPulse, &QComboBox::activated, this, [this] { cbxPulseChange(); });
  connect(cbxNum, &QComboBox::activated, this, [this] { AverChange(1); });
  connect(cbxTime, &QComboBox::activated, this, [this] { AverChange(2); });
  connect(cbxRefreshTime, &QComboBox::activated, this, [this] { RefreshTimeChange(); });
  connect(EditLT, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(1); });
  connect(EditRT, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(2); });
  connect(EditET, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(3); });
  connect(EditCT, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(4); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  LocalizeCaptions();
  UpdateUnitLabels();

  Table = std::make_unique<TArrayParameters>(Device ? Device->Model : 0, Device ? Device->ModelFile.c_str() : "");
  if (Device && Device->OwnUnit) {
    Unit = Device->OwnUnit;
  } else {
    ownUnit_ = std::make_unique<TUnitOTDR>();
    Unit = ownUnit_.get();
  }
  if (Device) DeviceFile = Device->DeviceFile.c_str();
  if (Device && Device->Thresholds) {
    Thresholds = Device->Thresholds;
  } else {
    ownThresholds_ = std::make_unique<TTH>();
    Thresholds = ownThresholds_.get();
  }
  keptModule_ = Unit->CurModule;
  keptThresholds_ = std::make_unique<TTH>(*Thresholds);
  if (Device && Device->ErrorByte != 0) {
    Table->ReadMainSection(DeviceFile.c_str());
  } else {
    TString name = Unit->GetCurrentModuleName();
    Table->ReadDeviceFileByUnit(DeviceFile.c_str(), Unit->ID.c_str(), name);
    Unit->SelectModule(name.c_str());
  }

  rgAverCount->setChecked(true);
  rgAver->hide();
  rgAver->setEnabled(false);
  pnlN4096->hide();
  pnlTime->hide();
  cbxTime->hide();
  cbxTime->setEnabled(false);
  grbFast->hide();
  grbFast->setEnabled(false);

  FillControls();
  ShowThresholds();
}

TfrmMeasSetupQN::~TfrmMeasSetupQN() = default;

int TfrmMeasSetupQN::AverItem() const { return rgAverTime->isChecked() ? 1 : 0; }

void TfrmMeasSetupQN::SetAverItem(int item) {
  if (AverItem() == item) return;
  (item ? rgAverTime : rgAverCount)->setChecked(true);
  AverChange(0);  // selecting an item from code runs the group's click handler
}

void TfrmMeasSetupQN::FillControls() {
  {
    QSignalBlocker quiet(cbxUnit);
    cbxUnit->clear();
    for (int i = 0; i < Unit->TL; ++i) cbxUnit->addItem(TraceToQt(Unit->GetModuleName(i)));
    cbxUnit->setEnabled(Unit->TL != 1);
    cbxUnit->setCurrentIndex(Unit->CurModule);
  }
  ShowSpin(EditGI, Table->GetGroupIndex(), [this] { GIChange(); });
  FillRangeList(*Table, Table->NLmax, cbxLmax);
  ShowSpin(EditBC, Table->GetBC(), [this] { BCChange(); });
  FillSectionLists(0);
  FillResolutionList();
  FillPulseList();
  SetAverItem(Table->TimeFlag ? 1 : 0);
  FillRefreshList();
}

void TfrmMeasSetupQN::FillSectionLists(int which) { setup_controls::FillSectionLists(*Table, which, cbxL1, cbxL2); }

void TfrmMeasSetupQN::FillResolutionList() {
  listed_ = setup_controls::FillResolutionList(*Table, cbxLres);
  cbxLresChange();
}

void TfrmMeasSetupQN::FillPulseList() { setup_controls::FillPulseList(*Table, *Unit, cbxPulse); }

void TfrmMeasSetupQN::UpdateAveraging() {
  SetAverItem(0);
  FillCountList(*Table, cbxNum);
  cbxNum->setEnabled(true);
}

void TfrmMeasSetupQN::FillRefreshList() { setup_controls::FillRefreshList(*Table, cbxRefreshTime); }

void TfrmMeasSetupQN::ShowThresholds() {
  Thresholds->ReadWrite(Unit->GetCurrentModuleName().c_str(), "r");
  setup_controls::ShowThresholds(*Thresholds, {EditLT, EditRT, EditET, EditCT},
                                 [this](int tag) { THValueChange(tag); });
}

void TfrmMeasSetupQN::UnitChange() {
  int i = cbxUnit->currentIndex();
  if (i < 0 || i >= Unit->TL) return;
  Unit->CurModule = static_cast<std::int16_t>(i);
  Table->ReadSection(DeviceFile.c_str(), Unit->GetCurrentModuleName().c_str());
  FillControls();
  ShowThresholds();
}

void TfrmMeasSetupQN::BCChange() { Table->SetBC(EditBC->value()); }

void TfrmMeasSetupQN::GIChange() {
  Table->SetGroupIndex(EditGI->value());
  FillResolutionList();
}

void TfrmMeasSetupQN::LenChange(int tag) {
  if (tag == 0) {
    if (cbxLmax->currentIndex() < 0) return;
    Table->SetCurLmax(cbxLmax->currentIndex());
    Table->L1 = 0;
    Table->L2 = Table->Lmax[Table->CurLmax].Label;
    FillControls();
    return;
  }
  double& l = tag == 1 ? Table->L1 : Table->L2;
  l = 0;
  l = ReadLength((tag == 1 ? cbxL1 : cbxL2)->currentText());
  FillSectionLists(tag);
  FillResolutionList();
}

void TfrmMeasSetupQN::cbxLresChange() {
  int pos = cbxLres->currentIndex();
  // The entry shown at that position; with nothing listed the cycle stays as it was.
  if (pos >= 0 && pos < static_cast<int>(listed_.size())) Table->SetCurCikl(listed_[pos]);
  UpdateAveraging();
}

void TfrmMeasSetupQN::cbxPulseChange() {
  if (cbxPulse->currentIndex() >= 0) Table->SetCurPulse(cbxPulse->currentIndex());
}

void TfrmMeasSetupQN::AverChange(int tag) {
  if (tag == 0) Table->TimeFlag = static_cast<std::int16_t>(AverItem());
  if (tag == 1 && cbxNum->currentIndex() >= 0) Table->SetCurAVR(cbxNum->currentIndex());
  if (tag == 2 && cbxTime->currentIndex() >= 0) Table->SetCurTime(cbxTime->currentIndex());
  UpdateAveraging();
}

void TfrmMeasSetupQN::RefreshTimeChange() {
  if (cbxRefreshTime->currentIndex() >= 0) Table->SetCurFTime(cbxRefreshTime->currentIndex());
}

void TfrmMeasSetupQN::THValueChange(int tag) {
  TakeThreshold(*Thresholds, {EditLT, EditRT, EditET, EditCT}, tag);
}

void TfrmMeasSetupQN::Ok() {
  // A section end being typed is taken first, as leaving the field would.
  btnOk->setFocus();
  if (cbxL1->currentText() != SectionText(Table->L1)) LenChange(1);
  if (cbxL2->currentText() != SectionText(Table->L2)) LenChange(2);
  TParametersMF set;
  set.Fill(*Table, *Unit);
  TString name = Unit->GetCurrentModuleName();
  int measResult = set.WriteFile(Device && Device->DevInfo ? Device->DevInfo->MeasFile : "");
  int deviceResult = 0;
  if (measResult == 0) deviceResult = Table->WriteDeviceFile(DeviceFile.c_str(), Unit->ID.c_str(), name.c_str());
  if (measResult == 4 || deviceResult == 4)
    ShowLanguageError(this, 3103, "Error writing file: no write permissions.", LanguageText(3001, "Error!"));
  Thresholds->ReadWrite(name.c_str(), "w");
  accept();
}

void TfrmMeasSetupQN::reject() {
  Unit->CurModule = keptModule_;
  if (keptThresholds_) *Thresholds = *keptThresholds_;
  QDialog::reject();
}

void TfrmMeasSetupQN::LocalizeCaptions() {
  LocalizeSharedCaptions(*this);
  SetWindowCaption(lblUnit, 26002, "Fiber type - &wavelength:");
  SetWindowCaption(lblNum, 26101, "Number of &averaging - 4096*Nav:");
  SetWindowCaption(pnlN4096, 26110, "Fast measuring");
  SetWindowCaption(pnlTime, 26110, "Fast measuring");
  SetWindowCaption(grbFast, 26110, "Fast measuring");
  SetWindowCaption(lblHiRes, 26201, "High resolution");
  SetWindowCaption(lblLoPow, 26202, "Low laser power");
}

void TfrmMeasSetupQN::UpdateUnitLabels() {
  ShowUnitLabels(
      {lblLmaxUnit, lblL1Unit, lblL2Unit, lblLresUnit, lblPulseUnit, lblBCUnit, lblLTU, lblRTU, lblETU, lblCTU});
}

bool RunMeasSetup(QWidget* owner, TOTDR* device, std::function<void(int topic)> openHelp) {
  if (!device) return false;
  if (device->Model <= 200) {
    TfrmMeasSetupQN window(owner, device);
    return window.exec() == QDialog::Accepted;
  }
  TfrmMeasSetupVel window(owner, device);
  window.OpenHelp = std::move(openHelp);
  return window.exec() == QDialog::Accepted;
}
