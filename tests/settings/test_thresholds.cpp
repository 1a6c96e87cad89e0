#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/config/TIni.h"
#include "core/config/TTH.h"
#include "settings_util.h"

using namespace settings_test;

TEST(TTH, Defaults) {
  TTH th;
  EXPECT_EQ(th.THLoss, 0.2);
  EXPECT_EQ(th.THRef, -60);
  EXPECT_EQ(th.THEnd, 6);
  EXPECT_EQ(th.Spare1, -40);
  EXPECT_EQ(th.Event, 0.02);
  EXPECT_EQ(th.dBkm, 0.25);
  EXPECT_EQ(th.Spare2, 0.05);
  EXPECT_EQ(th.polar, 0.1);
  EXPECT_EQ(th.RefSat, -0.2);
  EXPECT_EQ(th.Spare3, 100);
  EXPECT_EQ(th.MinPin, 10);
  EXPECT_EQ(th.MaxWindow, 100);
  EXPECT_EQ(th.NoiseOffset, -1.0);
  EXPECT_EQ(th.FileName, "ThresH.ini");
  EXPECT_EQ(TTH("/x/y.ini").FileName, "/x/y.ini");

  TdTH d;
  EXPECT_EQ(d.THLoss, 0.2);
  EXPECT_EQ(d.THRef, -60);
  EXPECT_EQ(d.dBkm, 0.25);
  EXPECT_EQ(d.FileName, "Monitor.ini");
  EXPECT_EQ(TdTH("m.ini").FileName, "m.ini");
}

// A bare name is a file of the program folder (here the test program's), never of the
// current folder; a path of the caller's own is taken as it stands.
TEST(TTH, BareNamesResolveInTheProgramFolder) {
  EXPECT_EQ(TTH().FileName, "ThresH.ini");
  const std::filesystem::path folder = std::filesystem::canonical("/proc/self/exe").parent_path();

  // A ThresH.ini in the current folder is not the program's.
  TTempDir dir;
  WriteFile(dir.File("ThresH.ini"), "[qv-current-folder-only]\r\nTHLoss=9\r\n");
  // A bare name of this test's own, written into the program folder and read back there.
  const std::string bare = dir.Path().filename().string() + ".ini";
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  TTH th;
  th.ReadWrite("qv-current-folder-only", "r");
  TTH written(bare.c_str());
  written.THLoss = 0.7;
  int result = written.ReadWrite("SM", "w");
  std::filesystem::current_path(saved);

  EXPECT_EQ(th.THLoss, 0.2);
  EXPECT_FALSE(std::filesystem::exists(dir.File(bare)));
  if (::access(folder.c_str(), W_OK) != 0) {
    // A user who may not write the program folder: the write is refused, and nothing is
    // written into the current folder in its place.
    EXPECT_NE(result, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / bare));
    return;
  }
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(std::filesystem::exists(folder / bare));
  TTH back((folder / bare).c_str());
  EXPECT_EQ(back.ReadWrite("SM", "r"), 1);
  EXPECT_EQ(back.THLoss, 0.7);
  std::filesystem::remove(folder / bare);
  EXPECT_EQ(written.FileName, bare.c_str());  // the name stays as given
}

TEST(TTH, WriteThenReadKeepsOtherSections) {
  TTempDir dir;
  std::string path = dir.File("ThresH.ini");
  const std::string others =
      "; thresholds of every unit\r\n"
      "\r\n"
      "[Power]\r\n"
      "oPW_123=0.5\r\n"
      "\r\n"
      "[SM1550]\r\n"
      "THLoss=0.1\r\n"
      "THRef=-55\r\n"
      "extra=kept\r\n";
  WriteFile(path, others);

  TTH th(path.c_str());
  th.THLoss = 0.05;
  th.THRef = -65.5;
  th.THEnd = 3;
  th.Event = 0.01;
  th.dBkm = 0.3;
  th.polar = 0.2;
  th.RefSat = -0.5;
  th.MinPin = 12;
  th.Spare1 = th.Spare2 = 99;  // never written
  ASSERT_EQ(th.ReadWrite("SM1310", "w"), 0);
  ASSERT_EQ(th.ReadWrite("SM1550temp", "w"), 0);
  EXPECT_EQ(ReadFile(path),
            "; thresholds of every unit\r\n"
            "\r\n"
            "[Power]\r\n"
            "oPW_123=0.5\r\n"
            "\r\n"
            "[SM1550]\r\n"
            "THLoss=0.1\r\n"
            "THRef=-55\r\n"
            "extra=kept\r\n"
            "\r\n"
            "[SM1310]\r\n"
            "THLoss=0.05\r\nTHRef=-65.5\r\nTHEnd=3\r\nEvent=0.01\r\ndBkm=0.3\r\npolar=0.2\r\nRefSat=-0.5\r\nMinPin=12\r\n"
            "\r\n"
            "[SM1550temp]\r\n"
            "THLoss=0.05\r\nTHRef=-65.5\r\nTHEnd=3\r\nEvent=0.01\r\ndBkm=0.3\r\npolar=0.2\r\nRefSat=-0.5\r\nMinPin=12\r\n"
            "\r\n");

  TTH back(path.c_str());
  ASSERT_EQ(back.ReadWrite("SM1310", "r"), 1);
  EXPECT_EQ(back.THLoss, 0.05);
  EXPECT_EQ(back.THRef, -65.5);
  EXPECT_EQ(back.THEnd, 3);
  EXPECT_EQ(back.Event, 0.01);
  EXPECT_EQ(back.dBkm, 0.3);
  EXPECT_EQ(back.polar, 0.2);
  EXPECT_EQ(back.RefSat, -0.5);
  EXPECT_EQ(back.MinPin, 12);
  EXPECT_EQ(back.Spare1, -40);

  // A section holding only some keys: the others keep their current values.
  ASSERT_EQ(back.ReadWrite("SM1550", "r"), 1);
  EXPECT_EQ(back.THLoss, 0.1);
  EXPECT_EQ(back.THRef, -55);
  EXPECT_EQ(back.THEnd, 3);
  EXPECT_EQ(back.MinPin, 12);
}

TEST(TTH, ReadModes) {
  TTempDir dir;
  std::string path = dir.File("ThresH.ini");
  TTH th(path.c_str());
  th.THLoss = 0.7;
  EXPECT_EQ(th.ReadWrite("SM", "r"), 0);  // no file: nothing changes
  EXPECT_EQ(th.THLoss, 0.7);
  EXPECT_FALSE(std::filesystem::exists(path));

  WriteFile(path, "[other]\nTHLoss=1\n");
  EXPECT_EQ(th.ReadWrite("SM", "r"), 1);  // no such section: values stay
  EXPECT_EQ(th.THLoss, 0.7);
  EXPECT_EQ(ReadFile(path), "[other]\nTHLoss=1\n");  // reading never writes

  WriteFile(path, "[SM]\nTHLoss=abc\nMinPin=5x\n");
  EXPECT_EQ(th.ReadWrite("SM", "read"), 1);  // the first character decides
  EXPECT_EQ(th.THLoss, 0.7);                 // not a number: the current value
  EXPECT_EQ(th.MinPin, 5);

  for (const char* mode : {"x", "", "R", "W"}) {
    EXPECT_EQ(th.ReadWrite("SM", mode), 1) << mode;
  }
  EXPECT_EQ(th.ReadWrite("SM", nullptr), 1);
  EXPECT_EQ(ReadFile(path), "[SM]\nTHLoss=abc\nMinPin=5x\n");
}

TEST(TTH, WriteCreatesFileAndNeverReplacesAnUnreadableOne) {
  TTempDir dir;
  std::string path = dir.File("ThresH.ini");
  TTH th(path.c_str());
  EXPECT_EQ(th.ReadWrite("SM", "w"), 0);
  EXPECT_EQ(ReadFile(path),
            "[SM]\r\nTHLoss=0.2\r\nTHRef=-60\r\nTHEnd=6\r\nEvent=0.02\r\ndBkm=0.25\r\npolar=0.1\r\nRefSat=-0.2\r\n"
            "MinPin=10\r\n\r\n");

  // Something that exists but cannot be read as a settings file stays as it is.
  std::string folder = dir.File("folder.ini");
  std::filesystem::create_directory(folder);
  TTH blocked(folder.c_str());
  EXPECT_EQ(blocked.ReadWrite("SM", "w"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  std::string big = dir.File("big.ini");
  WriteFile(big, std::string(TIni::kMaxFileSize + 1, '\n'));
  TTH tooBig(big.c_str());
  EXPECT_EQ(tooBig.ReadWrite("SM", "w"), 1);
  EXPECT_EQ(std::filesystem::file_size(big), TIni::kMaxFileSize + 1);

  EXPECT_EQ(TTH(dir.File("no/such/folder.ini").c_str()).ReadWrite("SM", "w"), 1);
}
