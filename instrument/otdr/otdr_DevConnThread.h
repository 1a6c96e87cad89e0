#pragma once
// The connection thread: identifies the instrument on the port that quorvex.ini names,
// loads the instrument's modules and initialises it, while the connection window polls the
// instrument object. A request to stop (QThread::requestInterruption) is honoured between
// module calls: the call in progress (a port open, a read with its time-out) finishes
// first, and a stopped sequence leaves state and texts as they were.
#include <QThread>

#include <atomic>

class TOTDR;

class TDeviceConnectionThread final : public QThread {
public:
  explicit TDeviceConnectionThread(TOTDR* device) : FDevice(device) {}

  // The connection sequence; ends by storing the connection state unless stopped.
  void Execute();
  // Whether Execute has returned (acquire: what the sequence wrote is visible after it).
  bool Ended() const { return FEnded.load(std::memory_order_acquire); }

protected:
  void run() override {
    Execute();
    FEnded.store(true, std::memory_order_release);
  }

private:
  bool Terminated() const { return isInterruptionRequested(); }

  TOTDR* FDevice;
  std::atomic<bool> FEnded{false};
};
