#include "ui/THandOver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <mutex>

namespace {

struct TEntry {
  std::function<void()> work;
  std::promise<void>* done;
};

// The one queue of the process. The eventfd counts wake-ups; the notifier lives on the
// window thread and is made there.
struct TQueue {
  std::mutex lock;
  std::deque<TEntry> entries;
  int fd = -1;
  std::atomic<bool> notifierReady{false};
  std::atomic<bool> notifierAsked{false};
  QSocketNotifier* notifier = nullptr;  // window thread only

  TQueue() { fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

  void Wake() const {
    const std::uint64_t one = 1;
    ssize_t n;
    do n = ::write(fd, &one, sizeof one);
    while (n < 0 && errno == EINTR);
  }
  void Clear() const {
    std::uint64_t count = 0;
    ssize_t n;
    do n = ::read(fd, &count, sizeof count);
    while (n < 0 && errno == EINTR);
  }
  // Waits at most ms for a wake-up (or a finished worker's signal).
  void WaitWake(int ms) const {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, ms);
  }
};

TQueue& Queue() {
  static TQueue queue;
  return queue;
}

bool OnWindowThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

TServedThread::TServedThread(QObject* parent) : QThread(parent) { THandOver::Prepare(); }

TServedThread::~TServedThread() = default;

void TServedThread::run() {
  FStarted.store(true, std::memory_order_release);
  try {
    Execute();
  } catch (...) {
    // A worker's body has nowhere to report to; it ends as if it had returned.
  }
  FEnded.store(true, std::memory_order_release);
  Queue().Wake();  // a serving wait sees the end at once
}

void THandOver::Prepare() {
  TQueue& q = Queue();
  if (q.notifierReady.load(std::memory_order_acquire)) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (!OnWindowThread()) {
    // Made on the window thread when its event loop gets to it; the eventfd keeps the
    // wake-ups until then.
    if (!q.notifierAsked.exchange(true)) QMetaObject::invokeMethod(app, [] { Prepare(); }, Qt::QueuedConnection);
    return;
  }
  q.notifier = new QSocketNotifier(q.fd, QSocketNotifier::Read, app);
  QObject::connect(q.notifier, &QSocketNotifier::activated, app, [] { Drain(); });
  q.notifierReady.store(true, std::memory_order_release);
}

void THandOver::Call(const std::function<void()>& work) {
  if (OnWindowThread()) {
    work();
    return;
  }
  Prepare();
  TQueue& q = Queue();
  std::promise<void> done;
  std::future<void> result = done.get_future();
  {
    std::lock_guard<std::mutex> hold(q.lock);
    q.entries.push_back(TEntry{work, &done});
  }
  q.Wake();
  result.get();  // rethrows what the work threw
}

int THandOver::Drain() {
  TQueue& q = Queue();
  q.Clear();
  int count = 0;
  for (;;) {
    TEntry entry;
    {
      std::lock_guard<std::mutex> hold(q.lock);
      if (q.entries.empty()) break;
      entry = std::move(q.entries.front());
      q.entries.pop_front();
    }
    // One entry at a time: work that waits for another worker drains the rest itself.
    try {
      entry.work();
      entry.done->set_value();
    } catch (...) {
      entry.done->set_exception(std::current_exception());
    }
    ++count;
  }
  return count;
}

int THandOver::Pending() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> hold(q.lock);
  return static_cast<int>(q.entries.size());
}

bool THandOver::ServeWait(TServedThread* thread, std::chrono::milliseconds limit) {
  Prepare();
  if (!thread) return true;
  if (!thread->isRunning() && !thread->Ended()) return true;  // never started, or long gone
  using clock = std::chrono::steady_clock;
  const bool endless = limit == std::chrono::milliseconds::max();
  const clock::time_point until = endless ? clock::time_point::max() : clock::now() + limit;
  TQueue& q = Queue();
  while (!thread->Ended()) {
    Drain();
    if (thread->Ended()) break;
    int ms = 20;
    if (!endless) {
      const clock::duration left = until - clock::now();
      if (left <= clock::duration::zero()) return false;
      ms = static_cast<int>(std::min<long long>(20, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    q.WaitWake(ms);
  }
  thread->wait();  // what is left after Execute needs nothing of this thread
  return true;
}

void THandOver::ServeFor(std::chrono::milliseconds time) {
  using clock = std::chrono::steady_clock;
  const clock::time_point until = clock::now() + time;
  for (;;) {
    Drain();
    const clock::duration left = until - clock::now();
    if (left <= clock::duration::zero()) return;
    // Rounded up: a pause shorter than a millisecond still waits for it.
    Queue().WaitWake(static_cast<int>(std::min<long long>(20, std::chrono::ceil<std::chrono::milliseconds>(left).count())));
  }
}
