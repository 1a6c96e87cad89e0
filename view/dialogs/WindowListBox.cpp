#include "view/dialogs/WindowListBox.h"

#include "view/dialogs/DialogTexts.h"

#include <QPainter>

TWindowListBox::TWindowListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TWindowItemDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

QListWidgetItem* TWindowListBox::AddItem(const QString& text, TTraceWindowLink* window, int row) {
  auto* item = new QListWidgetItem(text);
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(window)));
  if (row < 0 || row > count()) addItem(item);
  else insertItem(row, item);
  return item;
}

TTraceWindowLink* TWindowListBox::WindowOf(const QListWidgetItem* item) {
  return item ? static_cast<TTraceWindowLink*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

QString TWindowListBox::StripIndent(const QString& text) { return IsIndented(text) ? text.mid(Indent().size()) : text; }

QString TWindowListBox::DisplayText(const QString& text, int width) const {
  const QFontMetrics metrics(font());
  if (IsIndented(text)) width -= metrics.horizontalAdvance(Indent());
  return ShortenFileName(StripIndent(text), metrics, width);
}

QSize TWindowItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(TWindowListBox::kItemHeight);
  return size;
}

void TWindowItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  initStyleOption(&o, index);
  const QString text = index.data(Qt::DisplayRole).toString();
  if (TWindowListBox::IsIndented(text)) o.rect.setLeft(o.rect.left() + o.fontMetrics.horizontalAdvance(TWindowListBox::Indent()));
  // The room the text has: the row less its check box and margins.
  int room = o.rect.width() - 8;
  if (o.features & QStyleOptionViewItem::HasCheckIndicator) room -= o.rect.height() + 4;
  o.text = ShortenFileName(TWindowListBox::StripIndent(text), o.fontMetrics, room);
  o.textElideMode = Qt::ElideNone;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : nullptr;
  if (style) style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
  else QStyledItemDelegate::paint(painter, o, index);
}
