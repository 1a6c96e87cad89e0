#pragma once
// Base of every SR-4731 block and of every record inside a block, the shared revision check,
// and the blocks every file has: the Map, the checksum, and foreign blocks kept as raw bytes.
// Revisions are handled times 100 (100, 110 for 1.x files, 200 for 2.x).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/sor/TArray.h"
#include "core/sor/TSorFile.h"
#include "core/text/TString.h"

// What block readers throw for an impossible count or broken embedded data; callers of the
// trace reader catch it (and anything else) and treat the load as failed.
class TSorException : public std::runtime_error {
public:
  explicit TSorException(const char* text, int value = 0) : std::runtime_error(text), value(value) {}
  int value;
};

enum TSorBlockType {
  sbtMap = 1,
  sbtMapBlockInfo = 2,
  sbtGeneralParameters = 3,
  sbtFixedParameters = 4,
  sbtSupplierParameters = 5,
  sbtKeyEvents = 6,
  sbtKeyEvents1E = 7,
  sbtLinkParameters = 8,
  sbtLinkParamLandmark = 9,
  sbtDataPoints = 10,
  sbtDataPoints1SF = 11,
  sbtSpecial = 12,
  sbtCRC = 13,
  sbtXKMEvents = 14,
  sbtXKMEvents1E = 15,
  sbtXKMParameters = 16,
  sbtShortThreshold = 17,
  sbtThresholdsRFTSSet = 18,
  sbtRFTSLevel = 19,
  sbtRFTSParameters = 20,
  sbtShortDeviation = 22,
  sbtRFTSEvents1E = 23,
  sbtRFTSEvents = 24,
  sbtEmbData1E = 25,
  sbtEmbData = 26,
};

// The block name used in log messages ("?" for codes without one).
const char* GetBlockName(int type);

// Dump layout shared by every block: "//" and 43 '=' (blocks) or '-' (records).
void SorDumpRule(FILE* out, char c);
void SorDumpTitle(FILE* out, const char* title);

class TSorBlock {
public:
  TSorBlock() = default;
  virtual ~TSorBlock() = default;

  virtual int IsEmpty();
  virtual int32_t GetSize();
  virtual int GetType();
  virtual uint16_t GetVersion();
  virtual void Read(TSorFile& stream, uint16_t rev);
  virtual void Write(TSorFile& stream, uint16_t rev);
  // Revision check and block header; 0 when the block's revision is too new to read.
  virtual int ReadHeader(TSorFile& stream);
  virtual void ReadBody(TSorFile& stream);
  virtual void WriteBody(TSorFile& stream);
  virtual void Dump(FILE* out);

  uint16_t revision = 0;
  TString id;

protected:
  TSorBlock(const TSorBlock&) = default;
  TSorBlock& operator=(const TSorBlock&) = default;
};

// One Map entry: the id, revision and byte size of a block of the file.
class TSorBlockMapBlockInfo : public TSorBlock {
public:
  TSorBlockMapBlockInfo() : blockId(" ") {}
  TSorBlockMapBlockInfo(const char* id, uint16_t rev, int32_t size) : blockId(id), blockRevision(rev), blockSize(size) {}
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtMapBlockInfo; }
  uint16_t GetVersion() override { return 0; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Assign(const TSorBlockMapBlockInfo& other);

  TString blockId;
  uint16_t blockRevision = 0;
  int32_t blockSize = 0;
};

using TArraySBMBI = TArray<TSorBlockMapBlockInfo>;

class TSorBlockMap : public TSorBlock {
public:
  TSorBlockMap();
  int IsEmpty() override { return 0; }
  int32_t GetSize() override;
  int GetType() override { return sbtMap; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockMap& other);

  int32_t size = 0;
  int16_t NB = 1;
  TArraySBMBI entries;
};

class TSorBlockCRC : public TSorBlock {
public:
  TSorBlockCRC();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtCRC; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockCRC& other);

  uint16_t value = 0;
};

// A block the reader does not know: its bytes exactly as they stood in the file, header
// included, so that it is written back unchanged under its Map id. A large block read from a
// shared image (a file, a copied buffer) keeps a span of that image instead of a copy; the
// image lives as long as the block needs it, and Data() copies before anything changes it.
class TSorBlockSpecial : public TSorBlock {
public:
  TSorBlockSpecial() = default;
  // Room for size zero bytes; with allocate false nothing is allocated and the bytes come
  // from ReadBody.
  explicit TSorBlockSpecial(int32_t size, bool allocate = true);
  ~TSorBlockSpecial() override = default;
  TSorBlockSpecial(const TSorBlockSpecial&) = delete;
  TSorBlockSpecial& operator=(const TSorBlockSpecial&) = delete;
  int IsEmpty() override { return size == 0; }
  int32_t GetSize() override { return size > 0 ? size : 0; }  // its bytes, without a sizing pass
  int GetType() override { return sbtSpecial; }
  uint16_t GetVersion() override { return 65099; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockSpecial& other);
  // The bytes to change in place: the block's own (a shared span is copied first).
  uint8_t* Data();

  // Blocks from this size on share the image they were read from; smaller ones are copied.
  static const int32_t kShareFrom = 4096;

  int32_t size = 0;
  const uint8_t* bytes = nullptr;  // size bytes, owned through holder
  TString mapId;

private:
  void Allocate(int32_t n, bool cleared);
  std::shared_ptr<const uint8_t[]> holder;  // the block's own buffer or the image it was read from
};
