/*
 * Draws each row of the trace list: the style paints background and selection, then the colour
 * square and the text of Line go on top. sizeHint measures that same text, so the width allows for
 * the "^" mark.
 */
#include "app/main/TTraceListDelegate.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>

TTraceListDelegate::TTraceListDelegate(QListWidget* list) : QStyledItemDelegate(list), FList(list) {}

QString TTraceListDelegate::Line(const QListWidget* list, int row) {
  const QListWidgetItem* item = list ? list->item(row) : nullptr;
  if (!item) return {};
  const QVariant active = list->property(kActiveProperty);
  // Without the isValid test an unset property would read as 0 and mark the first row.
  return active.isValid() && active.toInt() == row ? "^" + item->text() : item->text();
}

// A QRect made from two points includes both. For an item at 0, 0 with height 16, bottom is 15, so
// the square covers x 2 to 13 and y 1 to 14.
QRect TTraceListDelegate::Square(const QRect& item) {
  // From (left + 2, top + 1) to (left + 14, bottom - 1), the far edges not included.
  return QRect(QPoint(item.left() + 2, item.top() + 1), QPoint(item.left() + 13, item.bottom() - 1));
}

void TTraceListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  QStyleOptionViewItem look(option);
  initStyleOption(&look, index);
  look.text.clear();
  look.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &look, painter, widget);  // background, selection
  // The same painter goes on to other rows, so the pen and font set below must not stay in it.
  painter->save();
  painter->fillRect(Square(option.rect), index.data(kColourRole).value<QColor>());
  const bool selected = option.state & QStyle::State_Selected;
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(option.rect.adjusted(kTextLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    Line(FList, index.row()));
  painter->restore();
}

QSize TTraceListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The list scrolls sideways as far as its widest line.
  const int width = option.fontMetrics.horizontalAdvance(Line(FList, index.row()));
  // A text 50 pixels wide gives 16 + 50 + 4 = 70.
  return QSize(kTextLeft + width + 4, kItemHeight);
}
