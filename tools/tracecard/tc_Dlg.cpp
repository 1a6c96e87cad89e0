// The trace library's headers come before Qt's ("slots" is a name there).
#include "tools/tracecard/tc_Dlg.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "settings/TTrcPreferences.h"
#include "core/config/TIni.h"
#include "core/text/TLanguageFormat.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorFile.h"
#include "platform/ProgramFolder.h"
#include "tools/tracecard/TTracecardClipboard.h"
#include "tools/tracecard/TracecardTexts.h"
#include "ui/TLocalize.h"
#include "ui/TPrompter.h"
#include "trace/TTrc.h"
#include "ui/ProgramText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QStyleOption>
#include <QTabWidget>

namespace {

// Geometry of the pages: one row per field.
constexpr int kRowTop = 6;
constexpr int kRowStep = 23;
constexpr int kRowHeight = 21;
int RowY(int row) { return kRowTop + row * kRowStep; }
// The control column of the general and supplier pages: its left edge, and its width unless
// the fibre type list needs more.
constexpr int kColumnLeft = 148;
constexpr int kColumnWidth = 232;

// The codes of the condition and trace-type entries, in entry order.
const char* const kCdfCodes[] = {"BC", "RC", "OT"};
const char* const kTtCodes[] = {"ST", "RT", "DT", "RF"};

// Texts of a trace are code page 1251 bytes; the widgets hold UTF-16.
QString FromBytes(const TString& text) { return TraceToQt(text); }

TString ToBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) bytes += static_cast<char>(Utf16ToCp1251(c.unicode()));
  return TString(bytes.c_str(), static_cast<int32_t>(bytes.size()));
}

// File names are the file system's bytes, not language texts.
QString FromPath(const TString& path) { return QFile::decodeName(QByteArray(path.c_str(), path.Length())); }

TString FileNamePart(const TString& path) {
  const char* slash = std::strrchr(path.c_str(), '/');
  return TString(slash ? slash + 1 : path.c_str());
}

TString UpperCase(const TString& text) {
  std::string s(text.c_str(), static_cast<size_t>(text.Length()));
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return TString(s.c_str(), static_cast<int32_t>(s.size()));
}

// The index of the code that equals the field in upper case; the first entry when none does.
template <size_t N>
int CodeIndex(const char* const (&codes)[N], const TString& field) {
  TString upper = UpperCase(field);
  for (size_t i = 0; i < N; ++i)
    if (upper == codes[i]) return static_cast<int>(i);
  return 0;
}

QString Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return LanguageToQt(buffer);
}

// The application's style with less space left and right of a tab's caption.
class NarrowTabs : public QProxyStyle {
public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TabBarTabHSpace) return std::min(QProxyStyle::pixelMetric(metric, option, widget), 10);
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// A value shown with a sign flipped: never "-0.0".
double Negated(double x) { return -x + 0.0; }

// The colour of a coloured control: button face while it cannot be edited, window otherwise.
void Colour(QWidget* control, bool editable) {
  const QPalette app = QApplication::palette(control);
  const QColor colour = editable ? app.color(QPalette::Base) : app.color(QPalette::Button);
  QPalette p = control->palette();
  p.setColor(QPalette::Base, colour);
  if (qobject_cast<QComboBox*>(control)) p.setColor(QPalette::Button, colour);
  control->setPalette(p);
}

}  // namespace

TfrmTracecard::TfrmTracecard(TTracecardClipboard& clipboard, QWidget* parent)
    : QDialog(parent), FClipboard(clipboard), FLenUnit(new TLenUnit), FStrings(new TStringResource) {
  // The dialog's unit and language objects are this binary's for as long as it lives.
  FPreviousLenUnit = g_LenUnit;
  FPreviousStrings = g_StringResource;
  g_LenUnit = FLenUnit.get();
  g_StringResource = FStrings.get();

  setObjectName("frmTracecard");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  CreateControls();
  pgcTrcInfo->setCurrentWidget(tbsGenParams);
  lblFileName->setText(FromPath(FClipboard.FileName));
}

TfrmTracecard::~TfrmTracecard() {
  if (g_LenUnit == FLenUnit.get()) g_LenUnit = FPreviousLenUnit;
  if (g_StringResource == FStrings.get()) g_StringResource = FPreviousStrings;
}

void TfrmTracecard::CreateControls() {
  auto label = [](QWidget* page, const char* name, int x, int y, int w) {
    auto* l = new QLabel(page);
    l->setObjectName(name);
    l->setGeometry(x, y + 2, w, kRowHeight - 2);
    return l;
  };
  auto edit = [](QWidget* page, const char* name, int x, int y, int w) {
    auto* e = new QLineEdit(page);
    e->setObjectName(name);
    e->setGeometry(x, y, w, kRowHeight);
    return e;
  };
  auto combo = [](QWidget* page, const char* name, int x, int y, int w) {
    auto* c = new QComboBox(page);
    c->setObjectName(name);
    c->setGeometry(x, y, w, kRowHeight + 1);
    return c;
  };
  auto check = [](QWidget* page, const char* name, int y) {
    auto* c = new QCheckBox(page);
    c->setObjectName(name);
    c->setGeometry(6, y, 376, kRowHeight);
    // Shown, never edited: nothing of it is written back.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
    return c;
  };

  pgcTrcInfo = new QTabWidget(this);
  pgcTrcInfo->setObjectName("pgcTrcInfo");
  panButtons = new QFrame(this);
  panButtons->setObjectName("panButtons");
  // The page control fills the client area, so that its four tabs share the whole width; the
  // button panel stands at its right edge under the tab bar (the pages' fields end left of it).
  pgcTrcInfo->setGeometry(0, 0, kClientWidth, kClientHeight);
  // A smaller font and a narrow padding let the English captions fit whole; a language whose
  // captions are longer gets them shortened with an ellipsis rather than scroll arrows that
  // hide the last pages.
  QTabBar* tabs = pgcTrcInfo->tabBar();
  QFont tabFont = tabs->font();
  if (tabFont.pointSizeF() > 0) tabFont.setPointSizeF(tabFont.pointSizeF() * 0.85);
  tabs->setFont(tabFont);
  auto* narrow = new NarrowTabs;
  narrow->setParent(tabs);
  tabs->setStyle(narrow);
  tabs->setUsesScrollButtons(false);
  tabs->setElideMode(Qt::ElideRight);
  tabs->setExpanding(false);

  auto page = [this](const char* name) {
    auto* p = new QWidget;
    p->setObjectName(name);
    pgcTrcInfo->addTab(p, QString());
    return p;
  };
  tbsGenParams = page("tbsGenParams");
  tbsSupParams = page("tbsSupParams");
  tbsMeasParams = page("tbsMeasParams");
  tbsAnalyseParams = page("tbsAnalyseParams");
  PlaceButtonPanel();

  // General page: label column, control column.
  constexpr int lx = 6, lw = 140, cx = kColumnLeft, cw = kColumnWidth;
  QWidget* g = tbsGenParams;
  lblDTS = label(g, "lblDTS", lx, RowY(0), lw);
  EditDTS = edit(g, "EditDTS", cx, RowY(0), cw);
  lblCID = label(g, "lblCID", lx, RowY(1), lw);
  EditCID = edit(g, "EditCID", cx, RowY(1), cw);
  lblFID = label(g, "lblFID", lx, RowY(2), lw);
  EditFID = edit(g, "EditFID", cx, RowY(2), cw);
  lblFT = label(g, "lblFT", lx, RowY(3), lw);
  cbxFT = combo(g, "cbxFT", cx, RowY(3), cw);
  lblNW = label(g, "lblNW", lx, RowY(3), lw);
  EditNW = edit(g, "EditNW", cx, RowY(3), cw);
  lblOL = label(g, "lblOL", lx, RowY(4), lw);
  EditOL = edit(g, "EditOL", cx, RowY(4), cw);
  lblTL = label(g, "lblTL", lx, RowY(5), lw);
  EditTL = edit(g, "EditTL", cx, RowY(5), cw);
  lblCDF = label(g, "lblCDF", lx, RowY(6), lw);
  cbxCDF = combo(g, "cbxCDF", cx, RowY(6), cw);
  lblTT = label(g, "lblTT", lx, RowY(7), lw);
  cbxTT = combo(g, "cbxTT", cx, RowY(7), cw);
  lblCCD = label(g, "lblCCD", lx, RowY(8), lw);
  EditCCD = edit(g, "EditCCD", cx, RowY(8), cw);
  lblUO = label(g, "lblUO", lx, RowY(8), lw);
  EditUO = edit(g, "EditUO", cx, RowY(8), cw);
  lblOP = label(g, "lblOP", lx, RowY(9), lw);
  EditOP = edit(g, "EditOP", cx, RowY(9), cw);
  lblCMT = label(g, "lblCMT", lx, RowY(10), lw);
  EditCMT = edit(g, "EditCMT", cx, RowY(10), cw);
  // The nominal wavelength and the user offset are kept but not shown.
  for (QWidget* w : {static_cast<QWidget*>(lblNW), static_cast<QWidget*>(EditNW), static_cast<QWidget*>(lblUO),
                     static_cast<QWidget*>(EditUO)})
    w->hide();
  for (QWidget* w : {static_cast<QWidget*>(EditDTS), static_cast<QWidget*>(EditCID), static_cast<QWidget*>(EditFID),
                     static_cast<QWidget*>(cbxFT), static_cast<QWidget*>(EditNW), static_cast<QWidget*>(EditOL),
                     static_cast<QWidget*>(EditTL), static_cast<QWidget*>(cbxCDF), static_cast<QWidget*>(cbxTT),
                     static_cast<QWidget*>(EditCCD), static_cast<QWidget*>(EditUO), static_cast<QWidget*>(EditOP),
                     static_cast<QWidget*>(EditCMT)})
    w->setProperty("Tag", kColouredTag);

  // Supplier page.
  QWidget* s = tbsSupParams;
  lblSN = label(s, "lblSN", lx, RowY(0), lw);
  EditSN = edit(s, "EditSN", cx, RowY(0), cw);
  lblMFID = label(s, "lblMFID", lx, RowY(1), lw);
  EditMFID = edit(s, "EditMFID", cx, RowY(1), cw);
  lblOTDR = label(s, "lblOTDR", lx, RowY(2), lw);
  EditOTDR = edit(s, "EditOTDR", cx, RowY(2), cw);
  lblOMID = label(s, "lblOMID", lx, RowY(3), lw);
  EditOMID = edit(s, "EditOMID", cx, RowY(3), cw);
  lblOMSN = label(s, "lblOMSN", lx, RowY(4), lw);
  EditOMSN = edit(s, "EditOMSN", cx, RowY(4), cw);
  lblSR = label(s, "lblSR", lx, RowY(5), lw);
  EditSR = edit(s, "EditSR", cx, RowY(5), cw);
  lblOT = label(s, "lblOT", lx, RowY(6), lw);
  EditOT = edit(s, "EditOT", cx, RowY(6), cw);

  // Measurement page: wider labels, value and unit.
  constexpr int mlw = 216, mx = 224, mw = 86, ux = 316, uw = 64;
  QWidget* m = tbsMeasParams;
  lblAW = label(m, "lblAW", lx, RowY(0), mlw);
  EditAW = edit(m, "EditAW", mx, RowY(0), mw);
  lblAWUnit = label(m, "lblAWUnit", ux, RowY(0), uw);
  lblGI = label(m, "lblGI", lx, RowY(1), mlw);
  EditGI = edit(m, "EditGI", mx, RowY(1), mw);
  lblLmax = label(m, "lblLmax", lx, RowY(2), mlw);
  EditLmax = edit(m, "EditLmax", mx, RowY(2), mw);
  lblLmaxUnit = label(m, "lblLmaxUnit", ux, RowY(2), uw);
  lblL1 = label(m, "lblL1", lx, RowY(3), mlw);
  EditL1 = edit(m, "EditL1", mx, RowY(3), mw);
  lblL1Unit = label(m, "lblL1Unit", ux, RowY(3), uw);
  lblL2 = label(m, "lblL2", lx, RowY(4), mlw);
  EditL2 = edit(m, "EditL2", mx, RowY(4), mw);
  lblL2Unit = label(m, "lblL2Unit", ux, RowY(4), uw);
  lblLres = label(m, "lblLres", lx, RowY(5), mlw);
  EditLres = edit(m, "EditLres", mx, RowY(5), mw);
  lblLresUnit = label(m, "lblLresUnit", ux, RowY(5), uw);
  lblPulse = label(m, "lblPulse", lx, RowY(6), mlw);
  EditPulse = edit(m, "EditPulse", mx, RowY(6), mw);
  lblPulseUnit = label(m, "lblPulseUnit", ux, RowY(6), uw);
  // One of the three averaging rows is shown, in the same place.
  lblNAV = label(m, "lblNAV", lx, RowY(7), mlw);
  EditNAV = edit(m, "EditNAV", mx, RowY(7), mw);
  lblTime = label(m, "lblTime", lx, RowY(7), mlw);
  EditTime = edit(m, "EditTime", mx, RowY(7), mw);
  lblRefresh = label(m, "lblRefresh", lx, RowY(7), mlw);
  EditRefresh = edit(m, "EditRefresh", mx, RowY(7), mw);
  cbxHiRes = check(m, "cbxHiRes", RowY(8) + 4);
  cbxLoPow = check(m, "cbxLoPow", RowY(9) + 4);
  cbxAutoPrm = check(m, "cbxAutoPrm", RowY(10) + 4);

  // Analysis page: the backscatter coefficient, then the thresholds in a group.
  QWidget* a = tbsAnalyseParams;
  lblBC = label(a, "lblBC", lx, RowY(0), 182);
  EditBC = edit(a, "EditBC", 194, RowY(0), mw);
  lblBCU = label(a, "lblBCU", 286, RowY(0), uw);
  lblTH = new QGroupBox(a);
  lblTH->setObjectName("lblTH");
  lblTH->setGeometry(6, RowY(1) + 8, 372, 4 * 26 + 30);
  auto thRow = [&](const char* l, const char* e, const char* u, int i, QLabel*& lbl, QLineEdit*& ed, QLabel*& unit) {
    const int y = 24 + i * 26;
    lbl = label(lblTH, l, 8, y, 172);
    ed = edit(lblTH, e, 188, y, mw);
    unit = label(lblTH, u, 280, y, 88);
  };
  thRow("lblLT", "EditLT", "lblLTU", 0, lblLT, EditLT, lblLTU);
  thRow("lblRT", "EditRT", "lblRTU", 1, lblRT, EditRT, lblRTU);
  thRow("lblET", "EditET", "lblETU", 2, lblET, EditET, lblETU);
  thRow("lblCT", "EditCT", "lblCTU", 3, lblCT, EditCT, lblCTU);

  // Labels lead to their controls (and show their '&' as a shortcut).
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {lblDTS, EditDTS}, {lblCID, EditCID}, {lblFID, EditFID}, {lblFT, cbxFT},     {lblNW, EditNW},
      {lblOL, EditOL},   {lblTL, EditTL},   {lblCDF, cbxCDF},  {lblTT, cbxTT},     {lblCCD, EditCCD},
      {lblUO, EditUO},   {lblOP, EditOP},   {lblCMT, EditCMT}, {lblSN, EditSN},    {lblMFID, EditMFID},
      {lblOTDR, EditOTDR}, {lblOMID, EditOMID}, {lblOMSN, EditOMSN}, {lblSR, EditSR}, {lblOT, EditOT},
      {lblAW, EditAW},   {lblGI, EditGI},   {lblLmax, EditLmax}, {lblL1, EditL1},  {lblL2, EditL2},
      {lblLres, EditLres}, {lblPulse, EditPulse}, {lblNAV, EditNAV}, {lblTime, EditTime},
      {lblRefresh, EditRefresh}, {lblBC, EditBC}, {lblLT, EditLT}, {lblRT, EditRT}, {lblET, EditET},
      {lblCT, EditCT}};
  for (const auto& [l, w] : buddies) l->setBuddy(w);

  // The button panel.
  auto button = [this](const char* name, int y) {
    auto* b = new QPushButton(panButtons);
    b->setObjectName(name);
    b->setGeometry(6, y, 76, 25);
    b->setAutoDefault(false);
    return b;
  };
  btnOk = button("btnOk", 6);
  btnCancel = button("btnCancel", 38);
  btnCopy = button("btnCopy", 86);
  btnPaste = button("btnPaste", 118);
  btnOk->setDefault(true);
  lblFileName = new QLabel(panButtons);
  lblFileName->setObjectName("lblFileName");
  lblFileName->setGeometry(6, 150, 76, 120);
  lblFileName->setWordWrap(true);
  lblFileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  connect(btnOk, &QPushButton::clicked, this, [this] { done(Ok()); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnCopy, &QPushButton::clicked, this, [this] { Copy(); });
  connect(btnPaste, &QPushButton::clicked, this, [this] { Paste(); });
  // Leaving one of the integer edits normalises its text.
  for (QLineEdit* e : {EditNW, EditUO, EditBC}) e->installEventFilter(this);
}

bool TfrmTracecard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == EditNW || watched == EditUO || watched == EditBC))
    IntValueEditExit(static_cast<QLineEdit*>(watched));
  return QDialog::eventFilter(watched, event);
}

bool TfrmTracecard::PrepareDocument(TTrc* document, int readOnly) {
  if (!document || !document->Data) return false;
  FDisplayName = FileNamePart(document->FileName);
  FFileName = "";
  FTrace = document->Data;
  FFileMode = 0;
  FReadOnly = readOnly ? 1 : 0;
  Prepare();
  return true;
}

bool TfrmTracecard::PrepareFile(const char* fileName, const char* displayName, int readOnly) {
  FFileName = fileName ? fileName : "";
  FDisplayName = displayName ? displayName : "";
  FFileMode = 1;
  FReadOnly = readOnly ? 1 : 0;
  FTrace = nullptr;
  FFileTrace.reset(new TSorData);
  bool read = false;
  try {
    TSorFile in(FFileName.Trim().c_str(), "rb");
    FFileTrace->Read(in);
    read = in.error == 0;
  } catch (...) {
    read = false;
  }
  if (!read) {
    FFileTrace.reset();
    // The texts are loaded first, so that the very first call has the box's text too.
    Prepare();
    TPrompter::Error(nullptr, LanguageToQt(*FStrings, FStrings->GetString(3101)), FromPath(FFileName));
    return false;
  }
  FTrace = FFileTrace.get();
  Prepare();
  return true;
}

void TfrmTracecard::SetToolWindow(bool tool) {
  const Qt::WindowFlags border = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowCloseButtonHint;
  setWindowFlags((tool ? Qt::Tool : Qt::Dialog) | border);
}

void TfrmTracecard::Prepare() {
  FResult = 0;
  FWriteFailed = false;
  // Numbers are shown with a decimal point whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  TTrcPreferences preferences;
  preferences.Load();
  FLenUnit->SetType(static_cast<uint8_t>(preferences.DistanceUnit));
  const TString language = preferences.LanguageFile;
  FStrings->Clear();
  LoadTracecardTexts(*FStrings);
  if (language.Length() > 0 && language.c_str()[0] == '!') {
    int loaded = -1;
    try {
      loaded = FStrings->LoadFromResource(nullptr, language.c_str() + 1, "RESLANG");
    } catch (...) {
      loaded = -1;
    }
    if (loaded < 0 && g_Log) g_Log->Error('R', "Error loading resource: ", language.c_str());
  } else if (!TTrcPreferences::IsLanguageFileName(language)) {
    // Language files lie in the program folder: a name that leads elsewhere is not loaded.
    if (language.Length() > 0 && g_Log) g_Log->Error('R', "Error loading resource file:", language.c_str());
  } else {
    const std::string path = ProgramFile(std::string(language.c_str()) + ".lng");
    FStrings->FileName = path.c_str();
    if (FStrings->LoadFromFile() < 0 && g_Log) g_Log->Error('R', "Error loading resource file:", path.c_str());
  }
  LoadTexts();
  FLenUnit->LoadNames();
  LoadUnitLabels();
  if (FTrace) FieldsToControls();
}

// The button panel: at the right edge, from under the tab bar (whose height follows the
// language's font) to the bottom.
void TfrmTracecard::PlaceButtonPanel() {
  constexpr int kPanelWidth = 88;
  const int top = pgcTrcInfo->tabBar()->sizeHint().height();
  panButtons->setGeometry(width() - kPanelWidth, top, kPanelWidth, kClientHeight - top);
  panButtons->raise();
}

// The fibre type list shows its longest entry whole in the language's font: the control column
// of the general and supplier pages widens to what that entry needs, and the dialog with it,
// so that the buttons stay right of the fields. A language whose entries fit keeps the dialog's
// own size.
void TfrmTracecard::FitControlColumn() {
  int text = 0;
  for (int i = 0; i < cbxFT->count(); ++i) text = std::max(text, cbxFT->fontMetrics().horizontalAdvance(cbxFT->itemText(i)));
  // The box around that text: frame, margins and the arrow, as the style draws them.
  QStyleOptionComboBox option;
  option.initFrom(cbxFT);
  const int box = cbxFT->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, cbxFT->height()), cbxFT).width();
  const int column = std::max(kColumnWidth, box);
  for (QWidget* page : {tbsGenParams, tbsSupParams})
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->x() == kColumnLeft) w->resize(column, w->height());
  const int clientWidth = kClientWidth + column - kColumnWidth;
  setFixedSize(clientWidth, kClientHeight);
  pgcTrcInfo->setGeometry(0, 0, clientWidth, kClientHeight);
  PlaceButtonPanel();
}

void TfrmTracecard::LoadTexts() {
  TStringResource& t = *FStrings;
  const std::pair<QObject*, int> captions[] = {
      {btnOk, 1000},    {btnCancel, 1001},  {btnCopy, 1008},     {btnPaste, 1009},    {lblDTS, 20301},
      {lblCID, 20101},  {lblFID, 20102},    {lblFT, 20110},      {lblNW, 20103},      {lblOL, 20104},
      {lblTL, 20105},   {lblCDF, 20107},    {lblTT, 20305},      {lblCCD, 20106},     {lblUO, 20108},
      {lblOP, 20109},   {lblCMT, 2530},     {lblSN, 20201},      {lblMFID, 20202},    {lblOTDR, 20203},
      {lblOMID, 20204}, {lblOMSN, 20205},   {lblSR, 20206},      {lblOT, 20207},      {lblAW, 20302},
      {lblGI, 26003},   {lblLmax, 26004},   {lblL1, 26005},      {lblL2, 26006},      {lblLres, 26007},
      {lblPulse, 26008}, {lblNAV, 26101},   {lblTime, 26102},    {lblRefresh, 26111}, {cbxHiRes, 26201},
      {cbxLoPow, 26202}, {cbxAutoPrm, 26206}, {lblBC, 20304},    {lblTH, 29001},      {lblLT, 29002},
      {lblRT, 29003},   {lblET, 29004},     {lblCT, 29005}};
  for (const auto& [control, id] : captions) LocalizeCaption(control, t, id);
  // The page tabs carry the page captions.
  const std::pair<QWidget*, int> pages[] = {
      {tbsGenParams, 20100}, {tbsSupParams, 20200}, {tbsMeasParams, 26001}, {tbsAnalyseParams, 20400}};
  for (const auto& [p, id] : pages) pgcTrcInfo->setTabText(pgcTrcInfo->indexOf(p), LanguageToQt(t, t.GetString(id)));
  PlaceButtonPanel();

  // The combo boxes: the language's font and character set, and their entries anew.
  const TString fontName = t.GetFontName();
  const TString charset = t.GetCharset();
  auto refill = [&](QComboBox* box, int first, int count) {
    if (fontName.Length() > 0) {
      QFont font = box->font();
      font.setFamily(LanguageToQt(t, fontName));
      box->setFont(font);
    }
    box->setProperty("charset", CharsetFromCodePage(charset.c_str()));
    box->clear();
    for (int id = first; id < first + count; ++id) {
      box->addItem(LanguageToQt(t, t.GetString(id)));
    }
  };
  refill(cbxFT, 20111, 4);
  refill(cbxCDF, 2601, 3);
  refill(cbxTT, 2611, 4);
  FitControlColumn();

  // The caption names the trace. The format is a language text: used only when it takes the
  // one text the built-in one takes. The name goes in after formatting, decoded as a file
  // name, while the format is decoded by the language's character set.
  const TString format = LanguageFormat(20000, "Information - [%s]");
  char caption[1024];
  std::snprintf(caption, sizeof caption, format.c_str(), "\x01");
  QString title = LanguageToQt(t, TString(caption));
  title.replace(QChar(1), FromPath(ShownName()));
  ApplyLanguageFont(this, t, title);
}

// Unit names are language texts: the dialog's language decodes them, not the trace's code page.
void TfrmTracecard::LoadUnitLabels() {
  TLenUnit& u = *FLenUnit;
  const TStringResource& t = *FStrings;
  LocalizeCaption(lblAWUnit, *FStrings, 2012);
  for (QLabel* l : {lblLmaxUnit, lblL1Unit, lblL2Unit}) l->setText(LanguageToQt(t, u.GetName()));
  lblLresUnit->setText(LanguageToQt(t, u.GetSmallUnitName()));
  lblPulseUnit->setText(LanguageToQt(t, u.GetNsName()));
  for (QLabel* l : {lblBCU, lblLTU, lblRTU, lblETU}) l->setText(LanguageToQt(t, u.GetDbName()));
  lblCTU->setText(LanguageToQt(t, TString(u.GetDbName()) + "/" + u.GetNameOf(0)));
}

TString TfrmTracecard::ShownName() const {
  TString display = FDisplayName.Trim();
  if (display.Length() > 0) return display;
  return FileNamePart(FFileName.Trim());
}

bool TfrmTracecard::OmsnEditable() const { return FOmsnEditable; }

void TfrmTracecard::ApplyReadOnly() {
  const bool editable = !FReadOnly;
  btnOk->setEnabled(editable);
  btnCopy->setVisible(editable);
  btnPaste->setVisible(editable);
  lblFileName->setVisible(editable);
  for (QComboBox* c : {cbxFT, cbxCDF, cbxTT}) c->setEnabled(editable);
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->setReadOnly(!editable);
  for (QWidget* w : findChildren<QWidget*>())
    if (w->property("Tag").toInt() == kColouredTag) Colour(w, editable);
}

void TfrmTracecard::FieldsToControls() {
  TSorData& trace = *FTrace;
  ApplyReadOnly();

  // General page.
  const TSorBlockGeneralParameters& g = *trace.GenParams;
  EditDTS->setText(FromBytes(trace.FxdParams->FormatDateTime()));
  EditCID->setText(FromBytes(g.CID));
  EditFID->setText(FromBytes(g.FID));
  // 655 is entry 3; other types count from 651. A type without an entry shows none.
  int ft = g.FT == 655 ? 3 : g.FT - 651;
  cbxFT->setCurrentIndex(ft >= 0 && ft < cbxFT->count() ? ft : -1);
  EditNW->setText(QString::number(g.NW));
  EditOL->setText(FromBytes(g.OL));
  EditTL->setText(FromBytes(g.TL));
  EditCCD->setText(FromBytes(g.CCD));
  cbxCDF->setCurrentIndex(CodeIndex(kCdfCodes, g.CDF));
  EditUO->setText(QString::number(g.UO));
  EditOP->setText(FromBytes(g.OP));
  EditCMT->setText(FromBytes(g.CMT));
  cbxTT->setCurrentIndex(CodeIndex(kTtCodes, trace.FxdParams->TT));

  // Supplier page. Without a mainframe serial number its row shows the module's, and the
  // rows below move up into the freed row.
  const TSorBlockSupplierParameters& s = *trace.SupParams;
  EditSN->setText(FromBytes(s.SN));
  EditMFID->setText(FromBytes(s.MFID));
  EditOMID->setText(FromBytes(s.OMID));
  EditOMSN->setText(FromBytes(s.OMSN));
  EditSR->setText(FromBytes(s.SR));
  EditOT->setText(FromBytes(s.OT));
  const bool noMainframe = s.OTDR.Length() == 0;
  EditOTDR->setText(FromBytes(noMainframe ? s.OMSN : s.OTDR));
  EditOMSN->setVisible(!noMainframe);
  lblOMSN->setVisible(!noMainframe);
  const int srRow = noMainframe ? 4 : 5;
  const int otRow = noMainframe ? 5 : 6;
  lblSR->move(lblSR->x(), RowY(srRow) + 2);
  EditSR->move(EditSR->x(), RowY(srRow));
  lblOT->move(lblOT->x(), RowY(otRow) + 2);
  EditOT->move(EditOT->x(), RowY(otRow));
  // Decided on the mainframe id as shown: what is typed into that box later (OK and Copy read
  // the boxes) neither opens nor closes the module's serial number.
  FOmsnEditable = !FReadOnly && EditMFID->text() == QStringLiteral("ZD-5-2 ");
  const bool omsn = OmsnEditable();
  EditOMSN->setReadOnly(!omsn);
  Colour(EditOMSN, omsn);

  // Measurement page: shown, never written back.
  const TSorBlockFixedParameters& f = *trace.FxdParams;
  const TSorBlockXKMParameters& x = *trace.XKMParams;
  const TLiveAcquisition& live = trace.live;
  TLenUnit& u = *FLenUnit;
  char buffer[128];
  EditAW->setText(Format("%.1lf", f.AW * 0.1));
  EditGI->setText(Format("%.5lf", f.GI * 0.00001));
  u.FormatNiceSelf(buffer, sizeof buffer, u.ToCurrent(f.TimeToDistance(f.AR)));
  EditLmax->setText(LanguageToQt(buffer));
  u.FormatCurrent(buffer, sizeof buffer, f.TimeToDistance(f.AO), 0);
  EditL1->setText(LanguageToQt(buffer));
  u.FormatCurrent(buffer, sizeof buffer, trace.TimeToDistance(trace.GetEndTime()), 0);
  EditL2->setText(LanguageToQt(buffer));
  double spacing = live.state != 0 ? live.pointSpacing : (f.DS.empty() ? 0.0 : f.TimeToDistance(f.DS[0] * 0.0001));
  EditLres->setText(Format("%.2lg", u.ToSmallUnit(spacing)));
  const size_t segment = static_cast<size_t>(f.GetSegmentOfPoint(0));
  EditPulse->setText(QString::number(segment < f.PWU.size() ? f.PWU[segment] : 0));

  const int32_t t = live.state != 0 ? live.averagingTime : static_cast<int32_t>(f.AT);
  const bool fast = x.IsFast();
  const bool byTime = !fast && x.IsTime();
  const bool byCount = !fast && !byTime;
  lblRefresh->setVisible(fast);
  EditRefresh->setVisible(fast);
  lblTime->setVisible(byTime);
  EditTime->setVisible(byTime);
  lblNAV->setVisible(byCount);
  EditNAV->setVisible(byCount);
  EditRefresh->setText(Format("%02.1f", t * 0.1));
  EditTime->setText(QString::asprintf("%02d:%02d", t / 600, (t / 10) % 60));
  // A block without a scale for the averaging count shows the count as it is stored.
  int32_t averages = live.state != 0 ? live.averages : (x.NASF != 0 ? f.NAV / x.NASF : f.NAV);
  EditNAV->setText(QString::number(averages));
  cbxHiRes->setChecked((x.flags >> 2) & 1);
  cbxLoPow->setChecked((x.flags >> 3) & 1);
  cbxAutoPrm->setChecked((x.flags >> 11) & 1);

  // Analysis page.
  EditBC->setText(Format("%.1lf", Negated(f.BC * 0.1)));
  auto db = [&](QLineEdit* e, double value) {
    u.FormatDb(buffer, sizeof buffer, value, 0);
    e->setText(LanguageToQt(buffer));
  };
  db(EditLT, f.LT * 0.001);
  db(EditRT, Negated(f.RT * 0.001));
  db(EditET, f.ET * 0.001);
  db(EditCT, x.CT * 0.001);
}

void TfrmTracecard::ControlsToFields() {
  if (!FTrace || FReadOnly) return;
  TSorBlockGeneralParameters& g = *FTrace->GenParams;
  g.CID = ToBytes(EditCID->text());
  g.FID = ToBytes(EditFID->text());
  g.OL = ToBytes(EditOL->text());
  g.TL = ToBytes(EditTL->text());
  g.CCD = ToBytes(EditCCD->text());
  g.OP = ToBytes(EditOP->text());
  g.CMT = ToBytes(EditCMT->text());
  // A type the list has no entry for stays as it was unless the user picks an entry.
  const int ft = cbxFT->currentIndex();
  if (ft == 3) g.FT = 655;
  else if (ft >= 0) g.FT = static_cast<int16_t>(ft + 651);
  const int cdf = cbxCDF->currentIndex();
  if (cdf >= 0 && cdf < 3) g.CDF = kCdfCodes[cdf];
  g.UO = ToBytes(EditUO->text()).ToInt();
  if (OmsnEditable()) FTrace->SupParams->OMSN = ToBytes(EditOMSN->text());
  const int tt = cbxTT->currentIndex();
  if (tt >= 0 && tt < 4) FTrace->FxdParams->TT = kTtCodes[tt];
}

int TfrmTracecard::Ok() {
  if (!FTrace || FReadOnly) return mrOk;
  ControlsToFields();
  if (FFileMode) {
    // The file is replaced whole or not at all: a failed write leaves the old file as it was.
    int saved = 1;
    try {
      saved = FTrace->SaveToFile(FFileName.Trim().c_str(), "wb");
    } catch (...) {
      saved = 1;
    }
    if (saved != 0) {
      FWriteFailed = true;
      TPrompter::Error(nullptr, LanguageToQt(*FStrings, FStrings->GetString(3102)), FromPath(FFileName));
      return mrCancel;
    }
  }
  FResult = 1;
  return mrOk;
}

void TfrmTracecard::Copy() {
  if (!FTrace || FReadOnly) return;
  ControlsToFields();
  FClipboard.Trace.CopyIdentification(*FTrace, 0);
  FClipboard.FileName = ShownName();
  lblFileName->setText(FromPath(FClipboard.FileName));
}

void TfrmTracecard::Paste() {
  if (!FTrace || FReadOnly) return;
  FTrace->CopyIdentification(FClipboard.Trace, 0);
  FieldsToControls();
  FResult = 1;
}

void TfrmTracecard::IntValueEditExit(QLineEdit* edit) {
  if (!edit) return;
  edit->setText(QString::number(ToBytes(edit->text()).ToInt()));
}
