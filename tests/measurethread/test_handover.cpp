// The hand-over kit: calls from workers run on the window thread while the worker waits,
// whether the event loop or a serving wait runs them; a serving wait lets a worker that is
// inside a hand-over end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "Deadline.h"
#include "ui/THandOver.h"

namespace {

class TLambdaThread : public TServedThread {
public:
  explicit TLambdaThread(std::function<void()> body) : body(std::move(body)) {}
  ~TLambdaThread() override { THandOver::ServeWait(this); }
  void Execute() override { body(); }
  std::function<void()> body;
};

QThread* WindowThread() { return QCoreApplication::instance()->thread(); }

}  // namespace

TEST(HandOver, CallsRunOnTheWindowThreadInOrderWhileTheWaitServes) {
  TDeadline limit(30, "HandOver.CallsRunOnTheWindowThreadInOrderWhileTheWaitServes");
  std::vector<int> seen;  // window thread only
  std::atomic<int> offThread{0};
  TLambdaThread worker([&] {
    for (int i = 0; i < 200; ++i)
      THandOver::Call([&, i] {
        if (QThread::currentThread() != WindowThread()) ++offThread;
        seen.push_back(i);
      });
  });
  worker.start();
  ASSERT_TRUE(THandOver::ServeWait(&worker, std::chrono::seconds(20)));
  EXPECT_TRUE(worker.Ended());
  EXPECT_TRUE(worker.isFinished());
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(offThread, 0);
}

TEST(HandOver, TheEventLoopServesCallsThroughTheNotifier) {
  TDeadline limit(30, "HandOver.TheEventLoopServesCallsThroughTheNotifier");
  std::atomic<int> result{0};
  int calls = 0;
  TLambdaThread worker([&] {
    int value = 0;
    THandOver::Call([&] {
      ++calls;
      value = 42;
    });
    result = value;  // written on the window thread, read here after the hand-over
  });
  QEventLoop loop;
  // The loop ends when the worker's body has returned, seen through Ended's acquire on this
  // thread: the sanitizer cannot see Qt's own locks, so a signal of the finishing thread
  // would leave the test's reads unordered after the worker's writes.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (worker.Ended()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  worker.start();
  loop.exec();  // only the notifier can serve the call here
  EXPECT_TRUE(worker.Ended());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result, 42);
}

TEST(HandOver, AnExceptionOfTheWorkReachesTheWorker) {
  TDeadline limit(30, "HandOver.AnExceptionOfTheWorkReachesTheWorker");
  std::atomic<bool> caught{false};
  TLambdaThread worker([&] {
    try {
      THandOver::Call([] { throw std::runtime_error("window side failed"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "window side failed";
    }
  });
  worker.start();
  ASSERT_TRUE(THandOver::ServeWait(&worker, std::chrono::seconds(20)));
  EXPECT_TRUE(caught);
}

TEST(HandOver, OnTheWindowThreadACallRunsAtOnce) {
  int calls = 0;
  THandOver::Call([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(THandOver::Pending(), 0);
}

TEST(HandOver, AWaitWithALimitGivesUpWhileTheWorkerRuns) {
  TDeadline limit(30, "HandOver.AWaitWithALimitGivesUpWhileTheWorkerRuns");
  std::atomic<bool> release{false};
  TLambdaThread worker([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  worker.start();
  EXPECT_FALSE(THandOver::ServeWait(&worker, std::chrono::milliseconds(50)));
  EXPECT_FALSE(worker.Ended());
  release = true;
  EXPECT_TRUE(THandOver::ServeWait(&worker, std::chrono::seconds(20)));
}

TEST(HandOver, AThreadThatNeverRanCountsAsEnded) {
  TLambdaThread worker([] {});
  EXPECT_TRUE(THandOver::ServeWait(&worker, std::chrono::milliseconds(0)));
  EXPECT_TRUE(THandOver::ServeWait(nullptr));
}

// A call on the window thread that itself waits for a second worker: the second worker's
// calls are served by that inner wait, and both workers end (the shape of a measurement
// series, whose end of pass starts the next run).
TEST(HandOver, AWaitInsideACallServesTheOtherWorker) {
  TDeadline limit(30, "HandOver.AWaitInsideACallServesTheOtherWorker");
  int innerCalls = 0;
  TLambdaThread inner([&] {
    for (int i = 0; i < 10; ++i) THandOver::Call([&] { ++innerCalls; });
  });
  bool innerEnded = false;
  TLambdaThread outer([&] {
    THandOver::Call([&] {
      inner.start();
      innerEnded = THandOver::ServeWait(&inner, std::chrono::seconds(20));
    });
  });
  outer.start();
  ASSERT_TRUE(THandOver::ServeWait(&outer, std::chrono::seconds(20)));
  EXPECT_TRUE(innerEnded);
  EXPECT_EQ(innerCalls, 10);
}

// A worker that hands over while the window thread only pauses: the pause serves it.
TEST(HandOver, APauseServesWaitingCalls) {
  TDeadline limit(30, "HandOver.APauseServesWaitingCalls");
  std::atomic<int> done{0};
  TLambdaThread worker([&] {
    THandOver::Call([] {});
    done = 1;
  });
  worker.start();
  for (int i = 0; i < 2000 && !done; ++i) THandOver::ServeFor(std::chrono::milliseconds(5));
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(THandOver::ServeWait(&worker, std::chrono::seconds(20)));
}
