#include "view/dialogs/WindowListBox.h"

#include "view/dialogs/DialogTexts.h"

#include <QPainter>

#include <algorithm>

TWindowListBox::TWindowListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TWindowItemDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Names are shortened to the visible row, so there is nothing to scroll sideways to; the
  // rows follow the list's width.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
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
  // A row is as wide as the list shows, not as its whole name: a wider row would widen the
  // scrolled area and leave the name's end out of sight.
  size.setWidth(std::min(size.width(), list->viewport()->width()));
  return size;
}

void TWindowItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  initStyleOption(&o, index);
  const QString text = index.data(Qt::DisplayRole).toString();
  if (TWindowListBox::IsIndented(text)) o.rect.setLeft(o.rect.left() + o.fontMetrics.horizontalAdvance(TWindowListBox::Indent()));
  // The room the text has: the row's visible part less its check box and margins.
  int room = std::min(o.rect.right(), list->viewport()->rect().right()) - o.rect.left() + 1 - 8;
  if (o.features & QStyleOptionViewItem::HasCheckIndicator) room -= o.rect.height() + 4;
  o.text = ShortenFileName(TWindowListBox::StripIndent(text), o.fontMetrics, room);
  o.textElideMode = Qt::ElideNone;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : nullptr;
  if (style) style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
  else QStyledItemDelegate::paint(painter, o, index);
}
