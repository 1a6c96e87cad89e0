#pragma once
// The script of a scripted stand-in module: named numbers and texts that a test sets through
// the module's test-only exports (_FakeSet, _FakeSetText) and reads back (_FakeGet,
// _FakeGetText) to see what the module was called with. Each module has its own copy (an
// unnamed namespace in every module), and any thread may use it.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/ModuleExport.h"

namespace {

struct FakeScript {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, long> values;
  std::map<std::string, std::string> texts;

  long Get(const std::string& key, long def) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = values.find(key);
    return it == values.end() ? def : it->second;
  }
  void Set(const std::string& key, long value) {
    {
      std::lock_guard<std::mutex> hold(lock);
      values[key] = value;
    }
    changed.notify_all();
  }
  void Add(const std::string& key, long delta) {
    {
      std::lock_guard<std::mutex> hold(lock);
      values[key] += delta;
    }
    changed.notify_all();
  }
  std::string Text(const std::string& key, const std::string& def) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = texts.find(key);
    return it == texts.end() ? def : it->second;
  }
  void SetText(const std::string& key, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    texts[key] = text;
  }
  // Waits until the value of key is not 0, at most `seconds` (a test that forgets to
  // release never hangs the run). True when it was released.
  bool WaitFor(const std::string& key, int seconds) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(seconds), [&] { return values[key] != 0; });
  }
};

FakeScript& Script() {
  static FakeScript script;
  return script;
}

}  // namespace

QV_EXPORT void _FakeSet(const char* key, long value) { Script().Set(key ? key : "", value); }
QV_EXPORT long _FakeGet(const char* key) { return Script().Get(key ? key : "", 0); }
QV_EXPORT void _FakeSetText(const char* key, const char* text) { Script().SetText(key ? key : "", text ? text : ""); }
// Copies the text (at most size - 1 bytes and a terminator); its length.
QV_EXPORT int _FakeGetText(const char* key, char* buffer, int size) {
  std::string text = Script().Text(key ? key : "", "");
  if (buffer && size > 0) {
    size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return static_cast<int>(text.size());
}
