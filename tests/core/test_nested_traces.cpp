// Traces nested in the embedded-data block: crafted files that loop, reach outside their
// block or fan out are refused with a TSorException that says what is wrong, and a file
// with several sound nested traces still reads whole. Each shape is built here byte by
// byte; QV_WRITE_SEEDS=<folder> writes them out as fuzzing seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/sor/TSorData.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLong(Bytes& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void PutText(Bytes& b, const char* s) {
  while (*s) b.push_back(static_cast<uint8_t>(*s++));
  b.push_back(0);
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A revision-200 Map listing the given blocks; `size` is the Map's own size field, which
// places the first block (its true size when `size` is left at -1000).
Bytes MapOf(const std::vector<std::pair<const char*, int32_t>>& blocks, int32_t size = -1000) {
  Bytes b;
  PutText(b, "Map");
  PutWord(b, 200);
  size_t sizeAt = b.size();
  PutLong(b, 0);
  PutWord(b, static_cast<uint16_t>(blocks.size() + 1));
  for (const auto& [id, n] : blocks) {
    PutText(b, id);
    PutWord(b, 200);
    PutLong(b, n);
  }
  int32_t value = size == -1000 ? static_cast<int32_t>(b.size()) : size;
  for (int i = 0; i < 4; ++i) b[sizeAt + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return b;
}

// The head of an embedded-data block with `count` items, and the head of one "SOR" item.
Bytes EmbDataHead(uint16_t count) {
  Bytes b;
  PutText(b, "EmbData");
  PutWord(b, count);
  return b;
}

Bytes SorItemHead() {
  Bytes b;
  PutText(b, "");
  PutText(b, "");
  PutText(b, "SOR");
  PutLong(b, 0);  // the stored size is not used
  return b;
}

// A file whose only block is the given embedded-data block.
Bytes FileWithEmbData(const Bytes& block) {
  Bytes file = MapOf({{"EmbData", static_cast<int32_t>(block.size())}});
  Append(file, block);
  return file;
}

// 65535 items announced, the first an "SOR" item whose Map has a negative size: its block
// would begin where the item began, and each level would read the same bytes again.
Bytes LoopingImage() {
  Bytes block = EmbDataHead(65535);
  Append(block, SorItemHead());
  Append(block, MapOf({{"EmbData", 40}}, -20));
  return FileWithEmbData(block);
}

// Two levels: a sound nested trace whose own embedded item loops back as above.
Bytes TwoLevelLoop() {
  Bytes inner = EmbDataHead(65535);
  Append(inner, SorItemHead());
  Append(inner, MapOf({{"EmbData", 40}}, -20));
  Bytes nested = MapOf({{"EmbData", static_cast<int32_t>(inner.size())}});
  Append(nested, inner);
  Bytes block = EmbDataHead(65535);
  Append(block, SorItemHead());
  Append(block, nested);
  return FileWithEmbData(block);
}

// A nested trace whose Map places it partly outside the block that holds it.
Bytes NestedBeyondItsBlock() {
  Bytes block = EmbDataHead(1);
  Append(block, SorItemHead());
  Append(block, MapOf({{"GenParams", 5000}}));
  return FileWithEmbData(block);
}

// A nested Map of size 0: its embedded-data block begins at the Map itself, so every level
// would read the items of the one around it again.
Bytes NestedMapOfSizeZero() {
  Bytes block = EmbDataHead(3);
  for (int i = 0; i < 3; ++i) {
    Append(block, SorItemHead());
    Append(block, MapOf({{"EmbData", 60}}, 0));
  }
  return FileWithEmbData(block);
}

// Many small sound nested traces in one block.
Bytes ManyNestedTraces(int count) {
  Bytes block = EmbDataHead(static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    Append(block, SorItemHead());
    Append(block, MapOf({}));
  }
  return FileWithEmbData(block);
}

std::string ReadRefusal(const Bytes& image) {
  TSorFile in(nullptr, "m");
  in.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  TSorData trace;
  try {
    trace.Read(in);
  } catch (const TSorException& e) {
    return e.what();
  }
  return "";
}

struct Shape {
  const char* seed;
  Bytes image;
  const char* refusal;  // part of the exception's text
};

std::vector<Shape> Shapes() {
  return {
      {"nested_loop.sor", LoopingImage(), "Map: its size places the blocks before"},
      {"nested_loop_two_levels.sor", TwoLevelLoop(), "Map: its size places the blocks before"},
      {"nested_beyond_block.sor", NestedBeyondItsBlock(), "reaches beyond the block"},
      {"nested_map_size_zero.sor", NestedMapOfSizeZero(), "Map: its size places the blocks before"},
      {"nested_fan_out.sor", ManyNestedTraces(300), "more than 256 nested traces"},
  };
}

}  // namespace

TEST(NestedTraces, CraftedShapesAreRefusedWithTheirReason) {
  const char* seeds = std::getenv("QV_WRITE_SEEDS");
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.seed);
    std::string refusal = ReadRefusal(s.image);
    EXPECT_NE(refusal.find(s.refusal), std::string::npos) << "refused with: '" << refusal << "'";
    if (seeds) std::ofstream(std::string(seeds) + "/" + s.seed, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.image.data()), static_cast<std::streamsize>(s.image.size()));
  }
  EXPECT_EQ(LoopingImage().size(), 72u);  // as small as such a file can be
}

TEST(NestedTraces, TooDeepIsRefused) {
  TSorData deep;
  for (int level = 0; level < 8; ++level) {
    TSorData wrapper;
    auto* item = new TEmbData1E();
    item->SetDescription("SOR");
    item->SetTrace(&deep);
    wrapper.EmbData->AddItem(item);
    deep.Assign(wrapper);
  }
  TSorFile out(nullptr, "m");
  deep.Write(out);
  Bytes image(out.Buffer(), out.Buffer() + out.BufferSize());
  EXPECT_NE(ReadRefusal(image).find("nested more than 8 levels deep"), std::string::npos);

  // Eight levels, counting the outer trace, are still read.
  TSorData eight;
  eight.Assign(*static_cast<TSorData*>(deep.EmbData->GetItem(0)->GetData()));
  TSorFile out8(nullptr, "m");
  eight.Write(out8);
  TSorFile in(nullptr, "m");
  in.LoadBuffer(out8.Buffer(), out8.BufferSize());
  TSorData back;
  ASSERT_NO_THROW(back.Read(in));
  EXPECT_EQ(in.error, 0);
}

TEST(NestedTraces, TheLimitOnNestedTracesCountsTheWholeFile) {
  TSorFile in(nullptr, "m");
  Bytes many = ManyNestedTraces(256);
  in.LoadBuffer(many.data(), static_cast<uint32_t>(many.size()));
  TSorData trace;
  ASSERT_NO_THROW(trace.Read(in));
  EXPECT_EQ(trace.EmbData->GetCount(), 256);
  // A second read starts counting afresh.
  TSorFile again(nullptr, "m");
  again.LoadBuffer(many.data(), static_cast<uint32_t>(many.size()));
  EXPECT_NO_THROW(trace.Read(again));
}

// Sound nested traces side by side: each item goes on where the image before it ends.
TEST(NestedTraces, SeveralNestedTracesReadWhole) {
  TSorData outer;
  const char* names[] = {"first", "second", "third"};
  for (const char* name : names) {
    TSorData inner;
    inner.GenParams->CID = name;
    auto* item = new TEmbData1E();
    item->SetDescription("SOR");
    item->SetTrace(&inner);
    outer.EmbData->AddItem(item);
  }
  auto* raw = new TEmbData1E();
  raw->SetDescription("notes");
  raw->SetRawData("tail", 4);
  outer.EmbData->AddItem(raw);
  TSorFile out(nullptr, "m");
  outer.Write(out);
  Bytes image(out.Buffer(), out.Buffer() + out.BufferSize());

  TSorFile in(nullptr, "m");
  in.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  TSorData back;
  back.Read(in);
  EXPECT_EQ(in.error, 0);
  ASSERT_EQ(back.EmbData->GetCount(), 4);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<TSorData*>(back.EmbData->GetItem(i)->GetData())->GenParams->CID, names[i]);
  EXPECT_EQ(std::string(static_cast<const char*>(back.EmbData->GetItem(3)->GetData()), 4), "tail");
  TSorFile again(nullptr, "m");
  back.Write(again);
  EXPECT_EQ(Bytes(again.Buffer(), again.Buffer() + again.BufferSize()), image);
}
