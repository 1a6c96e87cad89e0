// A module's requests to the program in a process without the program (a tool): no box is
// shown (the caller keeps its log line) and the beep is the terminal's bell on the standard
// error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/HostMessage.h"

namespace {

// What the standard error receives for the length of a scope.
class CapturedStderr {
public:
  CapturedStderr() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~CapturedStderr() {
    Restore();
    std::fclose(file_);
  }
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

TEST(HostRequests, WithoutTheProgramTheBeepIsTheTerminalsBell) {
  CapturedStderr err;
  EXPECT_FALSE(HostBeep());
  EXPECT_FALSE(HostBeep());
  EXPECT_EQ(err.Text(), "\a\a");
}

TEST(HostRequests, WithoutTheProgramNoBoxIsShown) {
  CapturedStderr err;
  EXPECT_FALSE(HostMessage("text", "caption", hmError));
  EXPECT_EQ(err.Text(), "");
}

}  // namespace
