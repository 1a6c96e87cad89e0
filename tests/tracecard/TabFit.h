#pragma once
// Whether the information dialog's four page tabs all show inside the tab bar: every tab's
// rectangle inside the bar, the bar inside the page control, and no scroll arrows shown.
#include <QImage>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <string>

namespace tracecard_test {

// What does not fit, one line each; empty when every tab shows.
inline std::string TabsThatDoNotFit(QTabWidget* pages) {
  QTabBar* bar = pages->tabBar();
  std::string out;
  if (!QRect(QPoint(0, 0), pages->size()).contains(bar->geometry())) out += "the tab bar reaches out of the page control\n";
  for (int i = 0; i < bar->count(); ++i) {
    const QRect tab = bar->tabRect(i);
    if (tab.isEmpty() || !bar->rect().contains(tab))
      out += "tab " + std::to_string(i) + " at " + std::to_string(tab.left()) + ".." + std::to_string(tab.right()) +
             " outside the bar's 0.." + std::to_string(bar->width() - 1) + "\n";
  }
  for (QToolButton* arrow : bar->findChildren<QToolButton*>())
    if (arrow->isVisible()) out += "a scroll arrow is shown\n";
  return out;
}

// Whether tab i has room for its whole caption and the style's space beside it (a tab with
// less shows its caption shortened).
inline bool TabShowsWholeCaption(QTabBar* bar, int i) {
  const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
  return bar->tabRect(i).width() >= bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + space;
}

// Dark pixels of a grab inside box.
inline int InkIn(const QImage& image, const QRect& box) {
  int ink = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) ink += image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128;
  return ink;
}

// A widget's rectangle in the coordinates of `top`.
inline QRect RectIn(const QWidget* w, const QWidget* top) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); }

}  // namespace tracecard_test
