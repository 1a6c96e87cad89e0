#pragma once
// The progress window of a connection: shown modally while the connection thread runs, it
// polls the instrument object every 500 ms, turns three pictures while the connection
// runs, and shows the outcome (a picture, the status text, "OK"). It answers 1 once a
// success was seen, whichever button closed it, and 2 otherwise.
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class QFrame;
class TInstrumentHost;
class TOTDR;

class TfrmConnection : public QDialog {
  Q_OBJECT
public:
  TfrmConnection(QWidget* owner, TInstrumentHost* host, TOTDR* device);

  void CheckConnectionState();
  void SetConnected();
  // Timer off, the instrument object forgotten, the answer set as the modal result.
  void FormClose();
  void Localize();

  int Result = 2;
  QLabel* Image1 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Image3 = nullptr;
  QLabel* imgOK = nullptr;
  QLabel* imgError = nullptr;
  QFrame* panStatus = nullptr;
  QLabel* lblStatus = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer* Timer1 = nullptr;

  // The colour at the middle of each picture (tests check a grab against them).
  static constexpr unsigned kTurnColors[3] = {0x2060C0, 0x20A0E0, 0x60C0F0};
  static constexpr unsigned kOkColor = 0x20A020;
  static constexpr unsigned kErrorColor = 0xD02020;

protected:
  void done(int r) override;
  void showEvent(QShowEvent* event) override;

private:
  TInstrumentHost* host_;
  TOTDR* device_;
};

// Shows the connection window for device modally; 1 connected, 2 not.
int RunConnectionWindow(QWidget* owner, TInstrumentHost* host, TOTDR* device);
