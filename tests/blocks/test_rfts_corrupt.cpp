/*
 * Feeds the readers of both RFTS blocks truncated, altered and miscounted images and checks what
 * they keep. Two reader descriptions tell the shared damage helpers how to create a block, which
 * revision to read and how many bytes its records account for. Small images with fixed offsets
 * serve the count table, larger ones the general damage run. Any change to the block layout moves
 * those offsets and the byte sums in the case names.
 */
#include <gtest/gtest.h>

#include "core/sor/TSorBlockRFTSEvents.h"
#include "core/sor/TSorBlockRFTSParameters.h"
#include "test_xkm_io.h"

namespace {

TDamagedReader ParamsReader() {
  // The last function adds up the fewest file bytes the held records can take: 7 for a parameter
  // with an empty name (1 + 4 + 2), 37 for a level without sets (2 + 1 + 26 + 2 + 6) and 26 for a
  // set.
  return {"RFTSParams", [] { return std::make_unique<TSorBlockRFTSParameters>(); }, 203, [](TSorBlock& b) {
            auto& p = static_cast<TSorBlockRFTSParameters&>(b);
            uint64_t bytes = static_cast<uint64_t>(p.Parameters.Count()) * 7;
            for (int32_t i = 0; i < p.Levels.Count(); ++i) bytes += 37 + p.Levels.Get(i)->Sets.Count() * 26ull;
            return bytes;
          }};
}

TDamagedReader EventsReader() {
  // Events have a fixed size of 18, so the sum is exact: three events account for 54 bytes.
  return {"RFTSEvents", [] { return std::make_unique<TSorBlockRFTSEvents>(); }, 204, [](TSorBlock& b) {
            return static_cast<uint64_t>(static_cast<TSorBlockRFTSEvents&>(b).Events.Count()) * 18;
          }};
}

// One level with one set and one parameter: 116 bytes at revision 203, TNL at 39, the
// level's TNTS at 70, the parameter count at 106.
Bytes SmallParamsImage() {
  TSorBlockRFTSParameters p;
  auto* level = new TRFTSLevel();
  level->InsertEventSet(new TThresholdsRFTSSet(), 0);
  p.Levels.Add(level);
  p.TNL = 1;
  p.Parameters.Add(new TRFTSUniversalParameter());
  p.ParameterCount = 1;
  return WriteBlock(p, 203);
}

// Two levels of two sets and two parameters, 250 bytes in all, so damage can also fall between
// neighbouring records of one list.
Bytes LargerParamsImage() {
  TSorBlockRFTSParameters p;
  for (int l = 0; l < 2; ++l) {
    auto* level = new TRFTSLevel();
    level->LevelName = l ? "second" : "first";
    for (int s = 0; s < 2; ++s) level->InsertEventSet(new TThresholdsRFTSSet(), s);
    p.Levels.Add(level);
  }
  p.TNL = 2;
  for (int i = 0; i < 2; ++i) p.Parameters.Add(new TRFTSUniversalParameter());
  p.ParameterCount = 2;
  return WriteBlock(p, 203);
}

// Level name "L", one event: 45 bytes at revision 204, TNRFTSE at 17.
Bytes EventsImage(int events) {
  TSorBlockRFTSEvents b;
  b.LevelName = "L";
  for (int i = 0; i < events; ++i) b.InsertEvent(new TSorBlockRFTSEvents1E(), i);
  return WriteBlock(b, 204);
}

}  // namespace

TEST(RftsCorrupt, TruncatedAndChangedImages) {
  RunDamagedImages(ParamsReader(), LargerParamsImage());
  RunDamagedImages(EventsReader(), EventsImage(3));
}

// Counts patched into small images. A count whose records cannot be in the bytes left is
// refused before its list is sized, at every level of nesting, so a truncated file cannot
// make the reader allocate thousands of levels each of thousands of sets.
TEST(RftsCorrupt, CountsFromTheFile) {
  const Bytes params = SmallParamsImage();
  // The patches below rely on fixed offsets, so a layout change stops the test here instead of
  // patching the wrong field.
  ASSERT_EQ(params.size(), 116u);
  const Bytes events = EventsImage(1);
  ASSERT_EQ(events.size(), 45u);
  struct Case {
    const char* name;
    bool isParams;
    Bytes bytes;
    int refusedValue;  // 0: read without refusal
  };
  // A count is weighed against the smallest size of its records. TNL 2 needs 74 of the 75 bytes
  // left and passes; parameter count 2 needs 14 with 8 left, and TNRFTSE 2 needs 36 with 26 left.
  // Cutting at 78 leaves exactly one minimal level after TNL, so the refusal comes from TNTS.
  const Case cases[] = {
      {"TNL 65535", true, Patched(params, 39, 65535), 65535},
      {"TNL 3 needs 111 bytes, 75 left", true, Patched(params, 39, 3), 3},
      {"TNL 2 reads into the parameters", true, Patched(params, 39, 2), 0},
      {"TNTS 65535", true, Patched(params, 70, 65535), 65535},
      {"TNTS 65535, one level's bytes left", true, Patched(params, 70, 65535, 78), 65535},
      {"TNTS 2 needs 52 bytes, 44 left", true, Patched(params, 70, 2), 2},
      {"TNL and TNTS 65535 truncated", true, Patched(Patched(params, 39, 65535), 70, 65535, 72), 65535},
      {"parameter count 65535", true, Patched(params, 106, 65535), 65535},
      {"parameter count 2 of one", true, Patched(params, 106, 2), 2},
      {"TNL cut off", true, Bytes(params.begin(), params.begin() + 40), 0},
      {"TNRFTSE 65535", false, Patched(events, 17, 65535), 65535},
      {"TNRFTSE 2 of one", false, Patched(events, 17, 2), 2},
      {"TNRFTSE cut off", false, Bytes(events.begin(), events.begin() + 18), 0},
  };
  for (const Case& c : cases) {
    // Both sources must refuse the same count, so a limit taken from only one kind of stream would
    // fail.
    for (bool viaFile : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (viaFile ? " (file)" : " (memory)"));
      TDamagedReader reader = c.isParams ? ParamsReader() : EventsReader();
      std::unique_ptr<TSorBlock> block;
      int value = 0;
      int refused = ReadDamaged(reader, c.bytes, viaFile, block, &value);
      EXPECT_EQ(refused, c.refusedValue != 0);
      if (refused) {
        EXPECT_EQ(value, c.refusedValue);
      }
      if (c.isParams) {
        auto& p = static_cast<TSorBlockRFTSParameters&>(*block);
        // These bounds hold after a refusal too. Two levels are reached only by the TNL 2 case,
        // whose second level starts in the parameters' bytes.
        EXPECT_LE(p.Levels.Count(), 2);
        for (int32_t i = 0; i < p.Levels.Count(); ++i) {
          ASSERT_NE(p.Levels.Get(i), nullptr);
          EXPECT_LE(p.Levels.Get(i)->Sets.Count(), 1);
          // TNTS must match the sets held even when the count was refused, whereas TNL is compared
          // with its list only after an unrefused read.
          EXPECT_EQ(p.Levels.Get(i)->TNTS, p.Levels.Get(i)->Sets.Count());
        }
        EXPECT_LE(p.Parameters.Count(), 1);
        if (!refused) {
          EXPECT_EQ(p.TNL, p.Levels.Count());
        }
      } else {
        auto& e = static_cast<TSorBlockRFTSEvents&>(*block);
        EXPECT_LE(e.Events.Count(), 1);
        if (!refused) {
          EXPECT_EQ(e.TNRFTSE, e.Events.Count());
        }
      }
    }
  }
}
