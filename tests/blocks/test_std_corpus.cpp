// Real SOR files: the Map is read, then each standard block at its offset (the Map's size
// plus the sizes of the blocks before it), and the values are compared with inventory.tsv,
// which lists what another reader found in the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "std_blocks_support.h"

using namespace stdblocks;

namespace {

struct Trace {
  TSorBlockMap map;
  TSorBlockGeneralParameters gen;
  TSorBlockSupplierParameters sup;
  TSorBlockFixedParameters fxd;
  TSorBlockKeyEvents key;
  TSorBlockLinkParameters lnk;
  TSorBlockDataPoints dat;
  std::map<std::string, int32_t> consumed;  // bytes each standard block read
  bool mapRefused = false;
};

// Reads the Map and every standard block at its offset. Blocks of other ids are skipped.
void ReadTrace(const std::string& path, Trace& t) {
  TSorFile stream(path.c_str(), "rb");
  ASSERT_EQ(stream.error, TSorFile::ErrNone) << path;
  t.map.Read(stream, 209);
  if (stream.error) {
    t.mapRefused = true;
    return;
  }
  uint32_t offset = static_cast<uint32_t>(t.map.size);
  for (int32_t i = 0; i < t.map.entries.Count(); ++i) {
    TSorBlockMapBlockInfo* e = t.map.entries.Get(i);
    if (e->blockSize <= 0) continue;
    stream.Seek(offset);
    offset += static_cast<uint32_t>(e->blockSize);
    TSorBlock* block = nullptr;
    if (e->blockId == "GenParams") block = &t.gen;
    else if (e->blockId == "SupParams") block = &t.sup;
    else if (e->blockId == "FxdParams") block = &t.fxd;
    else if (e->blockId == "KeyEvents") block = &t.key;
    else if (e->blockId == "LnkParams") block = &t.lnk;
    else if (e->blockId == "DataPts") block = &t.dat;
    if (!block) continue;
    uint32_t start = stream.Tell();
    EXPECT_NO_THROW(block->Read(stream, e->blockRevision)) << e->blockId.c_str();
    EXPECT_EQ(stream.error, TSorFile::ErrNone) << e->blockId.c_str();
    t.consumed[e->blockId.c_str()] = static_cast<int32_t>(stream.Tell() - start);
  }
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  if (!line.empty() && line.back() == '\t') cells.push_back("");
  return cells;
}

// Texts compared with runs of blanks made one and the ends trimmed, as the inventory lists them.
std::string Squeeze(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == ' ' && (r.empty() || r.back() == ' ')) continue;
    r += c;
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

bool HaveCorpus() { return std::filesystem::is_directory(QV_SOR_CORPUS); }

}  // namespace

TEST(StdCorpus, ValuesMatchInventory) {
  if (!HaveCorpus()) GTEST_SKIP() << "no SOR corpus";
  std::ifstream inventory(std::string(QV_SOR_CORPUS) + "/inventory.tsv", std::ios::binary);
  ASSERT_TRUE(inventory.good());
  std::string line;
  std::getline(inventory, line);
  std::vector<std::string> header = SplitTabs(line);
  std::map<std::string, size_t> column;
  for (size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
  for (const char* name : {"file", "maprev", "supplier", "mainframe", "module", "sw", "wl", "npts"})
    ASSERT_TRUE(column.count(name)) << name;

  int files = 0, revisionOne = 0, revisionTwo = 0;
  while (std::getline(inventory, line)) {
    std::vector<std::string> cells = SplitTabs(line);
    if (cells.size() < header.size()) continue;
    auto cell = [&](const char* name) { return cells[column[name]]; };
    SCOPED_TRACE(cell("file"));
    Trace t;
    ReadTrace(std::string(QV_SOR_CORPUS) + "/" + cell("file"), t);
    if (HasFatalFailure()) return;
    ++files;
    ASSERT_FALSE(t.mapRefused) << "every 2.x Map revision is read, 2.1 included";
    EXPECT_EQ(t.map.revision, std::stoi(cell("maprev")));
    (t.map.revision < 200 ? revisionOne : revisionTwo)++;
    // Actual wavelength in 0.1 nm; the point count is the sum over the pulse-width segments.
    EXPECT_NEAR(t.fxd.AW * 0.1, std::stod(cell("wl")), 1e-6);
    EXPECT_EQ(t.fxd.GetPointCount(), std::stol(cell("npts")));
    EXPECT_EQ(Squeeze(t.sup.SN.c_str()), Squeeze(cell("supplier")));
    EXPECT_EQ(Squeeze(t.sup.MFID.c_str()), Squeeze(cell("mainframe")));
    EXPECT_EQ(Squeeze(t.sup.OMID.c_str()), Squeeze(cell("module")));
    EXPECT_EQ(Squeeze(t.sup.SR.c_str()), Squeeze(cell("sw")));
    // The time base of a real trace is usable: a group index near 1.47, pulse widths and
    // spacing above 0, and the conversions consistent with each other.
    EXPECT_GT(t.fxd.GetGroupIndex(), 1.4);
    EXPECT_LT(t.fxd.GetGroupIndex(), 1.6);
    ASSERT_GT(t.fxd.TPW, 0);
    EXPECT_GT(t.fxd.PWU[0], 0);
    EXPECT_GT(t.fxd.GetPointSpacing(0), 0);
    int32_t last = t.fxd.GetPointCount() - 1;
    EXPECT_NEAR(t.fxd.TimeToPoint(t.fxd.PointToTime(last)), last, 1e-6);
    // Every standard block read exactly the bytes its Map entry gives; one maker's Map
    // sizes include filler after FxdParams and KeyEvents, and there the block reads less.
    bool padded = Squeeze(t.sup.SN.c_str()) == "FIBERCLOUD";
    for (int32_t i = 0; i < t.map.entries.Count(); ++i) {
      TSorBlockMapBlockInfo* e = t.map.entries.Get(i);
      auto it = t.consumed.find(e->blockId.c_str());
      if (it == t.consumed.end()) continue;
      if (padded) {
        EXPECT_LE(it->second, e->blockSize) << e->blockId.c_str();
      } else {
        EXPECT_EQ(it->second, e->blockSize) << e->blockId.c_str();
      }
    }
    // The data points lie where the file says.
    if (t.dat.TNDP > 0) {
      double low = t.dat.GetMinLevel();
      EXPECT_TRUE(std::isfinite(low));
      EXPECT_LE(low, 0);
    }
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(revisionOne, 0);
  EXPECT_GT(revisionTwo, 0);
}

// Pulse widths, spacing and group index of a few files, decoded by hand from their bytes
// (the inventory does not list them). Revision-1 and revision-2 files both.
TEST(StdCorpus, PulseWidthsAndGroupIndex) {
  if (!HaveCorpus()) GTEST_SKIP() << "no SOR corpus";
  struct Row {
    const char* file;
    uint16_t mapRevision;
    int16_t pwu;
    int32_t ds;
    int32_t nppw;
    int32_t gi;
    int16_t nw;
  };
  const Row rows[] = {
      {"sid5432_pyOTDR__M200_Sample_005_S13.sor", 100, 100, 250000, 16000, 146770, 1310},
      {"sid5432_pyOTDR__demo_ab.sor", 100, 1000, 2499999, 11776, 147110, 1310},
      {"JamesHarrison_otdrs__example3-anritsu-accessmastermt9085.sor", 200, 100, 250173, 20001, 146710, 1310},
      {"mjuenema_otdrparser__otdr2.sor", 200, 160, 250006, 16384, 146800, 1310},
      {"Ravskij_otdr-parser__RFG1550NM_1_.sor", 200, 30, 1250000, 1012, 146430, 1550},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    Trace t;
    ReadTrace(std::string(QV_SOR_CORPUS) + "/" + r.file, t);
    ASSERT_FALSE(t.mapRefused);
    EXPECT_EQ(t.map.revision, r.mapRevision);
    ASSERT_EQ(t.fxd.TPW, 1);
    EXPECT_EQ(t.fxd.PWU[0], r.pwu);
    EXPECT_EQ(t.fxd.DS[0], r.ds);
    EXPECT_EQ(t.fxd.NPPW[0], r.nppw);
    EXPECT_EQ(t.fxd.GI, r.gi);
    EXPECT_EQ(t.gen.NW, r.nw);
    EXPECT_EQ(t.fxd.GetPulseWidthAtTime(t.fxd.GetLastTime()), r.pwu);
    EXPECT_EQ(t.dat.TNDP, r.nppw);
  }
}
