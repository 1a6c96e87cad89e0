/*
 * Follows a connection that runs elsewhere by polling the device from a timer. While the state is
 * 0 each tick moves to the next turning picture; state 1 or 2 stops the timer and shows the
 * outcome, and a success is also passed to the host. Result carries the answer through the whole
 * window: the polling sets it, and every close by way of done() returns it in place of the code it
 * was given.
 */
#include "instrument/windows/sd_Conn.h"

#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/TInstrumentHost.h"
#include "instrument/windows/WindowTexts.h"
#include "ui/ProgramText.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kPicture = 32;

// The pictures are drawn here: a disc for each of the three turning steps (its mark a
// quarter further round each time), a tick for success and a cross for failure: each a
// disc of its colour on a clear square, with the marks mark(painter) draws on it.
template <class Mark>
QPixmap DiscPicture(unsigned rgb, Mark mark) {
  QPixmap p(kPicture, kPicture);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(QRgb(rgb)));
  g.drawEllipse(2, 2, kPicture - 4, kPicture - 4);
  mark(g);
  return p;
}
QPixmap TurnPicture(int step, unsigned rgb) {
  return DiscPicture(rgb, [step](QPainter& g) {
    g.setBrush(Qt::white);
    // Centres of the marks, each of radius 3, so the middle of the disc keeps its colour. step
    // indexes the array unchecked and must be 0 to 2.
    static const QPoint marks[3] = {{16, 6}, {25, 20}, {7, 20}};
    g.drawEllipse(marks[step], 3, 3);
  });
}
QPixmap OutcomePicture(bool ok, unsigned rgb) {
  return DiscPicture(rgb, [ok](QPainter& g) {
    // DiscPicture leaves the painter without a pen, so the lines need one set here.
    g.setPen(QPen(Qt::white, 3));
    if (ok) {
      g.drawPolyline(QPolygon({QPoint(9, 17), QPoint(14, 22), QPoint(23, 10)}));
    } else {
      g.drawLine(10, 10, 22, 22);
      g.drawLine(22, 10, 10, 22);
    }
  });
}
QLabel* Picture(QWidget* parent, const QPixmap& pixmap) {
  auto* l = new QLabel(parent);
  l->setPixmap(pixmap);
  l->setFixedSize(kPicture, kPicture);
  l->move(12, 12);  // all five share one place
  return l;
}
}  // namespace

TfrmConnection::TfrmConnection(QWidget* owner, TInstrumentHost* host, TOTDR* device)
    : QDialog(owner), host_(host), device_(device) {
  setObjectName("frmConnection");
  // Only a title is asked for, which leaves out the close button of the title bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(320, 110);
  Image1 = Picture(this, TurnPicture(0, kTurnColors[0]));
  Image2 = Picture(this, TurnPicture(1, kTurnColors[1]));
  Image3 = Picture(this, TurnPicture(2, kTurnColors[2]));
  imgOK = Picture(this, OutcomePicture(true, kOkColor));
  imgError = Picture(this, OutcomePicture(false, kErrorColor));
  panStatus = new QFrame(this);
  panStatus->setGeometry(56, 8, 256, 44);
  lblStatus = new QLabel(panStatus);
  lblStatus->setWordWrap(true);
  lblStatus->setGeometry(0, 0, 256, 44);
  btnCancel = new QPushButton(this);
  btnCancel->setGeometry(120, 70, 80, 28);
  // The 2 has no effect, as done() answers with Result: a click after a success gives 1.
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

  Result = 2;
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { CheckConnectionState(); });
  Timer1->start();
  Image1->show();
  // Child widgets that are not hidden explicitly would appear together with the window.
  // CheckConnectionState relies on exactly one turning picture being unhidden.
  for (QLabel* l : {Image2, Image3, imgOK, imgError}) l->hide();
  Localize();
}

void TfrmConnection::showEvent(QShowEvent* event) {
  // Centred on the screen it comes up on, not over its owner (a dialog's default place).
  if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  QDialog::showEvent(event);
}

void TfrmConnection::CheckConnectionState() {
  if (!device_) return;
  Result = 2;
  int state = device_->GetConnectionState();
  if (state == 0) {
    // isHidden() tells the step even before the window itself is on screen, where isVisible()
    // would be false for all three.
    if (!Image1->isHidden()) {
      Image1->hide();
      Image2->show();
    } else if (!Image2->isHidden()) {
      Image2->hide();
      Image3->show();
    } else if (!Image3->isHidden()) {
      Image3->hide();
      Image1->show();
    }
    return;
  }
  // Another value changes nothing and the timer polls on.
  if (state != 1 && state != 2) return;
  if (state == 1) {
    Result = 1;
    SetConnected();
    imgOK->show();
  } else {
    imgError->show();
  }
  QApplication::beep();
  // The thread wrote the status text before it stored the state.
  lblStatus->setText(LanguageToQt(device_->StatusText));
  SetWindowCaption(btnCancel, 1000, "&OK");
  // Without this the next tick would beep and report the outcome again.
  Timer1->stop();
  for (QLabel* l : {Image1, Image2, Image3}) l->hide();
}

void TfrmConnection::SetConnected() {
  if (!host_) return;
  host_->SetConnected(true);
  host_->UpdateDevicePanel();
}

void TfrmConnection::FormClose() {
  Timer1->stop();
  // A later CheckConnectionState call returns at once on the null pointer, so Result stays as it
  // was.
  device_ = nullptr;
  setResult(Result);
}

void TfrmConnection::done(int) {
  FormClose();
  QDialog::done(Result);
}

// Sets the starting texts, so a call after the outcome would put the progress text and "Cancel"
// back.
void TfrmConnection::Localize() {
  SetWindowCaption(this, 2902, "Connect");
  SetWindowCaption(lblStatus, 2904, "Establishing a connection...");
  SetWindowCaption(btnCancel, 1001, "&Cancel");
}

// Closing the window ends the polling only; nothing here tells the device to stop connecting.
int RunConnectionWindow(QWidget* owner, TInstrumentHost* host, TOTDR* device) {
  TfrmConnection window(owner, host, device);
  return window.exec();
}
