#pragma once
// Helpers of the own-block tests: a block written into and read from memory, and its dump
// as a string.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/sor/TSorBlock.h"
#include "core/sor/TSorFile.h"
#include "tests/support/TempDir.h"

using Bytes = std::vector<uint8_t>;

inline Bytes WriteBlock(TSorBlock& block, uint16_t rev) {
  TSorFile out(nullptr, "m");
  block.Write(out, rev);
  return Bytes(out.Buffer(), out.Buffer() + out.Tell());
}

// Reads the block from the bytes; returns how many bytes the read consumed.
inline uint32_t ReadBlock(TSorBlock& block, const Bytes& bytes, uint16_t rev, uint8_t* error = nullptr) {
  TSorFile in(nullptr, "m");
  in.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  block.Read(in, rev);
  if (error) *error = in.error;
  return in.Tell();
}

inline std::string DumpText(TSorBlock& block) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  block.Dump(out);
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutText(Bytes& b, const char* s) {
  while (*s) b.push_back(static_cast<uint8_t>(*s++));
  b.push_back(0);
}

// ---- damaged input ----

// One reader under test: a fresh block, the revision it is read at, and the bytes its
// entries stand for (each entry counted at its smallest record), which can never exceed
// the bytes it was read from when counts are checked before allocating.
struct TDamagedReader {
  const char* name;
  std::function<std::unique_ptr<TSorBlock>()> make;
  uint16_t rev;
  std::function<uint64_t(TSorBlock&)> footprint;
};

// Reads bytes through a memory stream or through a real file; returns 1 when the reader
// refused a count with TSorException (value in *value), 0 when it returned. Any other
// exception fails the test.
inline int ReadDamaged(const TDamagedReader& r, const Bytes& bytes, bool viaFile, std::unique_ptr<TSorBlock>& block,
                       int* value = nullptr) {
  block = r.make();
  std::unique_ptr<TTempDir> dir;
  std::unique_ptr<TSorFile> in;
  if (viaFile) {
    dir = std::make_unique<TTempDir>();
    std::string path = dir->File("damaged");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    in = std::make_unique<TSorFile>(path.c_str(), "rb");
  } else {
    in = std::make_unique<TSorFile>(nullptr, "m");
    in->LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  int refused = 0;
  try {
    block->Read(*in, r.rev);
  } catch (const TSorException& e) {
    refused = 1;
    if (value) *value = e.value;
  }
  in.reset();
  EXPECT_LE(r.footprint(*block), bytes.size()) << r.name;
  return refused;
}

// Every prefix of a good image, and many images with one byte changed: each read returns
// or refuses cleanly, and what it kept fits in the bytes it had.
inline void RunDamagedImages(const TDamagedReader& r, const Bytes& good) {
  SCOPED_TRACE(r.name);
  std::unique_ptr<TSorBlock> block;
  EXPECT_EQ(ReadDamaged(r, good, false, block), 0);
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ReadDamaged(r, cut, false, block);
    ReadDamaged(r, cut, true, block);
  }
  uint32_t seed = 2024;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 3000; ++i) {
    Bytes bad = good;
    bad[(next() >> 8) % bad.size()] = static_cast<uint8_t>(next() >> 24);
    if (i % 2) bad.resize((next() >> 8) % (bad.size() + 1));
    ReadDamaged(r, bad, false, block);
  }
}

inline Bytes Patched(Bytes b, size_t offset, uint16_t word, size_t keep = SIZE_MAX) {
  b[offset] = static_cast<uint8_t>(word);
  b[offset + 1] = static_cast<uint8_t>(word >> 8);
  if (keep < b.size()) b.resize(keep);
  return b;
}
