#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/system/TLogFile.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::string kRule(61, '-');

}  // namespace

TEST(TLogFile, EntryFormAndHeaderOncePerObject) {
  TTempDir dir;
  std::string path = dir.File("form.log");
  {
    TLogFile log(path.c_str());
    log.Error('D', "error loading data from file ", "a.sor");
    log.Message('M', "module loaded:", "/x/automat.so");
  }
  {
    TLogFile log(path.c_str());
    log.Warning('R', "w", "arg");
  }
  std::string text = ReadAll(path);
  std::istringstream lines(text);
  std::vector<std::string> l;
  for (std::string s; std::getline(lines, s);) l.push_back(s);
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[0], kRule);
  EXPECT_EQ(l[1].size(), 24u);  // ctime form: "Thu Dec 17 00:52:35 2026"
  EXPECT_EQ(l[2], kRule);
  EXPECT_EQ(l[3], "D E\t error loading data from file  a.sor");
  EXPECT_EQ(l[4], "M M\t module loaded: /x/automat.so");
  EXPECT_EQ(l[5], kRule);  // the second object writes its own header before its first entry
  EXPECT_EQ(l[7], kRule);
  EXPECT_EQ(l[8], "R W\t w arg");
}

TEST(TLogFile, LevelMask) {
  struct Case { int mask; const char* expect; };
  const Case cases[] = {{0, ""}, {1, "E"}, {2, "W"}, {4, "M"}, {5, "EM"}, {7, "EMW"}, {8, ""}};
  TTempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.File("mask-" + std::to_string(c.mask) + ".log");
    {
      TLogFile log(path.c_str());
      log.SetLevel(c.mask);
      log.Error('M', "e", "");
      log.Message('M', "m", "");
      log.Warning('M', "w", "");
    }
    std::string text = ReadAll(path);
    std::string got;
    for (size_t at = text.find("M "); at != std::string::npos; at = text.find("\nM ", at + 1)) {
      size_t letter = text[at] == '\n' ? at + 3 : at + 2;
      got += text[letter];
    }
    EXPECT_EQ(got, c.expect) << "mask " << c.mask;
    if (!*c.expect) {
      EXPECT_TRUE(text.empty()) << "no header without an entry, mask " << c.mask;
    }
  }
}

TEST(TLogFile, UnopenedFileIsSilent) {
  TLogFile log("/nonexistent-dir/q.log");
  EXPECT_EQ(log.opened, 0);
  log.Error('D', "x", "y");  // nothing happens, nothing crashes
}

TEST(TLogFile, TwoThreadsWriteWholeLines) {
  TTempDir dir;
  std::string path = dir.File("threads.log");
  const int perThread = 2000;
  {
    TLogFile log(path.c_str());
    auto writer = [&log](char cat) {
      for (int i = 0; i < perThread; ++i) log.Message(cat, "entry", "0123456789");
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
  }
  std::istringstream lines(ReadAll(path));
  int headers = 0, good = 0;
  for (std::string s; std::getline(lines, s);) {
    if (s == kRule) ++headers;
    else if (s == "A M\t entry 0123456789" || s == "B M\t entry 0123456789") ++good;
  }
  EXPECT_EQ(headers, 2);  // exactly one header block
  EXPECT_EQ(good, 2 * perThread);
}
