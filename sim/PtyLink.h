#pragma once
// A simulated device behind a pseudo-terminal: the program under test opens the terminal
// side as its serial port; every byte it writes goes to the device, and the device's
// answers come back with their delays in real time. A thread of its own serves the line;
// the device is only touched under the link's lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimDevice.h"

class TPtyLink {
public:
  explicit TPtyLink(TSimDevice& device) : device(device) {}
  ~TPtyLink();
  TPtyLink(const TPtyLink&) = delete;
  TPtyLink& operator=(const TPtyLink&) = delete;

  // False when the system has no pseudo-terminals.
  bool Open();
  void Close();
  const std::string& SlavePath() const { return slavePath; }
  // Runs f on the device under the lock (a test changing the device while it serves).
  template <class F>
  void With(F f) {
    std::lock_guard<std::mutex> guard(lock);
    f(device);
  }

private:
  using Clock = std::chrono::steady_clock;
  void Serve();

  TSimDevice& device;
  int master = -1;
  std::string slavePath;
  std::thread worker;
  std::atomic<bool> running{false};
  std::mutex lock;
  std::multimap<Clock::time_point, std::vector<std::uint8_t>> pending;
};
