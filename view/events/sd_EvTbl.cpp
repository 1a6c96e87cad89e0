#include "core/text/TLanguageFormat.h"
#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "core/text/TStringResource.h"
#include "trace/TTrc.h"
#include "trace/TrcCalc.h"
#include "view/events/sd_EvTbl.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <QValidator>
#include <cstdint>
#include <string>
#include <algorithm>
#include <cmath>

#include "ui/TLanguageBox.h"
#include "view/TMarkersBox.h"
#include "view/child/sd_Child.h"
#include "view/events/sd_EvMove.h"
#include "ui/ProgramText.h"

TfrmEventsTable* frmEventsTable = nullptr;
TfrmEventMove* frmEventMove = nullptr;

namespace {

constexpr int kSorWidths[] = {24, 15, 70, 70, 70, 70, 70, 15};
constexpr int kXKMWidths[] = {24, 65, 65, 65, 65, 24};
constexpr int kQNWidths[] = {24, 15, 80};

QString FileNameOnly(const TString& path) {
  const QString name = QString::fromLocal8Bit(path.c_str());
  return name.mid(name.lastIndexOf('/') + 1);
}

// A time rounded to the nearest unit, held within 32 bits.
int32_t RoundTime(double t) {
  if (!(t == t)) return 0;
  const double r = std::round(t);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Sets character i of an event code, padding a short code with blanks.
void SetCodeChar(TString& code, int i, char c) {
  std::string s(code.c_str(), static_cast<size_t>(code.Length()));
  if (static_cast<int>(s.size()) <= i) s.resize(static_cast<size_t>(i) + 1, ' ');
  s[static_cast<size_t>(i)] = c;
  code = TString(s.c_str(), static_cast<int32_t>(s.size()));
}

// Accepts the texts a comment can be stored as (see CommentTo).
class TCommentValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    TString bytes;
    return CommentTo(input, bytes) ? Acceptable : Invalid;
  }
};

QTableWidget* MakeGrid(QWidget* page, const int* widths, int columns) {
  auto* grid = new QTableWidget(0, columns, page);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setVisible(false);
  grid->verticalHeader()->setMinimumSectionSize(1);
  grid->verticalHeader()->setDefaultSectionSize(16);
  grid->horizontalHeader()->setMinimumSectionSize(1);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setWordWrap(false);
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (int c = 0; c < columns; ++c) grid->setColumnWidth(c, widths[c]);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid);
  return grid;
}

QLabel* MakeLabel(QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(parent);
  label->setAlignment(align);
  return label;
}

// Header texts over the columns; a column is widened where its caption needs more room than
// its designed width.
void SetHeaders(QTableWidget* grid, const QStringList& texts, const int* widths) {
  for (int c = 0; c < texts.size() && c < grid->columnCount(); ++c) {
    QTableWidgetItem* item = grid->horizontalHeaderItem(c);
    if (!item) {
      item = new QTableWidgetItem;
      grid->setHorizontalHeaderItem(c, item);
    }
    item->setText(texts[c]);
    grid->setColumnWidth(c, std::max(widths[c], grid->horizontalHeader()->sectionSizeHint(c)));
  }
}

}  // namespace

// A tool window of its owner (the main window): it floats above the owner, and the program's
// modal boxes and other windows still come above it (a stay-on-top window would hide them).
TfrmEventsTable::TfrmEventsTable(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName("frmEventsTable");
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  resize(520, 330);

  pgcEvents = new QTabWidget(this);
  pgcEvents->setDocumentMode(true);  // flat page buttons
  tbsEventsSOR = new QWidget;
  tbsEventsXKM = new QWidget;
  tbsEventsQN = new QWidget;
  tbsRFTSEvents = new QWidget;
  grdEventsSOR = MakeGrid(tbsEventsSOR, kSorWidths, 8);
  grdEventsXKM = MakeGrid(tbsEventsXKM, kXKMWidths, 6);
  grdEventsQN = MakeGrid(tbsEventsQN, kQNWidths, 3);
  grdEventsSOR->setObjectName("grdEventsSOR");
  grdEventsXKM->setObjectName("grdEventsXKM");
  grdEventsQN->setObjectName("grdEventsQN");
  pgcEvents->addTab(tbsEventsSOR, QString());
  pgcEvents->addTab(tbsEventsXKM, QString());
  pgcEvents->addTab(tbsEventsQN, QString());
  pgcEvents->addTab(tbsRFTSEvents, QString());
  pgcEvents->setTabVisible(pgcEvents->indexOf(tbsRFTSEvents), false);
  pgcEvents->setTabVisible(pgcEvents->indexOf(tbsEventsQN), false);

  mnCopyTable = new QAction(this);
  mnCopyTable->setObjectName("mnCopyTable");
  connect(mnCopyTable, &QAction::triggered, this, [this] { CopyTable(); });
  for (QTableWidget* grid : {grdEventsSOR, grdEventsXKM, grdEventsQN}) {
    grid->addAction(mnCopyTable);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { gridDblClick(); });
  }
  for (QTableWidget* grid : {grdEventsSOR, grdEventsXKM})
    connect(grid, &QTableWidget::currentCellChanged, this, [this, grid](int row, int, int, int) {
      if (grid == CurrentGrid()) SelectCell(row);
    });
  connect(pgcEvents, &QTabWidget::currentChanged, this, [this] { pgcEventsChange(); });

  // The bottom panel: comment, buttons, the summary values.
  auto* bottom = new QWidget(this);
  auto* grid = new QGridLayout(bottom);
  grid->setContentsMargins(4, 2, 4, 2);
  lblComment = MakeLabel(bottom);
  EditComment = new QLineEdit(bottom);
  EditComment->setObjectName("EditComment");
  EditComment->installEventFilter(this);
  connect(EditComment, &QLineEdit::textEdited, this, [this] { EditCommentChange(); });
  // A character the language's character set cannot hold is refused as it is typed (it would
  // be stored as '?'), and a box says why.
  EditComment->setValidator(new TCommentValidator(EditComment));
  connect(EditComment, &QLineEdit::inputRejected, this, [this] { CommentRefused(); });
  btnEventDel = new QPushButton(bottom);
  btnEventMarkers = new QPushButton(bottom);
  btnEventMove = new QPushButton(bottom);
  connect(btnEventDel, &QPushButton::clicked, this, [this] { EventDel(); });
  connect(btnEventMarkers, &QPushButton::clicked, this, [this] { EventMarkers(); });
  connect(btnEventMove, &QPushButton::clicked, this, [this] { EventMove(); });
  lblEEL = MakeLabel(bottom);
  lblORL = MakeLabel(bottom);
  lblEELValue = MakeLabel(bottom, Qt::AlignRight | Qt::AlignVCenter);
  lblORLValue = MakeLabel(bottom, Qt::AlignRight | Qt::AlignVCenter);
  lblEELUnit = MakeLabel(bottom);
  lblORLUnit = MakeLabel(bottom);
  grid->addWidget(lblComment, 0, 0);
  grid->addWidget(EditComment, 0, 1, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnEventDel);
  buttons->addWidget(btnEventMarkers);
  buttons->addWidget(btnEventMove);
  buttons->addStretch(1);
  grid->addLayout(buttons, 1, 0, 1, 5);
  grid->addWidget(lblEEL, 2, 0, 1, 2);
  grid->addWidget(lblEELValue, 2, 2);
  grid->addWidget(lblEELUnit, 2, 3);
  grid->addWidget(lblORL, 3, 0, 1, 2);
  grid->addWidget(lblORLValue, 3, 2);
  grid->addWidget(lblORLUnit, 3, 3);
  grid->setColumnStretch(4, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(pgcEvents, 1);
  layout->addWidget(bottom);

  // The editor lives as long as the table; it is a window of the table's owner.
  EventMoveForm = new TfrmEventMove(this, owner);
  if (!frmEventsTable) frmEventsTable = this;
  if (!frmEventMove) frmEventMove = EventMoveForm;

  LocalizeCaptions();
  UpdateUnitLabels();
  pgcEventsChange();
}

TfrmEventsTable::~TfrmEventsTable() {
  OnCommentTyping = nullptr;  // the owner is going too: nothing is handed back
  if (frmEventMove == EventMoveForm) frmEventMove = nullptr;
  if (frmEventsTable == this) frmEventsTable = nullptr;
  // The editor's handlers reach back into the table: it goes first, without its close handling.
  EditedEvent = nullptr;
  delete EventMoveForm;
  EventMoveForm = nullptr;
  EditComment->removeEventFilter(this);
}

void TfrmEventsTable::ShowActive() {
  show();
  raise();
  activateWindow();
  CurrentGrid()->setFocus();
}

// ---- binding -------------------------------------------------------------------------

void TfrmEventsTable::ShowTrace(TTrc* trc, TfrmChild* window) {
  // An open editor works on its own window's plot: another binding closes it.
  // So does a change of the trace's events that took the edited event away.
  if (EditedEvent && (window != EditedWindow || trc != EditedTrc || !EditedEventAlive())) CloseEditor();
  if (!trc || !window) {
    Trc = nullptr;
    Trace = nullptr;
    Window = nullptr;
    return;
  }
  Trc = trc;
  Trace = trc->Data;
  Window = window;
  pgcEvents->setTabVisible(pgcEvents->indexOf(tbsRFTSEvents), false);
  const int qnPage = pgcEvents->indexOf(tbsEventsQN);
  switch (Trace->XKMParams->GetQNFL()) {
    case 1:
      pgcEvents->setTabVisible(qnPage, true);
      pgcEvents->setTabText(qnPage, LanguageText(27021, "ZTQ : events"));
      DeviceIsZTQ = true;
      break;
    case 2:
      pgcEvents->setTabVisible(qnPage, true);
      pgcEvents->setTabText(qnPage, LanguageText(27017, "QN-4 : events"));
      DeviceIsZTQ = false;
      break;
    default:
      if (pgcEvents->currentWidget() == tbsEventsQN) pgcEvents->setCurrentWidget(tbsEventsSOR);
      pgcEvents->setTabVisible(qnPage, false);
      break;
  }
  FillQNGrid();
  FillSorGrid();
  FillXKMGrid();
  LocalizeCaptions();
  pgcEventsChange();
  CommentChanged = false;
}

void TfrmEventsTable::Release(TfrmChild* window) {
  if (!window) return;
  if (EditedEvent && (EditedWindow == window || !EditedWindow)) CloseEditor();
  if (Window == window || !Window) ShowTrace(nullptr, nullptr);
}

void TfrmEventsTable::CloseEditor() {
  EditedEvent = nullptr;
  EditedTrc = nullptr;
  EditedWindow = nullptr;
  if (EventMoveForm->isVisible()) EventMoveForm->btnCancelClick();
  EventMoveForm->TrcBox = nullptr;
  EventMoveForm->Event = nullptr;
  EventMoveForm->Trace = nullptr;
}

bool TfrmEventsTable::Bound() const {
  if (!Window || !Trc || !Trace || !Window->Traces) return false;
  const std::vector<TTrc*>& items = Window->Traces->Items;
  return std::find(items.begin(), items.end(), Trc) != items.end() && Trc->Data == Trace;
}

// ---- grids ---------------------------------------------------------------------------

void TfrmEventsTable::FillGrid(QTableWidget* grid, const std::vector<TGridRow>& rows) {
  const QSignalBlocker block(grid);
  const int current = grid->currentRow();
  grid->clearContents();
  grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < grid->columnCount() && c < static_cast<int>(rows[r].size()); ++c) {
      auto* item = new QTableWidgetItem(rows[r][c]);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      grid->setItem(r, c, item);
    }
  if (!rows.empty()) grid->setCurrentCell(std::clamp(current, 0, static_cast<int>(rows.size()) - 1), 0);
}

void TfrmEventsTable::FillSorGrid() {
  if (!Bound()) return;
  FillGrid(grdEventsSOR, SorGridRows(*Trace));
  lblEELValue->setText(DbText(Trace->KeyEvents->GetEndToEndLoss()));
  lblORLValue->setText(DbText(Trace->KeyEvents->GetOpticalReturnLoss()));
}

void TfrmEventsTable::FillXKMGrid() {
  if (Bound()) FillGrid(grdEventsXKM, XKMGridRows(*Trace));
}

void TfrmEventsTable::FillQNGrid() {
  if (Bound()) FillGrid(grdEventsQN, QNGridRows(*Trace));
}

TfrmEventsTable::TPage TfrmEventsTable::CurrentPage() const {
  const QWidget* page = pgcEvents->currentWidget();
  if (page == tbsEventsXKM) return TPage::XKM;
  if (page == tbsEventsQN) return TPage::QN;
  return TPage::Sor;
}

QTableWidget* TfrmEventsTable::CurrentGrid() const {
  switch (CurrentPage()) {
    case TPage::XKM: return grdEventsXKM;
    case TPage::QN: return grdEventsQN;
    case TPage::Sor: break;
  }
  return grdEventsSOR;
}

int TfrmEventsTable::CurrentRow() const { return CurrentGrid()->currentRow(); }

QString TfrmEventsTable::TableText() const {
  const QTableWidget* grid = CurrentGrid();
  std::vector<TGridRow> rows(static_cast<size_t>(grid->rowCount()));
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) {
      const QTableWidgetItem* item = grid->item(r, c);
      rows[r].push_back(item ? item->text() : QString());
    }
  return GridText(rows);
}

// ---- captions and units --------------------------------------------------------------

void TfrmEventsTable::LocalizeCaptions() {
  pgcEvents->setTabText(pgcEvents->indexOf(tbsEventsSOR), LanguageText(27012, "Events"));
  pgcEvents->setTabText(pgcEvents->indexOf(tbsEventsXKM), LanguageText(27013, "Sections"));
  pgcEvents->setTabText(pgcEvents->indexOf(tbsEventsQN),
                        DeviceIsZTQ ? LanguageText(27021, "ZTQ : events") : LanguageText(27017, "QN-4 : events"));
  LocalizeText(lblComment, 2530, "Comment:");
  LocalizeText(btnEventDel, 27011, "&Delete");
  LocalizeText(btnEventMarkers, 27014, "&Markers");
  LocalizeText(btnEventMove, 27015, "Mo&ve");
  LocalizeText(lblEEL, 27005, "End-to-end loss:");
  LocalizeText(lblORL, 27006, "Optical return loss:");
  mnCopyTable->setText(LanguageText(27016, "Copy table to clipboard"));
  if (Trc) {
    // The language text is a format: one whose conversions differ from "%s" is not used.
    const TString format = LanguageFormat(27000, "Event Table - [%s]");
    const QString pattern = LanguageToQt(format);
    setWindowTitle(QString::asprintf(pattern.toUtf8().constData(), FileNameOnly(Trc->FileName).toUtf8().constData()));
  }
  UpdateUnitLabels();
  EventMoveForm->LocalizeCaptions();
}

void TfrmEventsTable::UpdateUnitLabels() {
  FillSorGrid();
  FillXKMGrid();
  TLenUnit& u = DisplayUnits();
  const QString unit = LanguageToQt(u.GetName());
  const QString dB = LanguageToQt(u.GetDbName());
  const QString dBkm = dB + "/" + LanguageToQt(u.GetNameOf(0));
  auto two = [](const QString& caption, const QString& unitName) { return caption + "\n" + unitName; };
  SetHeaders(grdEventsSOR, {QString::fromUtf8("№"), QString(), two(LanguageText(27001, "Distance"), unit),
                            two(LanguageText(27003, "Reflectance"), dB), two(LanguageText(27002, "Splice loss"), dB),
                            two(LanguageText(27004, "OF loss"), dBkm), two(LanguageText(27007, "Cumulative loss"), dB),
                            QString()},
             kSorWidths);
  SetHeaders(grdEventsXKM, {QString::fromUtf8("№"), two(LanguageText(27008, "Begin"), unit),
                            two(LanguageText(27009, "End"), unit), two(LanguageText(27010, "Loss"), dB),
                            two(LanguageText(27004, "OF loss"), dBkm), QString()},
             kXKMWidths);
  SetHeaders(grdEventsQN, {QString::fromUtf8("№"), QString(), LanguageText(27020, "Length, km")}, kQNWidths);
  lblEELUnit->setText(dB);
  lblORLUnit->setText(dB);
  EventMoveForm->UpdateUnits();
}

// ---- pages, rows and comments --------------------------------------------------------

void TfrmEventsTable::SetCommentEnabled(bool on) {
  EditComment->setEnabled(on);
  if (!on) EditComment->clear();
}

void TfrmEventsTable::pgcEventsChange() {
  SelectedRow = -1;
  const TPage page = CurrentPage();
  const bool isSor = page == TPage::Sor;
  if (page == TPage::QN) {
    btnEventMove->setEnabled(false);
    btnEventDel->setEnabled(false);
    btnEventMarkers->setEnabled(false);
    SetCommentEnabled(false);
    return;
  }
  btnEventMove->setEnabled(isSor);
  btnEventDel->setEnabled(true);
  btnEventMarkers->setEnabled(true);
  const int count = !Bound() ? 0 : isSor ? Trace->KeyEvents->events.Count() : Trace->XKMEvents->events.Count();
  QTableWidget* grid = CurrentGrid();
  if (count > 0 && grid->rowCount() > 0) {
    SetCommentEnabled(true);
    // Moving to another column and back selects the current row again.
    const int row = std::clamp(grid->currentRow(), 0, grid->rowCount() - 1);
    grid->setCurrentCell(row, 1);
    grid->setCurrentCell(row, 0);
    // The edit shows the current row's comment, and that row takes what is typed into it,
    // whether or not the table was the active window when it was bound.
    LoadComment(page, row);
  } else {
    SetCommentEnabled(false);
  }
}

void TfrmEventsTable::SelectCell(int row) {
  if (row == SelectedRow) return;
  const TPage page = CurrentPage();
  if (!Bound() || page == TPage::QN) return;
  // Whoever moved the current row (a click or key in the grid, an icon picked on the plot's
  // strip), the edit follows it: a change made for the row it showed goes to that row first.
  EditCommentExit();
  LoadComment(page, row);
  // A row picked in the active table is shown on the plot; one picked on the plot is there.
  if (isVisible() && isActiveWindow()) Window->ShowEventAtMarkers(row, page == TPage::Sor, 0);
}

void TfrmEventsTable::LoadComment(TPage page, int row) {
  if (page == TPage::Sor && Bound() && row >= 0 && row < Trace->KeyEvents->events.Count()) {
    EditComment->setText(CommentOf(Trace->KeyEvents->events.Get(row)->CMT));
    CommentChanged = false;
    SelectedRow = row;
  } else if (page == TPage::XKM && Bound() && row >= 0 && row < Trace->XKMEvents->events.Count()) {
    EditComment->setText(CommentOf(Trace->XKMEvents->events.Get(row)->CMT));
    CommentChanged = false;
    SelectedRow = row;
  } else {
    SelectedRow = -1;
  }
}

void TfrmEventsTable::SelectEvent(bool keyEvents, int row) {
  pgcEvents->setCurrentWidget(keyEvents ? tbsEventsSOR : tbsEventsXKM);
  QTableWidget* grid = CurrentGrid();
  if (row >= 0 && row < grid->rowCount()) grid->setCurrentCell(row, 0);
}

void TfrmEventsTable::EditCommentChange() { CommentChanged = true; }

void TfrmEventsTable::CommentRefused() {
  // One box for a burst of refused keys (a pasted or composed text arrives as several).
  if (FRefusalPending) return;
  FRefusalPending = true;
  QTimer::singleShot(0, this, [this] {
    ShowLanguageError(this, 27030, "The comment cannot hold these characters in the language in use.",
                      windowTitle());
    FRefusalPending = false;
  });
}

void TfrmEventsTable::EditCommentExit() {
  // The text goes to the event whose comment the edit shows, and only when the user changed
  // it: the edit may still show one event's comment while another row is current.
  if (!CommentChanged || !Bound() || SelectedRow < 0) return;
  const TPage page = CurrentPage();
  // The edit takes only what the language's character set holds (its validator), so the
  // text always has its bytes.
  TString comment;
  if (!CommentTo(EditComment->text(), comment)) return;
  if (page == TPage::Sor && SelectedRow < Trace->KeyEvents->events.Count())
    Trace->KeyEvents->events.Get(SelectedRow)->CMT = comment;
  else if (page == TPage::XKM && SelectedRow < Trace->XKMEvents->events.Count())
    Trace->XKMEvents->events.Get(SelectedRow)->CMT = comment;
  else
    return;
  NotifyChanged();
}

void TfrmEventsTable::NotifyChanged() {
  if (!Bound()) return;
  Window->SetModified();
  CommentChanged = false;
}

// ---- delete, markers, move, copy -----------------------------------------------------

void TfrmEventsTable::EventDel() {
  if (!Bound()) return;
  const int r = CurrentRow();
  switch (CurrentPage()) {
    case TPage::Sor: {
      const int count = Trace->KeyEvents->events.Count();
      if (r <= 0 || r >= count) {
        NotifyChanged();
        return;
      }
      if (Trace->KeyEvents->events.Get(r)->IsEndCode()) return;
      CloseEditor();  // the editor must not keep an event of a list that changes
      DeleteEvent(Trace, r, 1);
      FillSorGrid();
      break;
    }
    case TPage::XKM:
      if (r < 0 || r >= Trace->XKMEvents->events.Count()) {
        NotifyChanged();
        return;
      }
      DeleteEvent(Trace, r, 0);
      FillXKMGrid();
      break;
    case TPage::QN: return;
  }
  if (Trace->KeyEvents->events.Count() == 0) pgcEventsChange();
  NotifyChanged();
  // The rows below moved up: the edit shows, and takes typing for, the event now current.
  LoadComment(CurrentPage(), CurrentRow());
}

void TfrmEventsTable::EventMarkers() {
  if (!Bound()) return;
  const int r = CurrentRow();
  switch (CurrentPage()) {
    case TPage::XKM: Window->ShowEventAtMarkers(r, false, 1); break;
    case TPage::Sor: {
      Window->ShowEventAtMarkers(r, true, 1);
      if (r < 0 || r >= Trace->KeyEvents->events.Count() || !Trace->KeyEvents->events.Get(r)->IsEndCode()) break;
      // An end event: the last marker goes to the end of the trace, the one before it just short of it.
      const double position = Trace->TimeToDistance(Trace->GetEndTime()) * 10000;
      const int32_t end = position >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(position);
      TMarkersBox& markers = *Window->TrcBox->MarkersBox;
      markers.SetMarkerPosition(4, end);
      markers.SetMarkerPosition(3, end - 1);
      break;
    }
    case TPage::QN: break;
  }
}

void TfrmEventsTable::EventMove() {
  if (!Bound() || CurrentPage() != TPage::Sor) return;
  const int r = CurrentRow();
  if (r < 0 || r >= Trace->KeyEvents->events.Count()) return;
  EventMarkers();
  TSorBlockKeyEvents1E* event = Trace->KeyEvents->events.Get(r);
  EditedEvent = event;
  EditedTrc = Trc;
  EditedWindow = Window;
  const QPoint at = pos();
  hide();
  TfrmEventMove& m = *EventMoveForm;
  m.TrcBox = Window->TrcBox;
  m.move(at);
  m.ResetLimits();
  m.Event = event;
  m.Trace = Trace;
  m.minDistance = Trace->TimeToDistance(Trace->GetStartTime());
  m.maxDistance = Trace->TimeToDistance(Trace->GetEndTime());
  m.HideLowerPanel = event->IsEndCode();
  m.HideUpperPanel = r == 0;
  m.show();
}

bool TfrmEventsTable::EditedEventAlive() const {
  if (!EditedEvent || !EditedTrc || !EditedWindow || !EditedWindow->Traces) return false;
  const std::vector<TTrc*>& items = EditedWindow->Traces->Items;
  if (std::find(items.begin(), items.end(), EditedTrc) == items.end()) return false;
  if (EventMoveForm->Trace != EditedTrc->Data) return false;
  const TArraySBKEE& events = EditedTrc->Data->KeyEvents->events;
  for (int i = 0; i < events.Count(); ++i)
    if (events.Get(i) == EditedEvent) return true;
  return false;
}

void TfrmEventsTable::ApplyEventMove() {
  const TfrmEventMove& m = *EventMoveForm;
  if (EditedEventAlive()) {
    TSorData& d = *EditedTrc->Data;
    TSorBlockKeyEvents1E& e = *EditedEvent;
    auto timeOf = [&](int tag) { return RoundTime(d.DistanceToTime(m.EditKm(tag))); };
    e.EPT = timeOf(2);
    e.ML[0] = timeOf(0);
    e.ML[1] = timeOf(1);
    if (!m.HideLowerPanel) {
      e.ML[2] = timeOf(3);
      e.ML[3] = timeOf(4);
    }
    e.ML[4] = 0;
    const bool end = e.IsEndCode();
    SetCodeChar(e.EC, 1, end ? 'D' : 'M');
    if (end) {
      RecalcEndEvent(&d, &e);
    } else {
      RecalcReflectance(&d, &e);
      RecalcLoss(&d, &e);
    }
    // After the recalculation, so that the user's choice of class stands.
    if (m.cbxChangeReflection->isChecked()) SetCodeChar(e.EC, 0, m.rbtnR->isChecked() ? '1' : '0');
  }
  UpdateAfterMove();
}

void TfrmEventsTable::UpdateAfterMove() {
  if (EditedEventAlive()) {
    EditedWindow->SetModified();
    if (Trc == EditedTrc) FillSorGrid();  // when the table still shows that trace
  }
  EditedEvent = nullptr;
  EditedTrc = nullptr;
  EditedWindow = nullptr;
  ShowActive();  // back in the user's hands, as it was before the editor
}

void TfrmEventsTable::MarkerMoved(int tag) {
  if (EventMoveForm->isVisible()) EventMoveForm->MarkerMoved(tag);
}

void TfrmEventsTable::CopyTable() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard) clipboard->setText(TableText());
}

// ---- form events ---------------------------------------------------------------------

void TfrmEventsTable::FormShow() { pgcEventsChange(); }

void TfrmEventsTable::FormHide() {
  EditCommentExit();
  SetCommentTyping(false);
  if (Bound()) Window->ShowEventAtMarkers(-1, true, 0);
}

void TfrmEventsTable::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TfrmEventsTable::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

void TfrmEventsTable::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Leaving the table writes a pending comment, as leaving the edit does.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    EditCommentExit();
    SetCommentTyping(false);
  }
}

void TfrmEventsTable::SetCommentTyping(bool typing) {
  if (typing == FCommentTyping) return;
  FCommentTyping = typing;
  if (OnCommentTyping) OnCommentTyping(typing);
}

bool TfrmEventsTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditComment) {
    if (event->type() == QEvent::FocusIn) SetCommentTyping(true);
    if (event->type() == QEvent::FocusOut) {
      EditCommentExit();
      SetCommentTyping(false);
    }
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CurrentGrid()->setFocus();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}
