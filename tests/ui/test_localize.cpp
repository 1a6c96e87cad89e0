/*
 * Checks how a language's texts are put on Qt objects. A code page given as text becomes a
 * character set number, and captions and hints go to whichever property each kind of object
 * displays. Both setters take the object, font, code page and text in that order.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "ui/TLocalize.h"

namespace {

TEST(Localize, CharsetFromCodePage) {
  // Blanks around the number are ignored. 0 and 255 come back unchanged, while 256, -3, empty text
  // and letters all give 1, as null does.
  const std::pair<const char*, int> cases[] = {{"1251", 204}, {" 1251 ", 204}, {"2312", 134}, {"0", 0},
                                               {"255", 255},  {"256", 1},      {"-3", 1},     {"abc", 1},
                                               {"", 1}};
  for (auto [text, charset] : cases) EXPECT_EQ(CharsetFromCodePage(text), charset) << text;
  EXPECT_EQ(CharsetFromCodePage(nullptr), 1);
}

TEST(Localize, CaptionGoesWhereEachKindShowsIt) {
  QPushButton button;
  QCheckBox check;
  QLabel label;
  QGroupBox group;
  QAction action(nullptr);
  QMenu menu;
  QLineEdit edit("keep");
  for (QObject* o : std::initializer_list<QObject*>{&button, &check, &label, &group, &action, &menu, &edit})
    SetComponentCaption(o, "Test Sans", "2312", "T");
  EXPECT_EQ(button.text(), "T");
  EXPECT_EQ(check.text(), "T");
  EXPECT_EQ(label.text(), "T");
  EXPECT_EQ(group.title(), "T");
  EXPECT_EQ(action.text(), "T");
  EXPECT_EQ(menu.title(), "T");
  // A line edit's text is the user's input, not a caption, so it must survive.
  EXPECT_EQ(edit.text(), "keep");
  // Controls take the language font and character set; actions and menus only the text.
  EXPECT_EQ(button.font().family(), "Test Sans");
  // The code page 2312 passed above becomes 134, as in the table of the first test.
  EXPECT_EQ(label.property("charset").toInt(), 134);
  EXPECT_FALSE(action.property("charset").isValid());
  SetComponentCaption(nullptr, "x", "1251", "T");  // nothing to do, no crash
}

TEST(Localize, HintNeverReplacesACaption) {
  QPushButton button("Caption");
  QAction action("Caption", nullptr);
  QMenu menu("Caption");
  SetComponentHint(&button, "Test Sans", "1251", "Hint");
  SetComponentHint(&action, "Test Sans", "1251", "Hint");
  SetComponentHint(&menu, "Test Sans", "1251", "Hint");
  EXPECT_EQ(button.text(), "Caption");
  EXPECT_EQ(button.toolTip(), "Hint");
  EXPECT_EQ(action.text(), "Caption");
  EXPECT_EQ(action.toolTip(), "Hint");
  EXPECT_EQ(action.statusTip(), "Hint");
  // A menu is shown in its parent through its menuAction, so the hint belongs there.
  EXPECT_EQ(menu.menuAction()->toolTip(), "Hint");
}

}  // namespace
