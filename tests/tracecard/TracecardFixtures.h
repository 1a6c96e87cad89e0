#pragma once
// Shared helpers of the information dialog's tests: a trace with a known value in every field
// the dialog shows, file bytes, the blocks of a SOR image by name, and a file-size limit that
// makes writes fail even for root.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"

namespace tracecard_test {

// Every field the dialog shows, with values whose texts are easy to tell apart.
inline void FillFixture(TSorData& t, int points = 1000) {
  TSorBlockGeneralParameters& g = *t.GenParams;
  g.CID = "Cable 7";
  g.FID = "Fibre 12";
  g.FT = 652;
  g.NW = 1550;
  g.OL = "Exchange North";
  g.TL = "Cabinet 9";
  g.CCD = "CC-41";
  g.CDF = "RC";
  g.UO = 0;
  g.OP = "M. Ortega";
  g.CMT = "after repair";
  TSorBlockSupplierParameters& s = *t.SupParams;
  s.SN = "Quorvex Labs";
  s.MFID = "ZD-5-2 ";
  s.OTDR = "MF-1001";
  s.OMID = "OM-15";
  s.OMSN = "778";
  s.SR = "2.14";
  s.OT = "bench";
  TSorBlockFixedParameters& f = *t.FxdParams;
  f.DTS = 1700000000;  // 14.11.2023 22:13:20 UTC
  f.AW = 15502;
  f.SetGroupIndex(1.4682);
  f.SetPulseCount(1);
  f.PWU[0] = 1000;
  f.DS[0] = 500000;  // 50 time units: about 5.1 m between points
  f.NPPW[0] = points;
  f.AO = 0;
  f.AR = 500000;  // about 51 km
  f.NAV = 16384;
  f.AT = 1234;
  f.BC = 810;
  f.LT = 200;
  f.RT = 40000;
  f.ET = 3000;
  f.TT = "ST";
  TSorBlockXKMParameters& x = *t.XKMParams;
  x.flags = (1u << 2) | (1u << 11);
  x.NASF = 4096;
  x.CT = 250;
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->TPS = points;
  group->values.assign(points, 0);
  t.DataPts->AddGroup(std::move(group));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = points;
  for (int i = 0; i < points; ++i) t.DataPts->SetLevel(i, -(i % 50) * 0.25);
}

// The fixture with a block of an id nobody knows, written to path.
inline void WriteFixtureFile(const std::string& path) {
  TSorData t;
  FillFixture(t);
  auto* foreign = new TSorBlockSpecial(9);
  std::memcpy(foreign->Data(), "Odd\0\1\2\3\4\5", 9);
  foreign->mapId = "Odd";
  foreign->revision = 321;
  t.foreign.Add(foreign);
  if (t.SaveToFile(path.c_str(), "wb") != 0) throw std::runtime_error("cannot write " + path);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const std::string& path) {
  auto b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// The blocks of a revision-2 SOR image by their Map ids, each with its bytes; the Map itself
// is not listed. Empty when the image does not start with a readable Map.
inline std::map<std::string, std::vector<uint8_t>> Blocks(const std::vector<uint8_t>& image) {
  std::map<std::string, std::vector<uint8_t>> blocks;
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(image[at] | image[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (image.size() < 16 || std::memcmp(image.data(), "Map", 4) != 0) return blocks;
  size_t at = 4 + 2;
  const uint32_t mapSize = u32(at);
  at += 4;
  const uint32_t count = u16(at);
  at += 2;
  size_t offset = mapSize;
  for (uint32_t i = 1; i < count && at < image.size(); ++i) {
    std::string id(reinterpret_cast<const char*>(image.data() + at));
    at += id.size() + 1 + 2;
    const uint32_t size = u32(at);
    at += 4;
    if (offset + size > image.size()) return {};
    blocks[id] = std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + size);
    offset += size;
  }
  return blocks;
}

// While it lives no file of this process may grow beyond a few bytes: a write fails (as a
// full disk would make it) whatever the process's rights.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes = 64) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

}  // namespace tracecard_test
