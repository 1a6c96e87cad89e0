// A module's requests to the program in a process without the program (a tool): no box is
// shown (the caller keeps its log line) and the beep is the terminal's bell on the standard
// error when that is a terminal; into a file or a pipe it writes nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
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

// The standard error on another descriptor for the length of a scope.
class RedirectedStderr {
public:
  explicit RedirectedStderr(int fd) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
  }
  ~RedirectedStderr() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

private:
  int saved_ = -1;
};

// What a pseudo-terminal's master side receives within a short wait.
std::string ReadTerminal(int master) {
  std::string text;
  pollfd p{master, POLLIN, 0};
  char buffer[64];
  while (::poll(&p, 1, 200) > 0) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

TEST(HostRequests, WithoutTheProgramTheBeepIsTheTerminalsBell) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    RedirectedStderr err(terminal);
    EXPECT_FALSE(HostBeep());
    EXPECT_FALSE(HostBeep());
  }
  EXPECT_EQ(ReadTerminal(master), "\a\a");
  ::close(terminal);
  ::close(master);
}

// A tool whose standard error goes to a file or a pipe (a log read line by line) gets no
// stray byte from the beep.
TEST(HostRequests, WithoutTheProgramTheBeepWritesNothingIntoAFileOrAPipe) {
  {
    CapturedStderr err;
    EXPECT_FALSE(HostBeep());
    EXPECT_EQ(err.Text(), "");
  }
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  {
    RedirectedStderr err(pipeEnds[1]);
    EXPECT_FALSE(HostBeep());
    std::fputs("line\n", stderr);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  EXPECT_EQ(text, "line\n");
}

TEST(HostRequests, WithoutTheProgramNoBoxIsShown) {
  CapturedStderr err;
  EXPECT_FALSE(HostMessage("text", "caption", hmError));
  EXPECT_EQ(err.Text(), "");
}

}  // namespace
