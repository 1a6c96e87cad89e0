// quorvex._sv: the parameter clipboard between runs. Written as one section in a fixed key
// order; read back whatever the file holds, with the defaults for what is missing or broken.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "tests/tracecard/TracecardFixtures.h"
#include "tools/tracecard/TTracecardClipboard.h"

using namespace tracecard_test;

namespace {

// Saving and loading the parameter clipboard is checked with real files in a temporary folder.
// SetFields fills the saved fields, the text Save writes is compared byte for byte, and a second,
// new clipboard loads it so that no value can come from memory. A table then feeds Load broken or
// foreign content: a file that can be read answers true even when it holds nothing useful, while a
// missing file or a folder answers false.
void SetFields(TTracecardClipboard& c) {
  TSorBlockGeneralParameters& g = *c.Trace.GenParams;
  g.CID = "Cable 7";
  g.FID = "F=12";  // '=' inside a value is kept
  g.FT = 655;
  g.OL = "North";
  g.TL = "South";
  g.CCD = "CC";
  g.CDF = "OT";
  g.OP = "Op";
  g.CMT = "two\nlines";  // a line break cannot start a key of its own
  c.FileName = "span 7.sor";
}

TEST(TracecardClipboard, SavesOneSectionInKeyOrder) {
  TTempDir dir;
  const std::string path = dir.File("quorvex._sv");
  // Whatever the file held before goes.
  WriteBytes(path, {'[', 'o', 't', 'h', 'e', 'r', ']', '\n', 'k', '=', '1', '\n'});
  // The default values are not written over by hand here beyond SetFields; FT is 655 because the
  // default 652 would pass the reload even if the key were lost.
  TTracecardClipboard c;
  SetFields(c);
  EXPECT_EQ(c.Save(path.c_str()), 0);
  // The settings files' own form: CR LF line ends, a blank line after each section.
  EXPECT_EQ(ReadText(path),
            "[tracecard.save]\r\n"
            "CID=Cable 7\r\n"
            "FID=F=12\r\n"
            "FT=655\r\n"
            "OL=North\r\n"
            "TL=South\r\n"
            "CCD=CC\r\n"
            "CDF=OT\r\n"
            "OP=Op\r\n"
            "CMT=two lines\r\n"
            "FileName=span 7.sor\r\n"
            "\r\n");

  TTracecardClipboard back;
  EXPECT_TRUE(back.Load(path.c_str()));
  TSorBlockGeneralParameters& g = *back.Trace.GenParams;
  EXPECT_STREQ(g.CID.c_str(), "Cable 7");
  // The key ends at the first '=', so the line FID=F=12 gives back F=12.
  EXPECT_STREQ(g.FID.c_str(), "F=12");
  EXPECT_EQ(g.FT, 655);
  EXPECT_STREQ(g.OL.c_str(), "North");
  EXPECT_STREQ(g.TL.c_str(), "South");
  EXPECT_STREQ(g.CCD.c_str(), "CC");
  EXPECT_STREQ(g.CDF.c_str(), "OT");
  EXPECT_STREQ(g.OP.c_str(), "Op");
  // The line break was saved as a blank, so the comment does not come back as it was set: the
  // round trip is not exact for such text.
  EXPECT_STREQ(g.CMT.c_str(), "two lines");
  EXPECT_STREQ(back.FileName.c_str(), "span 7.sor");
}

TEST(TracecardClipboard, AFileThatCannotBeWrittenIsAnAnswerNotACrash) {
  TTempDir dir;
  TTracecardClipboard c;
  // Save must report the failure through its result and must not create the missing folders on the
  // way.
  EXPECT_NE(c.Save(dir.File("no/such/folder/quorvex._sv").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

// What a broken or foreign file gives: the fields read (or their defaults), never a crash.
struct LoadCase {
  const char* what;
  std::string content;  // written as the file; "<none>" for no file, "<dir>" for a folder
  bool read;
  const char* cid;
  int ft;
  const char* cdf;
  const char* fileName;
};

class ClipboardLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ClipboardLoad, Fields) {
  const LoadCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.File("quorvex._sv");
  if (c.content == "<dir>") std::filesystem::create_directory(path);
  else if (c.content != "<none>") WriteBytes(path, std::vector<uint8_t>(c.content.begin(), c.content.end()));
  TTracecardClipboard clipboard;
  clipboard.Trace.GenParams->CID = "left over";  // every field is set by a load
  // The fields are compared after a false answer as well: with no file the CID set above must
  // still give way to the default.
  EXPECT_EQ(clipboard.Load(path.c_str()), c.read);
  const TSorBlockGeneralParameters& g = *clipboard.Trace.GenParams;
  EXPECT_STREQ(g.CID.c_str(), c.cid);
  EXPECT_EQ(g.FT, c.ft);
  EXPECT_STREQ(g.CDF.c_str(), c.cdf);
  EXPECT_STREQ(clipboard.FileName.c_str(), c.fileName);
  EXPECT_STREQ(g.OP.c_str(), "");
}

// A std::string, so that the rows below can append their keys to it with +.
const std::string kSection = "[tracecard.save]\n";

// An FT outside the 16-bit range falls back to 652 and is not cut down: 99999 would otherwise wrap
// to -31073. The digits before a tail count, so 651x gives 651. The binary row passes its length,
// 14, because its first byte is zero and would end a plain literal at once.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipboardLoad,
    ::testing::Values(
        LoadCase{"no file", "<none>", false, "", 652, "BC", ""},
        LoadCase{"a folder", "<dir>", false, "", 652, "BC", ""},
        LoadCase{"empty file", "", true, "", 652, "BC", ""},
        LoadCase{"other section only", "[tracecard]\nCID=x\n", true, "", 652, "BC", ""},
        LoadCase{"keys before any section", "CID=x\nFT=651\n", true, "", 652, "BC", ""},
        LoadCase{"section name with another case", "[Tracecard.Save]\nCID=x\n", true, "", 652, "BC", ""},
        LoadCase{"key names with another case", kSection + "cid=x\nft=651\n", true, "", 652, "BC", ""},
        LoadCase{"empty values take the defaults", kSection + "CID=\nFT=\nCDF=\n", true, "", 652, "BC", ""},
        LoadCase{"bare keys", kSection + "CID\nFT\nCDF\nFileName\n", true, "", 652, "BC", ""},
        LoadCase{"FT not a number", kSection + "FT=abc\n", true, "", 652, "BC", ""},
        LoadCase{"FT with a tail", kSection + "FT=651x\n", true, "", 651, "BC", ""},
        LoadCase{"FT beyond 16 bits", kSection + "FT=99999\n", true, "", 652, "BC", ""},
        LoadCase{"FT below 16 bits", kSection + "FT=-40000\n", true, "", 652, "BC", ""},
        LoadCase{"FT beyond 32 bits", kSection + "FT=99999999999\n", true, "", 652, "BC", ""},
        LoadCase{"FT negative in range", kSection + "FT=-5\n", true, "", -5, "BC", ""},
        LoadCase{"CR LF line ends", "[tracecard.save]\r\nCID=a\r\nFT=653\r\nCDF=RC\r\n", true, "a", 653, "RC", ""},
        LoadCase{"the later of two keys", kSection + "CID=a\nCID=b\n", true, "b", 652, "BC", ""},
        LoadCase{"a value with '=' and blanks", kSection + "CID= a = b \n", true, " a = b ", 652, "BC", ""},
        LoadCase{"no line end at the end", kSection + "FileName=x.sor", true, "", 652, "BC", "x.sor"},
        LoadCase{"a truncated section header", "[tracecard.sa", true, "", 652, "BC", ""},
        LoadCase{"binary bytes", std::string("\0\xff[\x01]\n=\n\0CID=\x80", 14), true, "", 652, "BC", ""},
        LoadCase{"a comment key", kSection + ";CID=x\n#FT=651\n", true, "", 652, "BC", ""}),
    [](const auto& info) {
      // Blanks, '=' and quotes are not allowed in a test name; the cast keeps std::isalnum defined
      // for negative char values.
      std::string name;
      for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The long value is read whole.
TEST(TracecardClipboard, ALongValueIsReadWhole) {
  TTempDir dir;
  const std::string path = dir.File("quorvex._sv");
  const std::string text = kSection + "CID=" + std::string(100000, 'x') + "\n";
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  TTracecardClipboard c;
  EXPECT_TRUE(c.Load(path.c_str()));
  // 100000 characters show that neither a line buffer nor a length limit shortens the value.
  EXPECT_EQ(c.Trace.GenParams->CID.Length(), 100000);
}

}  // namespace
