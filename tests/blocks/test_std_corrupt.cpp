// Broken input for every standard block reader: counts that cannot be true, data cut short.
// A reader answers with TSorException or the stream's error code, never with a crash or an
// allocation larger than the bytes it was given.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "std_blocks_support.h"

using namespace stdblocks;

namespace {

enum Outcome { kThrows, kStreamError, kReads };

void PutShort(Bytes& b, size_t at, int16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

void PutLong(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void AppendShort(Bytes& b, int16_t v) {
  b.resize(b.size() + 2);
  PutShort(b, b.size() - 2, v);
}

void AppendLong(Bytes& b, int32_t v) {
  b.resize(b.size() + 4);
  PutLong(b, b.size() - 4, v);
}

template <class T>
Bytes Written(uint16_t rev, const std::function<void(T&)>& change = nullptr) {
  T block;
  Fill(block);
  if (change) change(block);
  return WriteBlock(block, rev);
}

// Bytes of memory a block holds for what it read: what a count from the file made it allocate.
size_t HeldBytes(TSorBlock& block) {
  if (auto* f = dynamic_cast<TSorBlockFixedParameters*>(&block)) return f->PWU.size() * 2 + (f->DS.size() + f->NPPW.size()) * 4;
  if (auto* k = dynamic_cast<TSorBlockKeyEvents*>(&block)) return static_cast<size_t>(k->events.Count()) * 23;
  if (auto* l = dynamic_cast<TSorBlockLinkParameters*>(&block)) return static_cast<size_t>(l->landmarks.Count()) * 33;
  if (auto* d = dynamic_cast<TSorBlockDataPoints*>(&block)) {
    size_t n = static_cast<size_t>(d->GroupCount()) * 6;
    for (int i = 0; i < d->GroupCount(); ++i) n += d->Group(i)->values.size() * 2;
    return n;
  }
  if (auto* g = dynamic_cast<TSorBlockDataPoints1SF*>(&block)) return g->values.size() * 2;
  return 0;
}

struct CorruptCase {
  const char* name;
  std::function<std::unique_ptr<TSorBlock>()> blank;
  uint16_t rev;
  std::function<Bytes()> bytes;
  Outcome outcome;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

template <class T>
std::function<std::unique_ptr<TSorBlock>()> Make() {
  return [] { return std::unique_ptr<TSorBlock>(new T()); };
}

// Offsets at revision 100 (no id text): FxdParams TPW after DTS, UD, AW, AO.
const size_t kFxdTpw100 = 4 + 2 + 2 + 4;

const CorruptCase kCorruptCases[] = {
    {"FxdNegativePulseCount", Make<TSorBlockFixedParameters>(), 100,
     [] {
       Bytes b = Written<TSorBlockFixedParameters>(100);
       PutShort(b, kFxdTpw100, -1);
       return b;
     },
     kThrows},
    {"FxdPulseCountBeyondData", Make<TSorBlockFixedParameters>(), 100,
     [] {
       Bytes b = Written<TSorBlockFixedParameters>(100);
       PutShort(b, kFxdTpw100, 32767);
       return b;
     },
     kThrows},
    {"FxdNoPulseWidths", Make<TSorBlockFixedParameters>(), 200,
     [] { return Written<TSorBlockFixedParameters>(200, [](TSorBlockFixedParameters& f) { f.SetPulseCount(0); }); },
     kReads},
    {"FxdCutInsideArrays", Make<TSorBlockFixedParameters>(), 100,
     [] {
       Bytes b = Written<TSorBlockFixedParameters>(100);
       b.resize(kFxdTpw100 + 2 + 4);  // count says 2 segments, 4 bytes follow
       return b;
     },
     kThrows},
    {"FxdEmpty", Make<TSorBlockFixedParameters>(), 200, [] { return Bytes(); }, kThrows},
    {"GenCutShort", Make<TSorBlockGeneralParameters>(), 200,
     [] {
       Bytes b = Written<TSorBlockGeneralParameters>(200);
       b.resize(15);
       return b;
     },
     kStreamError},
    {"GenNoTerminator", Make<TSorBlockGeneralParameters>(), 100, [] { return Bytes(3000, 'x'); }, kStreamError},
    {"SupCutShort", Make<TSorBlockSupplierParameters>(), 200,
     [] {
       Bytes b = Written<TSorBlockSupplierParameters>(200);
       b.resize(b.size() - 3);
       return b;
     },
     kStreamError},
    {"KeyNegativeCount", Make<TSorBlockKeyEvents>(), 100,
     [] {
       Bytes b;
       AppendShort(b, -1);
       b.resize(64);
       return b;
     },
     kThrows},
    {"KeyCountBeyondData", Make<TSorBlockKeyEvents>(), 200,
     [] {
       Bytes b = Written<TSorBlockKeyEvents>(200);
       PutShort(b, 10, 32767);
       return b;
     },
     kThrows},
    {"KeyCutInsideEvent", Make<TSorBlockKeyEvents>(), 100,
     [] {
       Bytes b = Written<TSorBlockKeyEvents>(100);
       b.resize(2 + 24 + 24);  // two events promised, the second one cut inside its comment
       return b;
     },
     kStreamError},
    {"LnkNegativeCount", Make<TSorBlockLinkParameters>(), 100,
     [] {
       Bytes b;
       AppendShort(b, -7);
       b.resize(100);
       return b;
     },
     kThrows},
    {"LnkCountBeyondData", Make<TSorBlockLinkParameters>(), 200,
     [] {
       Bytes b = Written<TSorBlockLinkParameters>(200);
       PutShort(b, 10, 30000);
       return b;
     },
     kThrows},
    {"DatNegativeGroupCount", Make<TSorBlockDataPoints>(), 100,
     [] {
       Bytes b;
       AppendLong(b, 10);
       AppendShort(b, -2);
       b.resize(200);
       return b;
     },
     kThrows},
    {"DatGroupCountBeyondData", Make<TSorBlockDataPoints>(), 100,
     [] {
       Bytes b;
       AppendLong(b, 10);
       AppendShort(b, 32767);
       AppendLong(b, 0);
       AppendShort(b, 1000);
       return b;
     },
     kThrows},
    {"DatNegativePointCount", Make<TSorBlockDataPoints>(), 100,
     [] {
       Bytes b;
       AppendLong(b, 10);
       AppendShort(b, 1);
       AppendLong(b, -1);
       AppendShort(b, 1000);
       b.resize(64);
       return b;
     },
     kThrows},
    {"DatPointCountAboveLimit", Make<TSorBlockDataPoints>(), 100,
     [] {
       Bytes b;
       AppendLong(b, 1000001);
       AppendShort(b, 1);
       AppendLong(b, 1000001);
       AppendShort(b, 1000);
       b.resize(b.size() + 2000002);
       return b;
     },
     kThrows},
    {"DatPointCountAtLimit", Make<TSorBlockDataPoints>(), 100,
     [] {
       Bytes b;
       AppendLong(b, 1000000);
       AppendShort(b, 1);
       AppendLong(b, 1000000);
       AppendShort(b, 1000);
       b.resize(b.size() + 2000000, 0x11);
       return b;
     },
     kReads},
    {"DatPointCountBeyondData", Make<TSorBlockDataPoints>(), 200,
     [] {
       Bytes b = Written<TSorBlockDataPoints>(200);
       PutLong(b, 8 + 4 + 2, 1000000);  // first group's TPS, 24 bytes of values follow
       return b;
     },
     kThrows},
    {"DatSecondGroupCutShort", Make<TSorBlockDataPoints>(), 100,
     [] {
       Bytes b = Written<TSorBlockDataPoints>(100);
       b.resize(b.size() - 1);
       return b;
     },
     kThrows},
    {"GroupAloneBeyondData", Make<TSorBlockDataPoints1SF>(), 100,
     [] {
       Bytes b;
       AppendLong(b, 5);
       AppendShort(b, 1000);
       AppendShort(b, 1);
       return b;
     },
     kThrows},
};

class StdCorrupt : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(StdCorrupt, RefusedOrFlaggedNeverOverAllocated) {
  const CorruptCase& c = GetParam();
  Bytes bytes = c.bytes();
  std::unique_ptr<TSorBlock> block = c.blank();
  int error = TSorFile::ErrNone;
  bool threw = false;
  try {
    error = ReadBlock(*block, bytes, c.rev);
  } catch (const TSorException& e) {
    threw = true;
    EXPECT_EQ(e.value, 0);
  }
  switch (c.outcome) {
    case kThrows:
      EXPECT_TRUE(threw);
      break;
    case kStreamError:
      EXPECT_FALSE(threw);
      EXPECT_NE(error, TSorFile::ErrNone);
      break;
    case kReads:
      EXPECT_FALSE(threw);
      EXPECT_EQ(error, TSorFile::ErrNone);
      break;
  }
  EXPECT_LE(HeldBytes(*block), bytes.size() + 30);  // a new FxdParams holds 30 bytes of its own
  // Whatever was read, the block can still be written and dumped, and it writes no more
  // than it read plus its defaults: no refused count survives in it.
  EXPECT_LE(block->GetSize(), static_cast<int32_t>(bytes.size()) + 120);
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  block->Dump(out);
  std::fclose(out);
  std::free(text);
}

INSTANTIATE_TEST_SUITE_P(Table, StdCorrupt, ::testing::ValuesIn(kCorruptCases),
                         [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

}  // namespace

// Every block cut at every length: the read must notice (an exception or the stream's
// error), and the whole bytes must read cleanly.
TEST(StdCorruptPrefix, EveryCutIsNoticed) {
  struct Row {
    const char* name;
    std::function<std::unique_ptr<TSorBlock>()> blank;
    std::function<Bytes(uint16_t)> bytes;
  };
  const Row rows[] = {
      {"GenParams", Make<TSorBlockGeneralParameters>(), [](uint16_t r) { return Written<TSorBlockGeneralParameters>(r); }},
      {"SupParams", Make<TSorBlockSupplierParameters>(), [](uint16_t r) { return Written<TSorBlockSupplierParameters>(r); }},
      {"FxdParams", Make<TSorBlockFixedParameters>(), [](uint16_t r) { return Written<TSorBlockFixedParameters>(r); }},
      {"KeyEvents", Make<TSorBlockKeyEvents>(), [](uint16_t r) { return Written<TSorBlockKeyEvents>(r); }},
      {"LnkParams", Make<TSorBlockLinkParameters>(), [](uint16_t r) { return Written<TSorBlockLinkParameters>(r); }},
      {"DataPts", Make<TSorBlockDataPoints>(), [](uint16_t r) { return Written<TSorBlockDataPoints>(r); }},
  };
  for (const Row& row : rows) {
    for (uint16_t rev : {100, 200}) {
      Bytes whole = row.bytes(rev);
      for (size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(std::string(row.name) + " rev " + std::to_string(rev) + " cut at " + std::to_string(n));
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        std::unique_ptr<TSorBlock> block = row.blank();
        int error = TSorFile::ErrNone;
        bool threw = false;
        try {
          error = ReadBlock(*block, cut, rev);
        } catch (const TSorException&) {
          threw = true;
        }
        if (n == whole.size()) {
          EXPECT_FALSE(threw);
          EXPECT_EQ(error, TSorFile::ErrNone);
        } else {
          EXPECT_TRUE(threw || error != TSorFile::ErrNone);
        }
        EXPECT_LE(HeldBytes(*block), n + 30);
        EXPECT_LE(block->GetSize(), static_cast<int32_t>(n) + 120);
      }
    }
  }
}

TEST(StdCorruptPrefix, RefusedCountsLeaveNoRecords) {
  // The refusal comes before anything is allocated for the count.
  Bytes b;
  AppendShort(b, 32767);
  b.resize(100);
  TSorBlockKeyEvents k;
  Fill(k);
  EXPECT_THROW(ReadBlock(k, b, 100), TSorException);
  EXPECT_EQ(k.events.Count(), 0);
  EXPECT_EQ(k.TNKE, 0);  // the refused count is not kept
  TSorBlockLinkParameters l;
  Fill(l);
  EXPECT_THROW(ReadBlock(l, b, 100), TSorException);
  EXPECT_EQ(l.landmarks.Count(), 0);
  EXPECT_EQ(l.TNL, 0);
  EXPECT_EQ(l.IsEmpty(), 1);
  // A group refused in the middle of a block leaves only the groups read whole.
  Bytes d;
  AppendLong(d, 3);
  AppendShort(d, 2);
  AppendLong(d, 1);
  AppendShort(d, 1000);
  AppendShort(d, 500);
  AppendLong(d, -5);
  AppendShort(d, 1000);
  TSorBlockDataPoints points;
  EXPECT_THROW(ReadBlock(points, d, 100), TSorException);
  ASSERT_EQ(points.GroupCount(), 1);
  EXPECT_EQ(points.TSF, 1);
  EXPECT_EQ(points.Group(0)->values.size(), 1u);
  EXPECT_DOUBLE_EQ(points.GetLevel(0), -0.5);
  EXPECT_EQ(points.GetLevel(2), 0);  // TNDP says 3, the groups hold 1
  // A FxdParams whose count is refused keeps its own segments.
  TSorBlockFixedParameters f;
  Bytes fb = Written<TSorBlockFixedParameters>(100);
  PutShort(fb, kFxdTpw100, -3);
  EXPECT_THROW(ReadBlock(f, fb, 100), TSorException);
  EXPECT_EQ(f.TPW, 3);
  EXPECT_EQ(f.PWU.size(), 3u);
}

TEST(StdCorruptPrefix, NoPulseWidthsReadsSafely) {
  TSorBlockFixedParameters f;
  Bytes b = Written<TSorBlockFixedParameters>(100, [](TSorBlockFixedParameters& x) { x.SetPulseCount(0); });
  ASSERT_EQ(ReadBlock(f, b, 100), TSorFile::ErrNone);
  EXPECT_EQ(f.TPW, 0);
  EXPECT_TRUE(f.PWU.empty());
  EXPECT_EQ(f.GetPulseWidthAtTime(0), 0);
  EXPECT_EQ(f.GetPulseWidthAtTime(1e9), 0);
  EXPECT_EQ(f.GetSegmentOfPoint(12), 0);
  EXPECT_EQ(f.TimeToPoints(3, 50), 0);
  EXPECT_EQ(f.GetPointCount(), 0);
  EXPECT_EQ(f.GI, 146800);  // the fields after the empty arrays are in place
  EXPECT_EQ(f.LT, 50);
}
