// The trace library's headers come before Qt's: "slots" is a name there and a macro in Qt.
#include "core/config/TIni.h"
#include "core/text/TStringResource.h"
#include "ui/TLocalize.h"
#include "ui/ProgramText.h"

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QWidget>

namespace {

// The language font on a control: its family and, as a property, the character set.
void ApplyFont(QWidget* widget, const char* fontName, const char* charset) {
  // A null or empty name keeps the family the widget already has.
  if (fontName && *fontName) {
    // The widget's own font is copied and only its family changed, so size and weight stay.
    QFont font = widget->font();
    font.setFamily(LanguageToQt(fontName));
    widget->setFont(font);
  }
  widget->setProperty("charset", CharsetFromCodePage(charset));
}

// The table goes along with the text, so the text is decoded by that table's charset; the font
// name in ApplyFont goes without one.
QString TextOf(TStringResource& strings, int id) { return LanguageToQt(strings, strings.GetString(id)); }

}  // namespace

int CharsetFromCodePage(const char* text) { return TStringResource::CharsetNumber(TString(text ? text : "")); }

// The tests run from the special to the general, and the order matters. QMenu is a QWidget and a
// window, so tested later it would get a window title instead of its menu title; QLabel is a
// QFrame, so tested later its caption would become an accessible name only.
void SetComponentCaption(QObject* component, const char* fontName, const char* charset, const QString& caption) {
  if (!component) return;
  if (auto* action = qobject_cast<QAction*>(component)) {
    action->setText(caption);
    return;
  }
  if (auto* menu = qobject_cast<QMenu*>(component)) {
    menu->setTitle(caption);
    return;
  }
  auto* widget = qobject_cast<QWidget*>(component);
  if (!widget) return;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    ApplyFont(widget, fontName, charset);
    button->setText(caption);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    ApplyFont(widget, fontName, charset);
    label->setText(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    ApplyFont(widget, fontName, charset);
    group->setTitle(caption);
  } else if (widget->isWindow()) {
    // A top-level frame lands here as well, and takes the caption as its title.
    ApplyFont(widget, fontName, charset);
    widget->setWindowTitle(caption);
  } else if (qobject_cast<QFrame*>(widget)) {
    // A panel shows its caption as its accessible name only; the font still follows the language.
    ApplyFont(widget, fontName, charset);
    widget->setAccessibleName(caption);
  }
}

// Unlike a caption, the hint needs no choice by widget kind: every widget takes the font and the
// tool tip. Menus are caught before that, as they are widgets too.
void SetComponentHint(QObject* component, const char* fontName, const char* charset, const QString& text) {
  if (!component) return;
  if (auto* action = qobject_cast<QAction*>(component)) {
    action->setToolTip(text);
    action->setStatusTip(text);
    return;
  }
  if (auto* menu = qobject_cast<QMenu*>(component)) {
    menu->menuAction()->setToolTip(text);
    menu->menuAction()->setStatusTip(text);
    return;
  }
  if (auto* widget = qobject_cast<QWidget*>(component)) {
    ApplyFont(widget, fontName, charset);
    widget->setToolTip(text);
  }
}

void LocalizeCaption(QObject* component, TStringResource& strings, int id) {
  SetComponentCaption(component, strings.GetFontName().c_str(), strings.GetCharset().c_str(), TextOf(strings, id));
}

void LocalizeHint(QObject* component, TStringResource& strings, int id) {
  SetComponentHint(component, strings.GetFontName().c_str(), strings.GetCharset().c_str(), TextOf(strings, id));
}

void ApplyLanguageFont(QObject* component, TStringResource& strings, const QString& caption) {
  SetComponentCaption(component, strings.GetFontName().c_str(), strings.GetCharset().c_str(), caption);
}

void ListResourceNames(QStringList& names, const char* type) {
  // Names are added behind what the list already holds, so a second call doubles them.
  for (const TString& name : IniResourceNames(type)) names.append(QString::fromLocal8Bit(name.c_str()));
}
