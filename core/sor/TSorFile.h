#pragma once
// The byte stream every trace block is read from and written to: over a file, a growable
// memory buffer, or a counting sink that only advances (block sizes are computed by writing
// into one). It keeps a running CRC-16 of everything written and a one-byte error code.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/text/TString.h"

class TCRC {
public:
  // CRC-16/CCITT-FALSE step (polynomial 0x1021, no reflection, no final XOR) over n bytes.
  uint16_t Update(uint16_t& crc, const void* bytes, uint32_t n) const;
};

class TSorFile {
public:
  enum Mode : uint8_t { ModeFile = 1, ModeMemory = 2, ModeCount = 3 };
  enum Error : uint8_t {
    ErrNone = 0,
    ErrOpen = 1,
    ErrRead = 2,
    ErrEnd = 3,
    ErrSeek = 5,
    ErrTell = 6,
    ErrWrite = 7,
  };

  // The first letter of modeText chooses the mode: 'v' counting, 'm' memory, anything else
  // a file opened with modeText ("rb", "wb").
  TSorFile(const char* name, const char* modeText);
  ~TSorFile();
  TSorFile(const TSorFile&) = delete;
  TSorFile& operator=(const TSorFile&) = delete;

  void Seek(uint32_t offset);
  uint32_t Tell();

  void WriteShort(int16_t v);
  void WriteWord(uint16_t v);
  void WriteLong(int32_t v);
  // A text is written with at most 1023 units before its terminator: the reader takes at
  // most 1024 units and, at that limit, leaves the next unit unread, so a longer text would
  // not read back and would shift every field after it.
  void WriteString(const TString& s);
  void WriteWString(const TwString& s);
  // The bytes WriteString writes for `s`, terminator included.
  static int32_t StringSize(const TString& s);
  void WriteFixed(const TString& s, int32_t n);
  void WriteRaw(const void* bytes, int32_t n);

  void ReadShort(int16_t& v);
  void ReadWord(uint16_t& v);
  void ReadLong(int32_t& v);
  void ReadString(TString& s);
  void ReadWString(TwString& s);
  void ReadFixed(TString& s, int32_t n);
  // Returns how many bytes arrived (fewer than n at the end of the data or after an error).
  uint32_t ReadRaw(void* destination, int32_t n);
  // The next n bytes where they lie, when all of them are there to read, and the position moves
  // past them; otherwise null and nothing happens (read them with ReadRaw to get the errors).
  // The pointer is valid until the stream is written, resized or destroyed.
  const uint8_t* ReadInPlace(uint32_t n);

  void SetBufferSize(uint32_t n);

  // File mode: writes what is still buffered and closes the file; a failure sets error 7.
  // The destructor does the same; call it first when the error code matters.
  void Close();

  // Memory mode: replace the buffer by a copy of the given bytes and go to offset 0. The
  // caller may free its bytes at once.
  void LoadBuffer(const void* bytes, uint32_t n);
  // Memory mode: read the caller's bytes where they lie, without a copy, from offset 0. They
  // must stay in place and unchanged until the stream is destroyed or given other bytes;
  // nothing read from them keeps pointing into them (a trace read from the stream owns
  // all it holds). A write first copies them into the stream's own buffer.
  void BorrowBuffer(const void* bytes, uint32_t n);
  // Memory mode: read bytes whose ownership the caller shares, without a copy, from offset 0.
  // Blocks read from them may keep spans of them instead of copies (large foreign blocks),
  // and the shared pointer keeps them alive for as long as any such block lives. The caller
  // must not change them afterwards. A write first copies them into the stream's own buffer.
  void ShareBuffer(std::shared_ptr<const uint8_t[]> bytes, uint32_t n);
  // The owner of the bytes being read when blocks may keep spans of them: a shared buffer,
  // the copy LoadBuffer made, or a file read whole. Null for borrowed bytes and while writing.
  const std::shared_ptr<const uint8_t[]>& SharedBytes() const { return image; }
  // Memory mode: room for n bytes without changing the size, so writes up to n allocate
  // nothing more; the trace writer makes room for a whole image before writing it.
  void Reserve(uint32_t n);
  const uint8_t* Buffer() const { return borrowed ? borrowed : buffer; }
  uint32_t BufferSize() const { return bufferSize; }
  uint16_t RunningCRC() const { return crcValue; }
  uint8_t GetMode() const { return mode; }

  // Bytes left between the position and the end of the data (file and memory modes);
  // readers use it to refuse counts that cannot be there before allocating for them.
  uint32_t Remaining();

  uint8_t error = ErrNone;

private:
  // Reads up to n bytes; returns how many arrived. Sets the error codes of the stream.
  uint32_t ReadBytes(void* destination, uint32_t n);
  void WriteBytes(const void* bytes, uint32_t n);
  void LoadWholeFile(int fd);
  // Makes the buffer n bytes long without clearing the new bytes (the caller fills them).
  void Resize(uint32_t n);
  // Reads from bytes of shared ownership (a fresh copy, a file's content or the caller's).
  void UseImage(std::shared_ptr<const uint8_t[]> bytes, uint32_t n);
  // Makes the capacity at least n bytes, keeping the content; a borrowed buffer becomes an
  // own copy.
  void Grow(uint32_t n);
  // The bytes reads take: the borrowed ones, else the own buffer.
  const uint8_t* Data() const { return borrowed ? borrowed : buffer; }
  void FlushPending();

  // A file opened for reading is read whole into a shared image when it opens, and closed;
  // `atEnd` is the end-of-file indicator a C stream would have (set by a read that came up
  // short, cleared by a seek), so the end is reported by the read after the one that reached it.
  // A file opened for writing collects bytes in `pending` and writes them in large pieces.
  FILE* file = nullptr;
  bool fileReads = false;
  bool atEnd = false;
  bool loadFailed = false;
  uint8_t* pending = nullptr;
  uint32_t pendingSize = 0;
  TCRC crc;
  char* fileName = nullptr;
  uint32_t position = 0;
  uint8_t mode = ModeFile;
  uint8_t* buffer = nullptr;          // own bytes (malloc), capacity of them allocated
  const uint8_t* borrowed = nullptr;  // bytes read in place: the caller's, or image's
  std::shared_ptr<const uint8_t[]> image;  // owner of borrowed when it may be shared
  uint32_t bufferSize = 0;
  uint32_t capacity = 0;  // bytes allocated for buffer; doubles so appends stay linear
  uint16_t crcValue = 0xFFFF;
};
