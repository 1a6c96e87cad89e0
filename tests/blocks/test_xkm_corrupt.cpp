#include <gtest/gtest.h>

#include "core/sor/TSorBlockXKMEvents.h"
#include "core/sor/TSorBlockXKMParameters.h"
#include "test_xkm_io.h"

namespace {

TDamagedReader ParamsReader() {
  return {"XKMParams", [] { return std::make_unique<TSorBlockXKMParameters>(); }, 207, [](TSorBlock& b) {
            auto& p = static_cast<TSorBlockXKMParameters&>(b);
            // The one mode a fresh block starts with is not read from the bytes.
            uint64_t modes = p.modes.size() > 1 ? p.modes.size() - 1 : 0;
            return p.groupIndexes.size() * 8 + modes * 12 + p.MC.size() * 2 + p.noiseSteps.size() * 2 +
                   p.deviceEvents.size() * 4 + p.names.size() * 2;
          }};
}

TDamagedReader EventsReader() {
  return {"XKMEvents", [] { return std::make_unique<TSorBlockXKMEvents>(); }, 201, [](TSorBlock& b) {
            return static_cast<uint64_t>(static_cast<TSorBlockXKMEvents&>(b).events.Count()) * 30;
          }};
}

Bytes FilledParamsImage() {
  TSorBlockXKMParameters p;
  p.SetGroupIndexCount(2);
  p.SetModeCount(3);
  p.SetMCCount(4);
  p.SetNoiseLevelCount(5);
  p.SetQNCount(3);
  p.SetWavelengthNameCount(2);
  p.names[0] = "first.sor";
  p.names[1] = "second.sor";
  return WriteBlock(p, 207);
}

Bytes EventsImage() {
  TSorBlockXKMEvents b;
  for (int i = 0; i < 3; ++i) b.events.Add(new TSorBlockXKMEvents1E());
  b.TNE = 3;
  return WriteBlock(b, 201);
}

}  // namespace

TEST(XkmCorrupt, TruncatedAndChangedImages) {
  RunDamagedImages(ParamsReader(), FilledParamsImage());
  RunDamagedImages(EventsReader(), EventsImage());
}

// Counts patched into a default revision-207 image (76 bytes: TGI at 20, TMM at 22, TMC at
// 48, TNL at 56, TQN at 68, TNWL at 72) and a three-event image (TNE at 10). A count the
// bytes left cannot hold is refused before anything is allocated for it; a negative count
// reads no entries; both through memory and through a real file.
TEST(XkmCorrupt, CountsFromTheFile) {
  TSorBlockXKMParameters def;
  const Bytes params = WriteBlock(def, 207);
  ASSERT_EQ(params.size(), 76u);
  const Bytes events = EventsImage();
  struct Case {
    const char* name;
    bool isParams;
    Bytes bytes;
    int refusedValue;  // 0: read without refusal
  };
  const Case cases[] = {
      {"TGI 32767", true, Patched(params, 20, 32767), 32767},
      {"TGI 7 needs 56 bytes, 54 left", true, Patched(params, 20, 7), 7},
      {"TGI negative", true, Patched(params, 20, static_cast<uint16_t>(-5)), 0},
      {"TMM 65535", true, Patched(params, 22, 65535), 65535},
      {"TMM 3 of one", true, Patched(params, 22, 3), 3},
      {"TMC 32767", true, Patched(params, 48, 32767), 32767},
      {"TMC negative", true, Patched(params, 48, static_cast<uint16_t>(-1)), 0},
      {"TNL 65535", true, Patched(params, 56, 65535), 65535},
      {"TNL 65535 truncated", true, Patched(params, 56, 65535, 64), 65535},
      {"TQN 32767", true, Patched(params, 68, 32767), 32767},
      {"TQN negative", true, Patched(params, 68, static_cast<uint16_t>(-3)), 0},
      {"TNWL 65535", true, Patched(params, 72, 65535), 65535},
      {"TNWL 2 needs 4 bytes, 2 left", true, Patched(params, 72, 2), 2},
      {"TNWL 1 takes the last word", true, Patched(params, 72, 1), 0},
      {"TNE 32767", false, Patched(events, 10, 32767), 32767},
      {"TNE 4 of three", false, Patched(events, 10, 4), 4},
      {"TNE negative", false, Patched(events, 10, static_cast<uint16_t>(-1)), 0},
      {"TNE cut off", false, Bytes(events.begin(), events.begin() + 11), 0},
  };
  for (const Case& c : cases) {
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
        auto& p = static_cast<TSorBlockXKMParameters&>(*block);
        // Nothing was allocated for a refused count.
        EXPECT_EQ(p.groupIndexes.capacity(), 0u);
        EXPECT_EQ(p.MC.capacity(), 0u);
        EXPECT_EQ(p.noiseSteps.capacity(), 0u);
        EXPECT_EQ(p.deviceEvents.capacity(), 0u);
        EXPECT_LE(p.modes.size(), 1u);
        EXPECT_LE(p.names.size(), 1u);
      } else {
        auto& e = static_cast<TSorBlockXKMEvents&>(*block);
        EXPECT_LE(e.events.Count(), 3);
        if (!refused) {
          EXPECT_EQ(e.events.Count(), e.TNE > 0 ? e.TNE : 0);
        }
      }
    }
  }

  // A negative count is kept as it stood, reads no entries and writes back unchanged.
  TSorBlockXKMParameters neg;
  Bytes b = Patched(params, 20, static_cast<uint16_t>(-5));
  ReadBlock(neg, b, 207);
  EXPECT_EQ(neg.TGI, -5);
  EXPECT_EQ(WriteBlock(neg, 207), b);
  TSorBlockXKMEvents negEvents;
  b = Patched(events, 10, static_cast<uint16_t>(-1));
  b.resize(12);
  ReadBlock(negEvents, b, 201);
  EXPECT_EQ(negEvents.TNE, -1);
  EXPECT_EQ(WriteBlock(negEvents, 201), b);
}
