// The text dump of one filled set of standard blocks, compared byte for byte with a fixture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "std_blocks_support.h"

using namespace stdblocks;

namespace {

// Binary mode prevents newline translation, which would disturb the byte comparison. A file that
// cannot be opened gives an empty string rather than an error, so the caller has to test for that.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(QV_TEST_DATA) + "/blocks/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(StdDump, FilledBlockSetMatchesGoldenText) {
  UseUtc();
  TSorBlockGeneralParameters gen;
  TSorBlockSupplierParameters sup;
  TSorBlockFixedParameters fxd;
  TSorBlockKeyEvents key;
  TSorBlockLinkParameters lnk;
  TSorBlockDataPoints dat;
  Fill(gen);
  Fill(sup);
  Fill(fxd);
  Fill(key);
  Fill(lnk);
  Fill(dat);
  std::string text;
  // The dumps are joined with no separator, so the order of this list is part of the expected text
  // and the fixture must hold the blocks in the same sequence.
  for (TSorBlock* b : std::initializer_list<TSorBlock*>{&gen, &sup, &fxd, &key, &lnk, &dat}) text += DumpText(*b);
  std::string golden = ReadFixture("std_dump.txt");
  ASSERT_FALSE(golden.empty()) << "fixture missing";
  EXPECT_EQ(text, golden);
}

TEST(StdDump, DataPointsWithoutPointsPrintNoGroups) {
  TSorBlockDataPoints dat;
  Fill(dat);
  // Only the count is zeroed. The two filled groups stay in place, so TSF still prints 2 while no
  // group text follows.
  dat.TNDP = 0;
  EXPECT_EQ(DumpText(dat),
            "//===========================================\n"
            "// DataPoints \n"
            "//===========================================\n"
            "BID  = 'DataPts'\n"
            "TNDP = 0\n"
            "TSF  = 2\n");
}
