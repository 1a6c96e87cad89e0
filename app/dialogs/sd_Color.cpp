// The trace library's headers come before Qt's: "slots" is a name there and a macro in Qt.
#include "settings/UserSettings.h"
#include "app/dialogs/sd_Color.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "ui/TColor.h"
#include "ui/TLocalize.h"
#include "ui/ProgramText.h"

namespace {

// The item data slot through which a colour reaches the screen: ShowColors and Change write it,
// and the delegate's paint and ItemColor read it. It holds a copy of the entry in Colors, so a
// change to the table shows only after the item is written too.
constexpr int kColorRole = Qt::UserRole;

// One element: the list's background (the selection colour when selected), a swatch of the
// element's colour from (left + 2, top + 1) to (left + 14, bottom - 1), the name at left + 16.
class TColorItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Draws the whole item itself without calling the base paint, so background, swatch and text
  // must all be drawn here. The save and restore pair keeps the pen and font set for one item from
  // leaking into the next.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    painter->save();
    painter->fillRect(r, selected ? pal.highlight() : pal.base());
    const TColor color = index.data(kColorRole).toInt();
    // A QRect built from two points includes both, so the swatch covers left + 2 to left + 13,
    // which is 12 pixels. In a 16-pixel item starting at y = 0, bottom() is 15 and the swatch
    // fills rows 1 to 14.
    painter->fillRect(QRect(QPoint(r.left() + 2, r.top() + 1), QPoint(r.left() + 13, r.bottom() - 1)),
                      ColorToQColor(color));
    painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
    painter->setFont(option.font);
    painter->drawText(QRect(r.left() + 16, r.top(), r.width() - 16, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Adds the 16 pixels that paint puts before the name, so the text is not cut off. The height
    // is fixed whatever the font, which also makes setUniformItemSizes valid for this list.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 16, TfrmSetupColors::kItemHeight);
  }
};

QString TextOf(TStringResource& strings, int id) { return LanguageToQt(strings, strings.GetString(id)); }

}  // namespace

// Builds the controls, fills the list and loads the table from the settings file. The items still
// carry colour 0 at the end; ShowColors gives them the table's colours when the dialog is shown.
TfrmSetupColors::TfrmSetupColors(QWidget* owner, TStringResource* strings, const std::string& iniPath)
    : QDialog(owner), IniPath(iniPath), strings_(strings) {
  setObjectName("frmSetupColors");
  // QColorDialog answers an invalid colour on Cancel, and then the caller's value is left
  // untouched.
  colorPicker = [](QWidget* parent, TColor& color) {
    QColor chosen = QColorDialog::getColor(ColorToQColor(color), parent);
    if (!chosen.isValid()) return false;
    color = ColorFromRgb(chosen.rgb());
    return true;
  };

  pnlHeader = new QLabel(this);
  pnlHeader->setObjectName("pnlHeader");
  pnlHeader->setFrameShape(QFrame::Panel);
  pnlHeader->setFrameShadow(QFrame::Raised);
  pnlHeader->setAlignment(Qt::AlignCenter);
  lbxColors = new QListWidget(this);
  lbxColors->setObjectName("lbxColors");
  // A view does not own its delegate; the list as parent is what deletes it.
  lbxColors->setItemDelegate(new TColorItemDelegate(lbxColors));
  lbxColors->setUniformItemSizes(true);
  lbxColors->setSelectionMode(QAbstractItemView::SingleSelection);
  lbxColors->installEventFilter(this);
  btnChange = new QPushButton(this);
  btnChange->setObjectName("btnChange");
  btnReset = new QPushButton(this);
  btnReset->setObjectName("btnReset");
  btnOk = new QPushButton(this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setObjectName("btnCancel");

  auto* side = new QVBoxLayout;
  side->addWidget(btnChange);
  side->addWidget(btnReset);
  side->addStretch(1);
  side->addWidget(btnOk);
  side->addWidget(btnCancel);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addWidget(pnlHeader);
  left->addWidget(lbxColors, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(side);
  resize(320, 260);

  connect(btnChange, &QPushButton::clicked, this, &TfrmSetupColors::Change);
  connect(lbxColors, &QListWidget::itemDoubleClicked, this, [this] { Change(); });
  connect(btnReset, &QPushButton::clicked, this, &TfrmSetupColors::Reset);
  connect(btnOk, &QPushButton::clicked, this, &TfrmSetupColors::Ok);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  FillList();
  Colors.Load(UserSettingsPath(IniPath.c_str()).c_str());
  // Gives Change an element to work on from the start.
  lbxColors->setCurrentRow(0);
}

TStringResource& TfrmSetupColors::Strings() const {
  if (strings_) return *strings_;
  if (g_StringResource) return *g_StringResource;
  static TStringResource none;  // no language yet: empty captions
  return none;
}

// Empties the list and builds it again with colour 0 and no current row, so a later call must be
// followed by ShowColors and a new selection. Item i is the element i of the table; the other
// methods rely on that order.
void TfrmSetupColors::FillList() {
  TStringResource& strings = Strings();
  lbxColors->clear();
  LocalizeCaption(this, strings, 25001);
  LocalizeCaption(pnlHeader, strings, 25002);
  LocalizeCaption(btnChange, strings, 25003);
  LocalizeCaption(btnReset, strings, 1002);
  LocalizeCaption(btnCancel, strings, 1001);
  LocalizeCaption(btnOk, strings, 1000);
  QFont font = lbxColors->font();
  // A language that names no font keeps the list's own family.
  if (strings.GetFontName().Length() > 0) font.setFamily(LanguageToQt(strings, strings.GetFontName()));
  lbxColors->setFont(font);
  lbxColors->setProperty("charset", CharsetFromCodePage(strings.GetCharset().c_str()));
  for (int i = 0; i < TTraceColors::kCount; ++i) {
    // Constructing the item with the list as parent appends it and hands over ownership, so no
    // addItem follows.
    auto* item = new QListWidgetItem(TextOf(strings, TTraceColors::kFirstNameId + i), lbxColors);
    item->setData(kColorRole, 0);
  }
}

void TfrmSetupColors::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfrmSetupColors::FormShow() { ShowColors(); }

void TfrmSetupColors::ShowColors() {
  // Keeps the loop inside both the table and the list, since item(i) is null past the last row.
  const int count = std::min(TTraceColors::kCount, lbxColors->count());
  for (int i = 0; i < count; ++i) lbxColors->item(i)->setData(kColorRole, Colors.GetColor(i));
  lbxColors->viewport()->update();
}

TColor TfrmSetupColors::ItemColor(int index) const {
  QListWidgetItem* item = lbxColors->item(index);
  return item ? item->data(kColorRole).toInt() : 0;
}

// The space key on the list changes the selected colour, as the button does.
bool TfrmSetupColors::eventFilter(QObject* watched, QEvent* event) {
  // Only a key press sent to the list counts, so a space on a button still presses that button.
  // Returning true stops the event before the list can handle the key itself.
  if (watched == lbxColors && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    Change();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmSetupColors::Change() {
  const int index = lbxColors->currentRow();
  // currentRow is -1 when nothing is selected, and that must not reach the table as an index.
  if (index < 0 || index >= TTraceColors::kCount) return;
  TColor color = Colors.GetColor(index);
  if (!colorPicker || !colorPicker(this, color)) return;
  color &= 0xFFFFFF;  // a colour value carries no alpha
  // Table and item are written together, which keeps the swatch equal to the entry without a full
  // ShowColors.
  Colors.SetColor(index, color);
  lbxColors->item(index)->setData(kColorRole, color);
  lbxColors->viewport()->update();
}

// Touches just the dialog's own table, so Cancel after a reset still leaves the caller's colours
// and the file as they were.
void TfrmSetupColors::Reset() {
  Colors.SetDefaults();
  ShowColors();
}

void TfrmSetupColors::Ok() {
  // A failed write is shown by the settings reporter; the colours still count for this run.
  Colors.Save(UserSettingsPath(IniPath.c_str()).c_str());
  accept();
}

bool RunColorsDialog(QWidget* owner, TTraceColors& colors, const std::string& iniPath, TStringResource* strings,
                     const std::function<int(TfrmSetupColors&)>& run) {
  TfrmSetupColors form(owner, strings, iniPath);
  // Must follow the constructor, which has filled the table from the file: the colours in use by
  // the caller replace the loaded ones.
  form.Colors.Assign(colors);
  // Showing the form runs FormShow, which fills the swatches. A run function that does not show it
  // has to call FormShow itself before it reads ItemColor.
  const int result = run ? run(form) : form.exec();
  if (result != QDialog::Accepted) return false;
  colors.Assign(form.Colors);
  return true;
}
