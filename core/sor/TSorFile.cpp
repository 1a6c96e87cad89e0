#include "core/sor/TSorFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const uint32_t kMaxStringUnits = 1024;  // strings in a trace are short; stop runaway reads
const uint32_t kPendingLimit = 1u << 16;
const off_t kMaxFileBytes = 0x7FFFFFFF;
// Files up to this size leave their buffer to the next read.
const uint32_t kKeptBufferBytes = 8u << 20;

// The buffer of the last file read or image copied. A trace's large foreign blocks may keep
// spans of it; once nothing but this holds it, the next read of a file that fits reuses it
// instead of allocating (and faulting in) a fresh one for every read. One for the process,
// behind a lock: a thread-local object with a destructor would keep a module that reads traces
// from ever being unloaded.
struct KeptBuffer {
  std::mutex lock;
  std::shared_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
};

KeptBuffer& Kept() {
  static KeptBuffer kept;
  return kept;
}

// Room for size bytes starting offset bytes into a page-aligned block. A copy runs several
// times slower when its target lies a few bytes past its source within a page (4K aliasing):
// targets are placed at their source's offset in a page, the page cache's being 0.
std::shared_ptr<uint8_t[]> FileBuffer(uint32_t size, uint32_t offset = 0) {
  const size_t need = static_cast<size_t>(size) + offset;
  KeptBuffer& kept = Kept();
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.bytes && kept.capacity >= need && kept.bytes.use_count() == 1) {
      // The last other holder (possibly on another thread) is done reading these bytes.
      std::atomic_thread_fence(std::memory_order_acquire);
      // Held twice before the lock is let go: no other read takes it.
      return std::shared_ptr<uint8_t[]>(kept.bytes, kept.bytes.get() + offset);
    }
  }
  const size_t bytes = (need + 4095) / 4096 * 4096;
  void* block = std::aligned_alloc(4096, bytes ? bytes : 4096);
  if (!block) throw std::bad_alloc();
  std::shared_ptr<uint8_t[]> fresh(static_cast<uint8_t*>(block), [](uint8_t* p) { std::free(p); });
  if (need <= kKeptBufferBytes) {
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.bytes = fresh;
    kept.capacity = need;
  }
  return std::shared_ptr<uint8_t[]>(std::move(fresh), static_cast<uint8_t*>(block) + offset);
}
}

namespace {

// Tables for the CRC sixteen bytes at a time: t[0] is the classic one-byte table,
// t[k][b] the effect of byte b followed by k zero bytes.
struct CrcTables {
  uint16_t t[16][256];
  CrcTables() {
    for (int b = 0; b < 256; ++b) {
      uint16_t c = static_cast<uint16_t>(b << 8);
      for (int bit = 0; bit < 8; ++bit)
        c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
      t[0][b] = c;
    }
    for (int k = 1; k < 16; ++k)
      for (int b = 0; b < 256; ++b)
        t[k][b] = static_cast<uint16_t>((t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 8]);
  }
};
}  // namespace

uint16_t TCRC::Update(uint16_t& value, const void* bytes, uint32_t n) const {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint16_t c = value;
  static const CrcTables tables;  // built on first use, whatever the order of static start-up
  const auto& t = tables.t;
  while (n >= 16) {
    c = static_cast<uint16_t>(t[15][(c >> 8) ^ p[0]] ^ t[14][(c & 0xFF) ^ p[1]] ^ t[13][p[2]] ^ t[12][p[3]] ^
                              t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^
                              t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
    p += 16;
    n -= 16;
  }
  while (n--) c = static_cast<uint16_t>((c << 8) ^ t[0][(c >> 8) ^ *p++]);
  value = c;
  return c;
}

TSorFile::TSorFile(const char* name, const char* modeText) {
  char first = modeText ? modeText[0] : 0;
  if (first == 'v' || first == 'V') {
    mode = ModeCount;
  } else if (first == 'm' || first == 'M') {
    mode = ModeMemory;
  } else {
    mode = ModeFile;
    const char* m = modeText ? modeText : "rb";
    if (name) {
      size_t n = std::strlen(name);
      fileName = new char[n + 1];
      std::memcpy(fileName, name, n + 1);
    }
    bool readOnly = m[0] == 'r' && !std::strchr(m, '+');
    if (readOnly && name) {
      // Read whole at once and closed: plain system calls, no C stream to set up. Opened
      // without waiting, so that a FIFO without a writer is refused instead of blocking.
      int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0) {
        fileReads = true;
        LoadWholeFile(fd);
        ::close(fd);
      }
    } else if (name) {
      file = std::fopen(name, m);
    }
    if (!file && !fileReads) {
      error = ErrOpen;
    } else if (file) {
      pending = new uint8_t[kPendingLimit];
      if (m[0] == 'a') {
        long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        position = end > 0 ? static_cast<uint32_t>(end) : 0;
      }
    }
  }
}

TSorFile::~TSorFile() {
  Close();
  std::free(buffer);
  delete[] pending;
  delete[] fileName;
}

void TSorFile::LoadWholeFile(int fd) {
  // Only a regular file of a size a position can address is held; anything else
  // (a FIFO, a device, a gigantic file) reads as a read error, at once.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
    loadFailed = true;
    return;
  }
  // Held as a shared image, so that large foreign blocks keep spans of it instead of copies.
  uint32_t size = static_cast<uint32_t>(st.st_size);
  std::shared_ptr<uint8_t[]> bytes = FileBuffer(size);
  uint32_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, bytes.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A regular file reads the same without O_NONBLOCK on local file systems, which saves
      // a call on every read; one that honours the flag waits for its bytes from now on (the
      // only flag set at the open that F_SETFL changes is O_NONBLOCK).
      if (::fcntl(fd, F_SETFL, 0) == 0) continue;
    }
    if (n < 0) loadFailed = true;
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  UseImage(std::move(bytes), got);  // a file that shrank: what is there
}

void TSorFile::FlushPending() {
  if (!pendingSize) return;
  if (std::fwrite(pending, 1, pendingSize, file) != pendingSize || std::ferror(file)) {
    error = ErrWrite;
    std::clearerr(file);
  }
  pendingSize = 0;
}

void TSorFile::Close() {
  if (!file) return;
  if (!fileReads) {
    FlushPending();
    if (std::fflush(file) != 0) error = ErrWrite;
  }
  if (std::fclose(file) != 0 && !fileReads) error = ErrWrite;
  file = nullptr;
}

void TSorFile::Seek(uint32_t offset) {
  error = ErrNone;
  switch (mode) {
    case ModeFile:
      if (fileReads) {
        // Like fseek, a position past the end is allowed and clears the end indicator.
        position = offset;
        atEnd = false;
      } else if (!file) {
        error = ErrSeek;
      } else {
        FlushPending();
        if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) error = ErrSeek;
        else position = offset;
      }
      break;
    case ModeMemory:
      if (offset > bufferSize) error = ErrSeek;
      else position = offset;
      break;
    default:
      position = offset;
  }
}

uint32_t TSorFile::Tell() {
  if (mode == ModeFile && !file && !fileReads) {
    error = ErrTell;
    return 0;
  }
  return position;
}

uint32_t TSorFile::Remaining() {
  if ((mode == ModeMemory || (mode == ModeFile && fileReads)) && position < bufferSize)
    return bufferSize - position;
  return 0;
}

void TSorFile::WriteBytes(const void* bytes, uint32_t n) {
  if (n == 0) return;
  switch (mode) {
    case ModeFile:
      if (!file || fileReads) {
        error = ErrWrite;
        return;  // nothing reached the file, so nothing joins the checksum either
      }
      if (pendingSize + static_cast<uint64_t>(n) > kPendingLimit) FlushPending();
      if (n >= kPendingLimit) {
        if (std::fwrite(bytes, 1, n, file) != n || std::ferror(file)) {
          error = ErrWrite;
          std::clearerr(file);
        }
      } else {
        std::memcpy(pending + pendingSize, bytes, n);
        pendingSize += n;
      }
      position += n;
      break;
    case ModeMemory:
      if (static_cast<uint64_t>(position) + n > 0xFFFFFFFFu) {
        error = ErrWrite;  // beyond what a position can address
        return;
      }
      if (position + n > bufferSize) Resize(position + n);  // filled just below
      else if (borrowed) Grow(bufferSize);
      std::memcpy(buffer + position, bytes, n);
      position += n;
      break;
    default:
      position += n;
  }
  crc.Update(crcValue, bytes, n);
}

uint32_t TSorFile::ReadBytes(void* destination, uint32_t n) {
  if (n == 0) return 0;
  if (mode == ModeCount) return 0;
  if (mode == ModeFile) {
    if (!fileReads || loadFailed) {
      error = ErrRead;
      return 0;
    }
    // The end is reported by the read after the one that reached it: some instruments
    // write files that stop short of their announced checksum, and those still load.
    if (atEnd) {
      error = ErrEnd;
      return 0;
    }
  }
  uint32_t left = position < bufferSize ? bufferSize - position : 0;
  uint32_t got = n < left ? n : left;
  if (got) std::memcpy(destination, Data() + position, got);
  position += got;
  if (got < n) {
    if (mode == ModeFile) atEnd = true;
    else error = ErrEnd;
  }
  return got;
}

void TSorFile::WriteShort(int16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
  WriteBytes(b, 2);
}
void TSorFile::WriteWord(uint16_t v) { WriteShort(static_cast<int16_t>(v)); }
void TSorFile::WriteLong(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                  static_cast<uint8_t>(u >> 24)};
  WriteBytes(b, 4);
}
namespace {
// Units of a text that are written: all of them up to one less than the reader's limit.
uint32_t WrittenUnits(int32_t length) {
  const uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
  return n < kMaxStringUnits ? n : kMaxStringUnits - 1;
}
}  // namespace

int32_t TSorFile::StringSize(const TString& s) { return static_cast<int32_t>(WrittenUnits(s.Length())) + 1; }

void TSorFile::WriteString(const TString& s) {
  const uint32_t n = WrittenUnits(s.Length());
  WriteBytes(s.c_str(), n);
  const char zero = 0;
  WriteBytes(&zero, 1);
}
void TSorFile::WriteWString(const TwString& s) {
  const uint32_t n = WrittenUnits(s.Length());
  std::vector<uint8_t> b(2 * (static_cast<size_t>(n) + 1), 0);  // ends in the zero unit
  for (uint32_t i = 0; i < n; ++i) {
    b[2 * i] = static_cast<uint8_t>(s.c_str()[i]);
    b[2 * i + 1] = static_cast<uint8_t>(s.c_str()[i] >> 8);
  }
  WriteBytes(b.data(), static_cast<uint32_t>(b.size()));
}
void TSorFile::WriteFixed(const TString& s, int32_t n) {
  if (n <= 0) return;
  std::vector<char> b(n, 0);
  std::memcpy(b.data(), s.c_str(), s.Length() < n ? s.Length() : n);
  WriteBytes(b.data(), static_cast<uint32_t>(n));
}
void TSorFile::WriteRaw(const void* bytes, int32_t n) {
  if (n > 0) WriteBytes(bytes, static_cast<uint32_t>(n));
}

// A number read that finds too few bytes leaves its destination unchanged.
void TSorFile::ReadShort(int16_t& v) {
  uint8_t b[2];
  if (ReadBytes(b, 2) == 2) v = static_cast<int16_t>(b[0] | (b[1] << 8));
}
void TSorFile::ReadWord(uint16_t& v) {
  uint8_t b[2];
  if (ReadBytes(b, 2) == 2) v = static_cast<uint16_t>(b[0] | (b[1] << 8));
}
void TSorFile::ReadLong(int32_t& v) {
  uint8_t b[4];
  if (ReadBytes(b, 4) == 4)
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                             (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void TSorFile::ReadString(TString& s) {
  // Held bytes: look for the terminator where they lie. Only a text that runs into the end
  // of the data takes the byte-by-byte path below, which reports that end.
  if (mode != ModeCount && (mode == ModeMemory || (fileReads && !loadFailed && !atEnd)) &&
      position < bufferSize) {
    const uint8_t* at = Data() + position;
    uint32_t left = bufferSize - position;
    uint32_t span = left < kMaxStringUnits ? left : kMaxStringUnits;
    const void* zero = std::memchr(at, 0, span);
    if (zero || span == kMaxStringUnits) {
      uint32_t n = zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - at) : span;
      s = TString(reinterpret_cast<const char*>(at), static_cast<int32_t>(n));
      position += zero ? n + 1 : n;
      return;
    }
  }
  char text[kMaxStringUnits];
  uint32_t n = 0;
  while (n < kMaxStringUnits) {
    char c;
    if (ReadBytes(&c, 1) != 1) {
      if (mode == ModeFile && atEnd) error = ErrEnd;
      break;
    }
    if (c == 0) break;
    text[n++] = c;
  }
  s = TString(text, static_cast<int32_t>(n));
}

void TSorFile::ReadWString(TwString& s) {
  char16_t text[kMaxStringUnits];
  uint32_t n = 0;
  while (n < kMaxStringUnits) {
    uint8_t b[2];
    if (ReadBytes(b, 2) != 2) {
      if (mode == ModeFile && atEnd) error = ErrEnd;
      break;
    }
    char16_t u = static_cast<char16_t>(b[0] | (b[1] << 8));
    if (u == 0) break;
    text[n++] = u;
  }
  s = TwString(text, static_cast<int32_t>(n));
}

void TSorFile::ReadFixed(TString& s, int32_t n) {
  if (n <= 0) return;
  // Fixed fields are a few bytes long: those are read on the stack.
  char small[64];
  std::vector<char> large;
  char* b = small;
  if (static_cast<size_t>(n) >= sizeof small) {
    large.resize(static_cast<size_t>(n) + 1);
    b = large.data();
  }
  uint32_t got = ReadBytes(b, static_cast<uint32_t>(n));
  std::memset(b + got, 0, static_cast<size_t>(n) + 1 - got);
  s = TString(b);  // up to the first zero byte
}

uint32_t TSorFile::ReadRaw(void* destination, int32_t n) {
  return n > 0 ? ReadBytes(destination, static_cast<uint32_t>(n)) : 0;
}

const uint8_t* TSorFile::ReadInPlace(uint32_t n) {
  if (n == 0 || mode == ModeCount) return nullptr;
  if (mode == ModeFile && (!fileReads || loadFailed || atEnd)) return nullptr;
  if (position >= bufferSize || bufferSize - position < n) return nullptr;
  const uint8_t* at = Data() + position;
  position += n;
  return at;
}

void TSorFile::Grow(uint32_t n) {
  if (borrowed) {
    // The caller's bytes are never written: take them over first.
    uint32_t want = n > bufferSize ? n : bufferSize;
    auto* own = static_cast<uint8_t*>(std::malloc(want ? want : 1));
    if (!own) throw std::bad_alloc();
    if (bufferSize) std::memcpy(own, borrowed, bufferSize);
    std::free(buffer);
    buffer = own;
    capacity = want;
    borrowed = nullptr;
    image.reset();
    return;
  }
  if (n <= capacity) return;
  uint64_t doubled = 2ull * capacity;
  uint32_t want = doubled > n && doubled <= 0xFFFFFFFFu ? static_cast<uint32_t>(doubled) : n;
  void* grown = std::realloc(buffer, want);  // in place when the allocator can
  if (!grown) throw std::bad_alloc();
  buffer = static_cast<uint8_t*>(grown);
  capacity = want;
}

void TSorFile::Resize(uint32_t n) {
  if (n == 0) {
    std::free(buffer);
    buffer = nullptr;
    borrowed = nullptr;
    image.reset();
    capacity = 0;
  } else {
    Grow(n);
  }
  bufferSize = n;
  if (position > n) position = n;
}

void TSorFile::Reserve(uint32_t n) {
  if (mode == ModeMemory && n > bufferSize) Grow(n);
}

void TSorFile::SetBufferSize(uint32_t n) {
  if (n == bufferSize) return;
  uint32_t old = bufferSize;
  Resize(n);
  if (n > old) std::memset(buffer + old, 0, n - old);
}

void TSorFile::LoadBuffer(const void* bytes, uint32_t n) {
  std::shared_ptr<uint8_t[]> copy;
  if (n) {
    copy = FileBuffer(n, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bytes) % 4096));
    std::memcpy(copy.get(), bytes, n);
  }
  UseImage(std::move(copy), n);
}

void TSorFile::BorrowBuffer(const void* bytes, uint32_t n) {
  UseImage(nullptr, 0);
  borrowed = n ? static_cast<const uint8_t*>(bytes) : nullptr;
  bufferSize = n;
}

void TSorFile::ShareBuffer(std::shared_ptr<const uint8_t[]> bytes, uint32_t n) { UseImage(std::move(bytes), n); }

void TSorFile::UseImage(std::shared_ptr<const uint8_t[]> bytes, uint32_t n) {
  std::free(buffer);
  buffer = nullptr;
  capacity = 0;
  image = n ? std::move(bytes) : nullptr;
  borrowed = image.get();
  bufferSize = image ? n : 0;
  position = 0;
}
