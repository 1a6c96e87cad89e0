#pragma once
// The program's side of flashgrab.so for the tests: the module loaded by file name from the
// program folder, its two exports looked up by name, and the copy dialog driven while it is
// shown modally (found by its name among the application's windows, its controls by theirs).
// The question form is answered with keys, as the user answers it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "plugin/TUtilModuleArgs.h"
#include "platform/DynamicLibrary.h"

class TLogFile;

class FlashHost {
public:
  // How the question form is answered: Enter on the focused button (Yes has the focus when
  // the form opens), or Tab to No and Space. (Esc is the copy's cancel key while the copy
  // dialog is open; it answers nothing.)
  enum class Key { Yes, No };
  // The question form as it stood when it was answered.
  struct Question {
    QString className, title, text, yes, no, focused;
    QSize size;
    QImage grab;
  };

  FlashHost() {
    questionTimer.setInterval(5);
    QObject::connect(&questionTimer, &QTimer::timeout, [this] { AnswerQuestion(); });
  }

  // From now on every question form that opens is answered with the next of keys (No once
  // they are used up) and recorded in questions.
  void AnswerQuestions(std::vector<Key> keys) {
    answers = std::move(keys);
    questions.clear();
    questionTimer.start();
  }

  using DllInitFn = TLogFile* (*)(TLogFile*);
  using ServiceFn = int (*)(int, int*, TUtilModuleArgs*);

  bool Load() {
    if (!library.Open(std::string(QV_BIN_DIR) + "/flashgrab.so", true)) return false;
    DllInit = reinterpret_cast<DllInitFn>(library.Symbol("_DllInit"));
    Service = reinterpret_cast<ServiceFn>(library.Symbol("_ServiceFunction"));
    return DllInit && Service;
  }

  // Calls service 1 as the program does; `act` runs once the dialog is up (not at all when
  // the dialog is not shown). It closes the dialog with OK unless it closed it itself.
  int Run(TUtilModuleArgs* request, std::function<void(QDialog&)> act = nullptr) {
    shown = false;
    QTimer::singleShot(0, [this, act] {
      QDialog* dialog = FindDialog();
      if (!dialog) return;
      shown = true;
      if (act) act(*dialog);
      if (dialog->isVisible()) dialog->findChild<QPushButton*>("btnOk")->click();
    });
    int value = 1;
    int result = Service(1, &value, request);
    // A timer left over (no dialog shown) must not fire into the next test.
    QCoreApplication::processEvents();
    return result;
  }

  static QDialog* FindDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmFileQN2" && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
  }
  template <class T>
  static T* Child(QDialog& d, const char* name) {
    T* child = d.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static QStringList Lines(QDialog& d) {
    QStringList lines;
    QListWidget* list = Child<QListWidget>(d, "lbxFiles");
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  static void SelectRows(QDialog& d, std::initializer_list<int> rows) {
    QListWidget* list = Child<QListWidget>(d, "lbxFiles");
    list->clearSelection();
    for (int r : rows) list->item(r)->setSelected(true);
  }
  static void SelectAll(QDialog& d) { Child<QListWidget>(d, "lbxFiles")->selectAll(); }
  static void SetTarget(QDialog& d, const std::string& folder) {
    Child<QLineEdit>(d, "SaveToPath")->setText(QString::fromStdString(folder));
  }
  static void SetDeleteOption(QDialog& d, bool on) {
    Child<QListWidget>(d, "clbOptions")->item(0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  static void Click(QDialog& d, const char* name) { Child<QPushButton>(d, name)->click(); }
  static QString Status(QDialog& d) { return Child<QStatusBar>(d, "StatusBar")->currentMessage(); }

  void AnswerQuestion() {
    QWidget* form = QApplication::activeModalWidget();
    if (!form || form->objectName() != "frmMsg" || !form->isVisible()) return;
    Question q;
    q.className = QString::fromLatin1(form->metaObject()->className());
    q.title = form->windowTitle();
    q.size = form->size();
    if (auto* label = form->findChild<QLabel*>("lblMsg")) q.text = label->text();
    if (auto* yes = form->findChild<QPushButton*>("btnYes")) q.yes = yes->text();
    if (auto* no = form->findChild<QPushButton*>("btnNo")) q.no = no->text();
    QWidget* focused = form->focusWidget();
    q.focused = focused ? focused->objectName() : QString();
    q.grab = form->grab().toImage();
    const Key key = questions.size() < answers.size() ? answers[questions.size()] : Key::No;
    questions.push_back(q);
    if (!focused) focused = form;
    if (key == Key::Yes) {
      QTest::keyClick(focused, Qt::Key_Return);
    } else {
      QTest::keyClick(focused, Qt::Key_Tab);
      QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Space);
    }
  }

  DynamicLibrary library;
  DllInitFn DllInit = nullptr;
  ServiceFn Service = nullptr;
  bool shown = false;
  std::vector<Key> answers;
  std::vector<Question> questions;
  QTimer questionTimer;
};
