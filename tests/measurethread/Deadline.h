#pragma once
// A hard time limit for a thread test: when it passes, the test program says which test
// hung and ends with a failure, so that a deadlock fails instead of hanging the suite.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TDeadline {
public:
  TDeadline(int seconds, std::string what) : name(std::move(what)) {
    watchdog = std::thread([this, seconds] {
      std::unique_lock<std::mutex> hold(lock);
      if (!over.wait_for(hold, std::chrono::seconds(seconds), [this] { return done; })) {
        std::fprintf(stderr, "\n%s: still running after %d s (deadlock?)\n", name.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(3);
      }
    });
  }
  ~TDeadline() {
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    over.notify_all();
    watchdog.join();
  }
  TDeadline(const TDeadline&) = delete;
  TDeadline& operator=(const TDeadline&) = delete;

private:
  std::string name;
  std::mutex lock;
  std::condition_variable over;
  bool done = false;
  std::thread watchdog;
};
