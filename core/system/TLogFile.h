#pragma once
// The program log. One object per process, owned by the main window and lent to every
// module through _DllInit; its virtual operations keep their order across that boundary.
#include <cstdio>
#include <mutex>

class TLogFile final {
public:
  explicit TLogFile(const char* path);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  virtual void SetLevel(int mask);
  virtual void Error(char category, const char* text, const char* argument);
  virtual void Message(char category, const char* text, const char* argument);
  virtual void Warning(char category, const char* text, const char* argument);

  void WriteEntry(char category, char severity, const char* text, const char* argument);

  int opened = 0;
  int errorsOn = 1;
  int messagesOn = 1;
  int warningsOn = 1;
  FILE* file = nullptr;
  int headerWritten = 0;

private:
  // Threads of the program and of the modules share the one object: each entry
  // (and the run's header before the first) is written under this lock.
  std::mutex lock;
};

// The log this binary writes to: set by the program at start and by each module's
// _DllInit. Null means nothing is logged.
extern TLogFile* g_Log;
