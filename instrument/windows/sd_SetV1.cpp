#include "instrument/windows/sd_SetV1.h"

#include "core/config/TLenUnit.h"
#include "core/config/TTH.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TParametersMF.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/SetupControls.h"
#include "instrument/windows/WindowTexts.h"
#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"
#include "ui/ProgramText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace setup_controls;

namespace {
QComboBox* List(QWidget* parent, bool editable = false) {
  auto* c = new QComboBox(parent);
  c->setEditable(editable);
  c->setMinimumWidth(110);
  return c;
}
void Row(QGridLayout* g, int row, QLabel* caption, QWidget* control, QLabel* unit = nullptr) {
  caption->setBuddy(control);  // the caption's '&' marks the control's key
  g->addWidget(caption, row, 0);
  g->addWidget(control, row, 1);
  if (unit) g->addWidget(unit, row, 2);
}
constexpr const char* kShortSection = "Too small distance between L1 and L2.";
}  // namespace

TfrmMeasSetupVel::TfrmMeasSetupVel(QWidget* owner, TOTDR* device) : QDialog(owner), Device(device) {
  setObjectName("frmMeasSetupVel");
  Opening = true;
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  rbManual = new QRadioButton(this);
  rbAuto = new QRadioButton(this);
  rbManual->setChecked(true);
  head->addWidget(rbManual);
  head->addWidget(rbAuto);
  head->addStretch();
  top->addLayout(head);
  panCBX = new QWidget(this);
  panCBX->setFixedSize(kStripWidth, 27);
  top->addWidget(panCBX);
  pgcWL = new QTabWidget(this);
  top->addWidget(pgcWL);

  // The controls of one wavelength, moved onto the active tab.
  panEach = new QWidget(this);
  auto* each = new QVBoxLayout(panEach);
  panCommon = new QFrame(panEach);
  auto* common = new QGridLayout(panCommon);
  lblCommonParam = new QLabel(panCommon);
  common->addWidget(lblCommonParam, 0, 0, 1, 3);
  lblLmax = new QLabel(panCommon), lblLmaxUnit = new QLabel(panCommon), cbxLmax = List(panCommon);
  lblL1 = new QLabel(panCommon), lblL1Unit = new QLabel(panCommon), cbxL1 = List(panCommon, true);
  lblL2 = new QLabel(panCommon), lblL2Unit = new QLabel(panCommon), cbxL2 = List(panCommon, true);
  lblLres = new QLabel(panCommon), lblLresUnit = new QLabel(panCommon), cbxLres = List(panCommon);
  Row(common, 1, lblLmax, cbxLmax, lblLmaxUnit);
  Row(common, 2, lblL1, cbxL1, lblL1Unit);
  Row(common, 3, lblL2, cbxL2, lblL2Unit);
  Row(common, 4, lblLres, cbxLres, lblLresUnit);
  each->addWidget(panCommon);

  auto* own = new QGridLayout;
  lblGI = new QLabel(panEach), EditGI = MakeSpin(panEach, 1.0, 2.0, 0.00001, 5);
  lblBC = new QLabel(panEach), lblBCUnit = new QLabel(panEach), EditBC = MakeSpin(panEach, -90.0, -40.0, 0.1, 1);
  lblPulse = new QLabel(panEach), lblPulseUnit = new QLabel(panEach), cbxPulse = List(panEach);
  Row(own, 0, lblGI, EditGI);
  Row(own, 1, lblBC, EditBC, lblBCUnit);
  Row(own, 2, lblPulse, cbxPulse, lblPulseUnit);
  each->addLayout(own);

  grbAver = new QGroupBox(panEach);
  auto* aver = new QGridLayout(grbAver);
  cbxUseTimer = new QCheckBox(grbAver);
  lblcbxUseTimer = new QLabel(grbAver);
  lblAverTime = new QLabel(grbAver);
  cbxTime = List(grbAver);
  lblNumAver = new QLabel(grbAver);
  cbxNum = List(grbAver);
  aver->addWidget(cbxUseTimer, 0, 0);
  aver->addWidget(lblcbxUseTimer, 0, 1);
  Row(aver, 1, lblAverTime, cbxTime);
  Row(aver, 2, lblNumAver, cbxNum);
  each->addWidget(grbAver);

  grbFast = new QGroupBox(panEach);
  auto* fast = new QHBoxLayout(grbFast);
  lblRefresh = new QLabel(grbFast), cbxRefreshTime = List(grbFast), lblRefreshUnit = new QLabel(grbFast);
  fast->addWidget(lblRefresh);
  fast->addWidget(cbxRefreshTime);
  fast->addWidget(lblRefreshUnit);
  each->addWidget(grbFast);

  lblCaption = new QGroupBox(panEach);
  auto* th = new QGridLayout(lblCaption);
  lblLT = new QLabel(lblCaption), lblLTU = new QLabel(lblCaption), EditLT = MakeSpin(lblCaption, 0, 65.0, 0.01, 2);
  lblRT = new QLabel(lblCaption), lblRTU = new QLabel(lblCaption), EditRT = MakeSpin(lblCaption, -65.0, 0, 0.1, 1);
  lblET = new QLabel(lblCaption), lblETU = new QLabel(lblCaption), EditET = MakeSpin(lblCaption, 0, 65.0, 0.01, 2);
  lblCT = new QLabel(lblCaption), lblCTU = new QLabel(lblCaption), EditCT = MakeSpin(lblCaption, 0, 65.0, 0.01, 2);
  Row(th, 0, lblLT, EditLT, lblLTU);
  Row(th, 1, lblRT, EditRT, lblRTU);
  Row(th, 2, lblET, EditET, lblETU);
  Row(th, 3, lblCT, EditCT, lblCTU);
  each->addWidget(lblCaption);

  gbxMMode = new QGroupBox(panEach);
  auto* mm = new QHBoxLayout(gbxMMode);
  cbxHiRes = new QCheckBox(gbxMMode);
  cbxLoPow = new QCheckBox(gbxMMode);
  mm->addWidget(cbxHiRes);
  mm->addWidget(cbxLoPow);
  each->addWidget(gbxMMode);

  auto* buttons = new QHBoxLayout;
  btnAppyAll = new QPushButton(this);
  btnOk = new QPushButton(this);
  btnCancel = new QPushButton(this);
  btnAppyAll->setDefault(true);
  buttons->addWidget(btnAppyAll);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  top->addLayout(buttons);

  // User actions: lists and tabs run their handlers on the user's choice only (code calls
  // the handlers itself); check boxes, radio buttons and spin edits on every change.
  connect(rbManual, &QRadioButton::toggled, this, [this](bool on) { if (on) OnAutoParameters(); });
  connect(rbAuto, &QRadioButton::toggled, this, [this](bool on) { if (on) OnAutoParameters(); });
  connect(pgcWL, &QTabWidget::currentChanged, this, [this] { UnitChange(); });
  connect(btnAppyAll, &QPushButton::clicked, this, [this] { ApplyAllToAll(); });
  connect(cbxLmax, &QComboBox::activated, this, [this] { LenChange(0); });
  // A section end is taken once when it was picked, or typed and left.
  ConnectSectionLists(this, cbxL1, cbxL2, [this](int tag) { return Table(Current()).GetL(tag - 1); },
                      [this](int tag) { LenChange(tag); });
  connect(cbxLres, &QComboBox::activated, this, [this] { cbxLresChange(); });
  connect(cbxPulse, &QComboBox::activated, this, [this] { cbxPulseChange(); });
  connect(cbxUseTimer, &QCheckBox::toggled, this, [this] { AverChange(0); });
  connect(cbxNum, &QComboBox::activated, this, [this] { AverChange(1); });
  connect(cbxTime, &QComboBox::activated, this, [this] { AverChange(2); });
  connect(cbxRefreshTime, &QComboBox::activated, this, [this] { RefreshTimeChange(); });
  connect(EditBC, &QDoubleSpinBox::valueChanged, this, [this] { BCChange(); });
  connect(EditGI, &QDoubleSpinBox::valueChanged, this, [this] { GIChange(); });
  connect(EditLT, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(1); });
  connect(EditRT, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(2); });
  connect(EditET, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(3); });
  connect(EditCT, &QDoubleSpinBox::valueChanged, this, [this] { THValueChange(4); });
  connect(cbxHiRes, &QCheckBox::toggled, this, [this] { MModeChanged(); });
  connect(cbxLoPow, &QCheckBox::toggled, this, [this] { MModeChanged(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  lblAverTime->installEventFilter(this);
  lblcbxUseTimer->installEventFilter(this);

  LocalizeCaptions();
  UpdateUnitLabels();
  ShowCommonFrame(false);
  EnabledCount = 0;

  UnitCopy = std::make_unique<TUnitOTDR>();
  if (Device && Device->OwnUnit) UnitCopy->Assign(*Device->OwnUnit);
  std::string autoFile = Device ? Device->AutoMeasFile.c_str() : "";
  std::size_t slash = autoFile.rfind('/');
  if ((slash == std::string::npos ? autoFile : autoFile.substr(slash + 1)).empty()) rbAuto->setEnabled(false);
  if (Device) DeviceFile = Device->DeviceFile.c_str();
  if (Device && Device->Thresholds) {
    Thresholds = Device->Thresholds;
  } else {
    ownThresholds_ = std::make_unique<TTH>();
    Thresholds = ownThresholds_.get();
  }
  int model = Device ? Device->Model : 0;
  const char* modelFile = Device ? Device->ModelFile.c_str() : "";
  TArrayParameters start(model, modelFile);

  int n = std::max<int>(UnitCopy->TL, 0);
  ResolutionMap.assign(static_cast<size_t>(n), {});
  // The boxes carry the module names, so they are as wide as the widest name needs in the
  // window's font (70 at least), 8 apart, ending at the strip's right edge.
  int boxWidth = 70;
  for (int i = 0; i < n; ++i) {
    QCheckBox probe(TraceToQt(ModuleName(i)), panCBX);
    boxWidth = std::max(boxWidth, probe.sizeHint().width());
  }
  const int step = boxWidth + 8;
  panCBX->setFixedWidth(std::max(kStripWidth, n * step));
  for (int i = 0; i < n; ++i) {
    auto* box = new QCheckBox(panCBX);
    box->setGeometry(panCBX->width() - n * step + step * i, 5, boxWidth, 17);
    connect(box, &QCheckBox::toggled, this, [this, i] { WLEnabled(i); });
    WavelengthBoxes.push_back(box);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Pages.push_back(page);
    {
      QSignalBlocker quiet(pgcWL);
      pgcWL->addTab(page, QString());
    }
    tables_.push_back(std::make_unique<TArrayParameters>(model, modelFile));
    if (Device && Device->ErrorByte != 0)
      tables_.back()->ReadMainSection(DeviceFile.c_str());
    else
      tables_.back()->ReadSection(DeviceFile.c_str(), ModuleName(i).c_str());
  }
  if (Device && Device->ErrorByte != 0) {
    start.ReadMainSection(DeviceFile.c_str());
  } else {
    TString name = UnitCopy->GetCurrentModuleName();
    start.ReadDeviceFileByUnit(DeviceFile.c_str(), UnitCopy->ID.c_str(), name);
    UnitCopy->SelectModule(name.c_str());
  }
  if (n > 0 && Table(0).HasFlag("L1L2") && Table(0).GetFlag("L1L2", 1) == 0) {
    cbxL1->setEnabled(false);
    cbxL2->setEnabled(false);
  }
  if (n > 0) {
    ShowWavelength(Current());
    ExchangeThresholds(false);
  }
  Opening = false;
}

TfrmMeasSetupVel::~TfrmMeasSetupVel() = default;

setup_rules::TTables TfrmMeasSetupVel::Tables() const {
  setup_rules::TTables t;
  for (const auto& p : tables_) t.push_back(p.get());
  return t;
}

int TfrmMeasSetupVel::Current() const {
  int cur = UnitCopy ? UnitCopy->CurModule : 0;
  return cur >= 0 && cur < WavelengthCount() ? cur : 0;
}

std::string TfrmMeasSetupVel::ModuleName(int i) const {
  return UnitCopy->GetModuleName(static_cast<std::int16_t>(i)).c_str();
}

int TfrmMeasSetupVel::FirstEnabledWavelength(int except) const {
  return setup_rules::FirstEnabledWavelength(Tables(), except);
}

// ---- the page of one wavelength ----

void TfrmMeasSetupVel::ShowWavelength(int i) {
  if (i < 0 || i >= WavelengthCount()) return;
  TArrayParameters& t = Table(i);
  cbxUseTimer->setChecked(t.TimeFlag != 0);
  if (t.flAuto != 0) rbAuto->setChecked(true);
  for (int q = 0; q < WavelengthCount(); ++q) {
    QString name = TraceToQt(ModuleName(q));
    pgcWL->setTabText(q, name);
    WavelengthBoxes[static_cast<size_t>(q)]->setText(name);
    WavelengthBoxes[static_cast<size_t>(q)]->setChecked(Table(q).WLFlag != 0);
  }
  // Checking a box may have switched the window to the first enabled wavelength, whose
  // page was then built in full: the shown page and the current wavelength stay one.
  if (Current() != i) return;
  if (!t.WLFlag)
    ShowCommonFrame(false);
  else if (EnabledCount > 1)
    ShowCommonFrame(true);
  {
    QSignalBlocker quiet(pgcWL);
    pgcWL->setCurrentIndex(i);
  }
  Pages[static_cast<size_t>(i)]->layout()->addWidget(panEach);
  panEach->show();
  ShowSpin(EditGI, t.GetGroupIndex(), [this] { GIChange(); });
  FillRangeList(t, setup_rules::RangeCountWithin(t, setup_rules::ModuleLmax(*UnitCopy, i)), cbxLmax);
  ShowSpin(EditBC, t.GetBC(), [this] { BCChange(); });
  FillSectionLists(i, 0);
  FillResolutionList(i);
  FillPulseList(i);
  cbxTime->setEnabled(t.TimeFlag != 0);
  cbxNum->setEnabled(t.TimeFlag == 0);
  UpdateAveraging(i);
  FillRefreshList(i);
  ShowModeFlags(i);
  if (rbAuto->isChecked()) OnAutoParameters();
}

void TfrmMeasSetupVel::FillSectionLists(int i, int which) {
  setup_controls::FillSectionLists(Table(i), which, cbxL1, cbxL2);
}

void TfrmMeasSetupVel::FillResolutionList(int i) {
  ResolutionMap[static_cast<size_t>(i)] = setup_controls::FillResolutionList(Table(i), cbxLres);
  cbxLresChange();
}

void TfrmMeasSetupVel::FillPulseList(int i) { setup_controls::FillPulseList(Table(i), *UnitCopy, cbxPulse); }

int TfrmMeasSetupVel::Service(int code, int value, int& answer, TArrayParameters& t) {
  TParametersMF set;
  set.Fill(t, *UnitCopy);
  answer = value;
  if (!Device) return 0;
  return Device->ServiceFunction(static_cast<std::uint8_t>(code), &answer, &set);
}

void TfrmMeasSetupVel::UpdateAveraging(int i) {
  TArrayParameters& t = Table(i);
  t.ScaleAVR = t.DefaultScaleAVR();
  double d = setup_rules::BlockTimeD(t);
  if (cbxUseTimer->isChecked()) {
    int nMax = t.NAVR ? t.AVR[t.NAVR - 1] : 1;
    std::vector<int> times = setup_rules::TimeList(t, d);
    int m = static_cast<int>(times.size());
    {
      QSignalBlocker quiet(cbxTime);
      cbxTime->clear();
      for (int s : times) cbxTime->addItem(QString::fromStdString(setup_rules::MinSec(s)));
    }
    // With no time within the limit the stored time index stays.
    if (m > 0 && t.CurTime >= m) t.CurTime = static_cast<std::uint16_t>(m - 1);
    QSignalBlocker quietTime(cbxTime), quietNum(cbxNum);
    // The count list is filled only while averaging by count; its first item shows the
    // averages of the chosen time, so it needs items to show them.
    if (cbxNum->count() == 0)
      for (int k = 0; k < t.NAVR; ++k) cbxNum->addItem(QString::number(t.AVR[k]));
    if (t.flFast) {
      cbxTime->setCurrentIndex(m - 1);
      cbxNum->setCurrentIndex(0);
      if (cbxNum->count() > 0) cbxNum->setItemText(0, "LIVE");
      t.SetTimeA("LIVE");
    } else if (m > 0) {
      cbxTime->setCurrentIndex(t.CurTime);
      std::string text = cbxTime->currentText().toStdString();
      t.SetTimeA(text.c_str());
      long seconds = setup_rules::MinSecSeconds(text);
      int count = 0;
      int answered = Service(15, static_cast<int>(seconds), count, t);
      int n = setup_rules::AveragesForTime(answered != 0, count, seconds, d, nMax);
      t.AvrCount = static_cast<std::uint16_t>(n);
      t.NAVRifTime = static_cast<std::uint16_t>(n);
      cbxNum->setCurrentIndex(0);
      if (cbxNum->count() > 0) cbxNum->setItemText(0, QString::number(n));
    }
    cbxNum->setCurrentIndex(0);
    cbxNum->setEnabled(false);
    cbxTime->setEnabled(true);
    return;
  }
  FillCountList(t, cbxNum);
  int ms = 0;
  int answered = Service(8, 0, ms, t);
  long total = setup_rules::EstimateMs(answered != 0, ms, d, t.AvrCount);
  std::string text = setup_rules::MinSec(static_cast<long>(total * 0.001));
  {
    QSignalBlocker quiet(cbxTime);
    // The (disabled) time list shows the estimate in its first item; a list that was never
    // filled by time gets that item.
    if (cbxTime->count() == 0) cbxTime->addItem(QString());
    cbxTime->setCurrentIndex(0);
    cbxTime->setItemText(0, QString::fromStdString(text));
    cbxTime->setCurrentIndex(0);
  }
  t.SetTimeA(text.c_str());
  cbxNum->setEnabled(true);
  cbxTime->setEnabled(false);
}

void TfrmMeasSetupVel::FillRefreshList(int i) { setup_controls::FillRefreshList(Table(i), cbxRefreshTime); }

void TfrmMeasSetupVel::ShowModeFlags(int i) {
  TArrayParameters& t = Table(i);
  if (t.HasFlag("HW_Filter") || t.HasFlag("HW_Filter2")) {
    cbxHiRes->setChecked(!(t.GetFlag("HW_Filter", 0) || t.GetFlag("HW_Filter2", 0)));
  } else {
    cbxHiRes->setEnabled(false);
  }
  if (t.HasFlag("lowPower"))
    cbxLoPow->setChecked(t.GetFlag("lowPower", 0) != 0);
  else
    cbxLoPow->setEnabled(false);
}

// The working section of wavelength i, over its stored thresholds, over the defaults: a
// wavelength whose sections are missing or partial never shows the values of the
// wavelength handled before it.
void TfrmMeasSetupVel::LoadThresholds(int i) {
  std::string name = ModuleName(i);
  *Thresholds = TTH(Thresholds->FileName.c_str());
  Thresholds->ReadWrite(name.c_str(), "r");
  Thresholds->ReadWrite((name + "temp").c_str(), "r");
}

void TfrmMeasSetupVel::ExchangeThresholds(bool store) {
  if (store && !Opening) {
    Thresholds->ReadWrite((ModuleName(Current()) + "temp").c_str(), "w");
    return;
  }
  LoadThresholds(Current());
  setup_controls::ShowThresholds(*Thresholds, {EditLT, EditRT, EditET, EditCT},
                                 [this](int tag) { THValueChange(tag); });
}

// ---- handlers of the page ----

void TfrmMeasSetupVel::BCChange() { Table(Current()).SetBC(EditBC->value()); }

void TfrmMeasSetupVel::GIChange() {
  Table(Current()).SetGroupIndex(EditGI->value());
  FillResolutionList(Current());
}

void TfrmMeasSetupVel::LenChange(int tag) {
  int cur = Current();
  TArrayParameters& t = Table(cur);
  if (tag == 0) {
    if (cbxLmax->currentIndex() < 0) return;
    t.SetCurLmax(cbxLmax->currentIndex());
    t.L1 = 0;
    t.L2 = t.Lmax[t.CurLmax].Label;
    ShowWavelength(cur);
  } else {
    double& l = tag == 1 ? t.L1 : t.L2;
    l = 0;
    l = ReadLength((tag == 1 ? cbxL1 : cbxL2)->currentText());
    FillSectionLists(cur, tag);
    FillResolutionList(cur);
  }
  // A change of range or section falls back to the first listed resolution.
  {
    QSignalBlocker quiet(cbxLres);
    cbxLres->setCurrentIndex(cbxLres->count() > 0 ? 0 : -1);
  }
  cbxLresChange();
}

void TfrmMeasSetupVel::cbxLresChange() {
  int cur = Current();
  const std::vector<int>& map = ResolutionMap[static_cast<size_t>(cur)];
  int pos = cbxLres->currentIndex();
  // With nothing listed the cycle stays as it was.
  if (pos >= 0 && pos < static_cast<int>(map.size())) Table(cur).SetCurCikl(map[static_cast<size_t>(pos)]);
  UpdateAveraging(cur);
  if (Table(cur).WLFlag && EnabledCount > 1) CopyCommonParameters(cur);
}

void TfrmMeasSetupVel::cbxPulseChange() {
  if (cbxPulse->currentIndex() >= 0) Table(Current()).SetCurPulse(cbxPulse->currentIndex());
}

void TfrmMeasSetupVel::AverChange(int tag) {
  TArrayParameters& t = Table(Current());
  if (tag == 0) {
    t.TimeFlag = cbxUseTimer->isChecked() ? 1 : 0;
    cbxNum->setEnabled(!t.TimeFlag);
    cbxTime->setEnabled(t.TimeFlag != 0);
  } else if (tag == 1) {
    if (cbxNum->currentIndex() >= 0) t.SetCurAVR(cbxNum->currentIndex());
  } else if (tag == 2) {
    t.flFast = 0;  // choosing a time leaves live mode
    if (cbxTime->currentIndex() >= 0) t.SetCurTime(cbxTime->currentIndex());
  }
  UpdateAveraging(Current());
}

void TfrmMeasSetupVel::RefreshTimeChange() {
  if (cbxRefreshTime->currentIndex() >= 0) Table(Current()).SetCurFTime(cbxRefreshTime->currentIndex());
}

void TfrmMeasSetupVel::THValueChange(int tag) {
  TakeThreshold(*Thresholds, {EditLT, EditRT, EditET, EditCT}, tag);
}

void TfrmMeasSetupVel::MModeChanged() {
  TArrayParameters& t = Table(Current());
  int filter = cbxHiRes->isChecked() ? 0 : 1;
  t.SetFlag("HW_Filter", filter);  // a key the section lacks is not added
  t.SetFlag("HW_Filter2", filter);
  if (cbxLoPow->isEnabled()) t.SetFlag("lowPower", cbxLoPow->isChecked() ? 1 : 0);
}

void TfrmMeasSetupVel::checkBoxManage() { cbxUseTimer->setChecked(!cbxUseTimer->isChecked()); }

void TfrmMeasSetupVel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    btnCancelClick();
    return;
  }
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    if (OpenHelp) OpenHelp(kHelpTopic);
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TfrmMeasSetupVel::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == lblAverTime || watched == lblcbxUseTimer) &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    if (cbxUseTimer->isEnabled()) checkBoxManage();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- wavelengths, common parameters, commit ----

void TfrmMeasSetupVel::WLEnabled(int w) {
  if (w < 0 || w >= WavelengthCount()) return;
  TArrayParameters& t = Table(w);
  t.WLFlag = WavelengthBoxes[static_cast<size_t>(w)]->isChecked() ? 1 : 0;
  int cur = Current();
  if (t.WLFlag) {
    ++EnabledCount;
    if (EnabledCount > 1) {
      int f = FirstEnabledWavelength(w);
      if (Table(cur).WLFlag) ShowCommonFrame(true);
      CopyCommonParameters(f);
    }
  } else {
    --EnabledCount;
    if (!Table(cur).WLFlag || EnabledCount < 2) ShowCommonFrame(false);
  }
  if (EnabledCount == 1) {
    {
      QSignalBlocker quiet(pgcWL);
      pgcWL->setCurrentIndex(FirstEnabledWavelength(-1));
    }
    UnitChange();
  }
}

void TfrmMeasSetupVel::CopyCommonParameters(int f) {
  std::vector<int> changed = setup_rules::CopyCommonParameters(Tables(), *UnitCopy, f);
  for (int i : changed)
    if (i == Current()) ShowWavelength(i);
}

void TfrmMeasSetupVel::ShowCommonFrame(bool on) {
  panCommon->setFrameStyle(on ? (QFrame::Box | QFrame::Sunken) : QFrame::NoFrame);
  panCommon->setLineWidth(on ? 2 : 0);
  lblCommonParam->setText(QString());
  lblCommonParam->setVisible(on);
}

void TfrmMeasSetupVel::UnitChange() {
  int page = pgcWL->currentIndex();
  if (page < 0 || page >= WavelengthCount()) return;
  ExchangeThresholds(true);
  UnitCopy->CurModule = static_cast<std::int16_t>(page);
  ShowWavelength(page);
  ExchangeThresholds(false);
}

void TfrmMeasSetupVel::ApplyAllToAll() { setup_rules::ApplyAllToAll(Tables(), *UnitCopy, Current()); }

void TfrmMeasSetupVel::OnAutoParameters() {
  bool automatic = rbAuto->isChecked();
  for (auto& t : tables_) t->flAuto = automatic ? 1 : 0;
  QComboBox* lists[] = {cbxLmax, cbxLres, cbxPulse, cbxTime, cbxNum};
  if (automatic) {
    cbxUseTimer->setChecked(false);
    for (QComboBox* c : lists) {
      QSignalBlocker quiet(c);
      c->setEditable(true);
      c->setEditText("AUTO");
      c->setEnabled(false);
    }
    for (QComboBox* c : {cbxL1, cbxL2}) {
      QSignalBlocker quiet(c);
      c->setEditText("AUTO");
      c->setEnabled(false);
    }
    for (QWidget* w : {static_cast<QWidget*>(cbxUseTimer), static_cast<QWidget*>(cbxHiRes),
                       static_cast<QWidget*>(cbxLoPow)})
      w->setEnabled(false);
    return;
  }
  for (QComboBox* c : {cbxLmax, cbxL1, cbxL2, cbxLres, cbxPulse, cbxTime, cbxNum}) c->setEnabled(true);
  for (QComboBox* c : lists) {
    QSignalBlocker quiet(c);
    c->setEditable(false);
  }
  for (QWidget* w : {static_cast<QWidget*>(cbxUseTimer), static_cast<QWidget*>(cbxHiRes),
                     static_cast<QWidget*>(cbxLoPow)})
    w->setEnabled(true);
  ShowWavelength(Current());
}

void TfrmMeasSetupVel::Ok() {
  // A section end being typed is taken first, as leaving the field would.
  btnOk->setFocus();
  if (WavelengthCount() == 0) {  // a unit without optical modules: nothing can be chosen
    TPrompter::Message(this, LanguageText(3114, "There is no selected wavelength."), "!");
    setResult(0);
    return;
  }
  TArrayParameters& shown = Table(Current());
  if (cbxL1->isEnabled() && cbxL1->currentText() != SectionText(shown.L1)) LenChange(1);
  if (cbxL2->isEnabled() && cbxL2->currentText() != SectionText(shown.L2)) LenChange(2);
  Thresholds->ReadWrite((ModuleName(Current()) + "temp").c_str(), "w");

  setup_rules::TTables tables = Tables();
  if (setup_rules::FirstShortSection(tables) >= 0) {
    std::string format = LanguageText(3115, kShortSection).toStdString();
    std::string text = setup_rules::FormatShortSection(format.c_str(), kShortSection, 100);
    TPrompter::Message(this, QString::fromStdString(text), "!");
    setResult(0);
    return;
  }
  if (setup_rules::EnabledCount(tables) == 0) {
    TPrompter::Message(this, LanguageText(3114, "There is no selected wavelength."), "!");
    setResult(0);
    return;
  }
  const char* id = UnitCopy->ID.c_str();
  bool failed = false;
  Order.clear();
  for (int s = 0; s < WavelengthCount() && !failed; ++s) {
    std::string name = ModuleName(s);
    int result;
    if (Table(s).WLFlag) {
      Order.push_back(s);
      result = Table(s).WriteDeviceFileN(DeviceFile.c_str(), id, name.c_str(), static_cast<int>(Order.size()));
    } else {
      result = Table(s).WriteDeviceFile(DeviceFile.c_str(), id, name.c_str());
    }
    failed = result == 4;
    LoadThresholds(s);
    Thresholds->ReadWrite(name.c_str(), "w");
  }
  int q = Order.empty() ? 0 : Order.front();
  if (Order.empty()) failed |= Table(0).WriteDeviceFileN(DeviceFile.c_str(), id, ModuleName(0).c_str(), 1) == 4;
  UnitCopy->CurModule = static_cast<std::int16_t>(q);
  if (Device && Device->OwnUnit) Device->OwnUnit->CurModule = static_cast<std::int16_t>(q);
  TParametersMF set;
  set.Fill(Table(q), *UnitCopy);
  failed |= set.WriteFile(Device && Device->DevInfo ? Device->DevInfo->MeasFile : "") == 4;
  failed |= Table(q).WriteDeviceFile(DeviceFile.c_str(), id, ModuleName(q).c_str()) == 4;
  if (failed) ShowLanguageError(this, 3103, "Error writing file: no write permissions.", LanguageText(3001, "Error!"));
  accept();
}

void TfrmMeasSetupVel::btnCancelClick() {
  for (int s = 0; s < WavelengthCount(); ++s) {
    std::string name = ModuleName(s);
    *Thresholds = TTH(Thresholds->FileName.c_str());  // a missing section: the defaults
    Thresholds->ReadWrite(name.c_str(), "r");
    Thresholds->ReadWrite((name + "temp").c_str(), "w");
  }
  reject();
}

// Every way of closing ends here; the unit copy goes with the window.
void TfrmMeasSetupVel::FormClose() {}

void TfrmMeasSetupVel::done(int r) {
  FormClose();
  QDialog::done(r);
}

void TfrmMeasSetupVel::LocalizeCaptions() {
  LocalizeSharedCaptions(*this);
  SetWindowCaption(rbManual, 26011, "Manual");
  SetWindowCaption(rbAuto, 26010, "Auto");
  SetWindowCaption(grbAver, 26100, "Measuring with avergaging");
  SetWindowCaption(lblcbxUseTimer, 26204, "Use time as a parameter");
  SetWindowCaption(lblAverTime, 26102, "Average time:");
  SetWindowCaption(lblNumAver, 26101, "Number of &averaging - 4096*Nav:");
  SetWindowCaption(grbFast, 26203, "Live Mode");
  SetWindowCaption(cbxHiRes, 26201, "High resolution");
  SetWindowCaption(cbxLoPow, 26202, "Low laser power");
  SetWindowCaption(btnAppyAll, 26205, "Apply to All");
}

void TfrmMeasSetupVel::UpdateUnitLabels() {
  ShowUnitLabels(
      {lblLmaxUnit, lblL1Unit, lblL2Unit, lblLresUnit, lblPulseUnit, lblBCUnit, lblLTU, lblRTU, lblETU, lblCTU});
}
