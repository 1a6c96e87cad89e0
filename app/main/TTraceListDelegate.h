#pragma once
// The look of the main window's trace list: before each trace a square in the trace's
// colour, and "^" before the name of the window's active trace, so that the active trace
// stays recognisable wherever the list's selection is moved.
#include <QStyledItemDelegate>

class QListWidget;

class TTraceListDelegate : public QStyledItemDelegate {
public:
  // The item's trace colour (QColor) is kept under this role.
  static constexpr int kColourRole = Qt::UserRole + 1;
  // The list's property that holds the active trace's row.
  static constexpr const char* kActiveProperty = "Tag";
  static constexpr int kItemHeight = 16;
  static constexpr int kTextLeft = 16;

  explicit TTraceListDelegate(QListWidget* list);
  // The text drawn for a row: the trace name, with "^" in front for the active trace.
  static QString Line(const QListWidget* list, int row);
  // Where the colour square of an item rectangle lies.
  static QRect Square(const QRect& item);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  QListWidget* FList;
};
