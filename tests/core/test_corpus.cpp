/*
 * Runs the trace reader and writer over a folder of sample files, and skips when the folder yields
 * none. The first test loads a file, checks a few values against a tab-separated inventory, writes
 * the trace to memory, and reads that image back to compare blocks, foreign blocks and sampled
 * levels. The second uses the map to work out where the foreign blocks lay in the file and
 * compares them with the raw bytes. Both finish with a minimum count, so a run that compared next
 * to nothing fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "tests/support/SorCorpus.h"

namespace fs = std::filesystem;

namespace {

// Comparing written bodies covers whatever a block stores without naming its fields. The layout
// can depend on the block's revision, so both sides need the same one.
std::vector<uint8_t> BlockBytes(TSorBlock* b) {
  TSorFile m(nullptr, "m");
  b->WriteBody(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

std::vector<uint8_t> Image(TSorData& t) {
  TSorFile m(nullptr, "m");
  t.Write(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

// inventory.tsv: one row per file, columns named in its first line.
std::map<std::string, std::map<std::string, std::string>> Inventory(const fs::path& dir) {
  std::map<std::string, std::map<std::string, std::string>> rows;
  std::ifstream in(dir / "inventory.tsv");
  std::string line;
  std::vector<std::string> names;
  auto split = [](const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string f; std::getline(ss, f, '\t');) out.push_back(f);
    return out;
  };
  if (std::getline(in, line)) names = split(line);
  while (std::getline(in, line)) {
    auto f = split(line);
    if (f.empty()) continue;
    // Fields are paired with column names by position, up to the shorter of the two, and the row
    // is keyed by its first field. If a key repeats, later values replace earlier ones.
    for (size_t i = 0; i < names.size() && i < f.size(); ++i) rows[f[0]][names[i]] = f[i];
  }
  return rows;
}

}  // namespace

TEST(SorCorpus, EveryFileLoadsMatchesInventoryAndRoundTrips) {
  std::vector<fs::path> files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  auto inventory = Inventory(QV_SOR_CORPUS);
  int checkedValues = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    TSorData trace;
    uint8_t error = 0;
    {
      TSorFile in(path.c_str(), "rb");
      ASSERT_NO_THROW(trace.Read(in));
      error = in.error;
    }
    EXPECT_EQ(error, 0);

    // A file the inventory doesn't list gets an empty row here; its value checks are skipped but
    // the round trip still runs.
    const auto& row = inventory[path.filename().string()];
    if (!row.empty()) {
      if (!row.at("maprev").empty()) {
        EXPECT_EQ(trace.revision, std::stoi(row.at("maprev")));
      }
      if (!row.at("wl").empty()) {
        // AW holds tenths: 13104 means 1310.4. The tolerance admits a difference of half a tenth,
        // while an inventory value of 1310 would fail.
        EXPECT_NEAR(trace.FxdParams->AW / 10.0, std::stod(row.at("wl")), 0.051);
      }
      if (!row.at("npts").empty()) {
        // Some instruments store more data points than their pulse segments count; the
        // inventory counts the segments' points, which stay as read.
        int64_t segmentPoints = 0;
        for (int32_t n : trace.FxdParams->NPPW) segmentPoints += n;
        EXPECT_EQ(segmentPoints, std::stoi(row.at("npts")));
        ++checkedValues;
      }
    }

    // Written back and read again: every block, foreign blocks and points are equal.
    std::vector<uint8_t> image = Image(trace);
    // Guards the subtractions below, which would wrap around on an image shorter than the two
    // checksum bytes.
    ASSERT_GE(image.size(), 2u);
    TCRC crc;
    uint16_t expect = 0xFFFF;
    crc.Update(expect, image.data(), static_cast<uint32_t>(image.size() - 2));
    EXPECT_EQ(image[image.size() - 2] | (image[image.size() - 1] << 8), expect);

    TSorData back;
    TSorFile m(nullptr, "m");
    m.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_NO_THROW(back.Read(m));
    EXPECT_EQ(m.error, 0);
    EXPECT_EQ(back.revision, trace.revision);
    TSorBlock* a[] = {trace.GenParams, trace.SupParams, trace.FxdParams, trace.KeyEvents,
                      trace.LnkParams, trace.DataPts, trace.XKMParams, trace.XKMEvents};
    TSorBlock* b[] = {back.GenParams, back.SupParams, back.FxdParams, back.KeyEvents,
                      back.LnkParams, back.DataPts, back.XKMParams, back.XKMEvents};
    for (size_t i = 0; i < std::size(a); ++i) {
      b[i]->revision = a[i]->revision;  // a block left out of the image keeps its default revision
      EXPECT_EQ(BlockBytes(a[i]), BlockBytes(b[i])) << GetBlockName(a[i]->GetType());
    }
    // This must stop the test on a mismatch, as the loop indexes both lists by one count.
    ASSERT_EQ(back.ForeignCount(), trace.ForeignCount());
    for (int32_t i = 0; i < trace.ForeignCount(); ++i) {
      EXPECT_EQ(back.Foreign(i)->mapId, trace.Foreign(i)->mapId);
      EXPECT_EQ(back.Foreign(i)->revision, trace.Foreign(i)->revision);
      EXPECT_EQ(BlockBytes(back.Foreign(i)), BlockBytes(trace.Foreign(i)));
    }
    ASSERT_EQ(back.DataPts->TNDP, trace.DataPts->TNDP);
    // Every 97th point is sampled: with 1000 points, the indices run 0, 97 and so on to 970.
    for (int32_t i = 0; i < trace.DataPts->TNDP; i += 97) EXPECT_EQ(back.GetLevel(i), trace.GetLevel(i));
    EXPECT_EQ(Image(back), image);  // a second round trip changes nothing
  }
  EXPECT_GT(checkedValues, 30);
}

TEST(SorCorpus, ForeignBlocksKeepTheirBytesFromTheFile) {
  std::vector<fs::path> files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  int seen = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    TSorData trace;
    TSorFile in(path.c_str(), "rb");
    trace.Read(in);
    // Walk the Map as it stood in the file and compare each foreign block with its span.
    uint32_t offset = static_cast<uint32_t>(trace.Map->size);
    int32_t next = 0;
    for (int32_t i = 0; i < trace.Map->entries.Count(); ++i) {
      TSorBlockMapBlockInfo* e = trace.Map->entries.Get(i);
      if (e->blockSize <= 0) continue;
      uint32_t at = offset;
      offset += static_cast<uint32_t>(e->blockSize);
      // Foreign blocks are expected in map order, so one cursor is enough. If one fails to match,
      // the cursor stays on it and the count check after the loop fails.
      if (next < trace.ForeignCount() && trace.Foreign(next)->mapId == e->blockId) {
        TSorBlockSpecial* s = trace.Foreign(next++);
        // The span must lie within the file before std::equal reads from it.
        ASSERT_LE(at + static_cast<uint32_t>(s->size), raw.size());
        EXPECT_TRUE(std::equal(s->bytes, s->bytes + s->size, raw.begin() + at)) << e->blockId.c_str();
        ++seen;
      }
    }
    EXPECT_EQ(next, trace.ForeignCount());
  }
  EXPECT_GT(seen, 20);
}
