#pragma once
// The hand-over between worker threads and the window thread.
//
// A worker hands a piece of work to the window thread with THandOver::Call and waits until it
// has run there. The calls go into one queue guarded by a standard mutex; an eventfd, watched
// on the window thread by a QSocketNotifier, wakes the event loop, and the worker waits on a
// std::promise. A window-thread wait for a worker (THandOver::ServeWait) drains the same
// queue while it waits, so a worker that sits in a hand-over is served and can end: a plain
// QThread::wait would deadlock there.
//
// Everything here is visible to ThreadSanitizer (standard mutex, promise, atomics), which a
// blocking queued Qt connection is not.
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>

// A worker whose end a serving wait can see: run() calls Execute() and then marks the end
// (release), so that whatever the worker wrote before is visible to the waiter after the
// wait (acquire).
class TServedThread : public QThread {
  Q_OBJECT
public:
  explicit TServedThread(QObject* parent = nullptr);
  ~TServedThread() override;

  // The worker's body.
  virtual void Execute() = 0;
  // Whether Execute has returned (acquire).
  bool Ended() const { return FEnded.load(std::memory_order_acquire); }
  // Whether the thread was ever started.
  bool Started() const { return FStarted.load(std::memory_order_acquire); }

protected:
  void run() final;

private:
  std::atomic<bool> FEnded{false};
  std::atomic<bool> FStarted{false};
};

class THandOver {
public:
  // Runs work on the window thread and waits for it. On the window thread itself it runs at
  // once. An exception thrown by work is thrown again in the calling worker.
  static void Call(const std::function<void()>& work);

  // On the window thread: waits until the worker's Execute has returned, serving the queue
  // meanwhile; then waits for the thread to finish. A thread that was never started counts
  // as ended. False when limit passed first (the worker still runs).
  static bool ServeWait(TServedThread* thread,
                        std::chrono::milliseconds limit = std::chrono::milliseconds::max());
  // On the window thread: serves the queue for the given time (a pause that keeps workers
  // going).
  static void ServeFor(std::chrono::milliseconds time);
  // On the window thread: runs every call that is waiting; the number run.
  static int Drain();
  // The calls waiting to be run.
  static int Pending();

  // Makes the queue and its notifier. Called on the window thread before any worker starts
  // (the first Call or ServeWait there does it too).
  static void Prepare();
};
