#pragma once
// The list of the window dialogs: rows 18 pixels high, each showing a file name shortened to
// the row (leading folders give way to "..."); a row whose text begins with the five-blank
// indent is drawn indented. Each row carries its trace window.
#include <QListWidget>
#include <QStyledItemDelegate>

class TTraceWindowLink;

class TWindowListBox : public QListWidget {
  Q_OBJECT
public:
  static constexpr int kItemHeight = 18;
  // Five blanks: the indent of a compared trace's row.
  static QString Indent() { return QStringLiteral("     "); }

  explicit TWindowListBox(QWidget* parent = nullptr);

  // A new row at the end (or at row) carrying window.
  QListWidgetItem* AddItem(const QString& text, TTraceWindowLink* window, int row = -1);
  static TTraceWindowLink* WindowOf(const QListWidgetItem* item);

  // The text drawn for a row's text in width pixels, without its indent.
  QString DisplayText(const QString& text, int width) const;
  // Text without a leading indent.
  static QString StripIndent(const QString& text);
  static bool IsIndented(const QString& text) { return text.startsWith(Indent()); }
};

class TWindowItemDelegate : public QStyledItemDelegate {
public:
  explicit TWindowItemDelegate(TWindowListBox* list) : QStyledItemDelegate(list), list(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  TWindowListBox* list;
};
