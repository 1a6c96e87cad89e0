/*
 * Finds the version record inside a loaded ELF file and answers lookups from it. The constructor
 * has the loader list its files; VisitLoadedFile picks the wanted one and passes its note segments
 * to ReadNotes, and the descriptor of a matching note goes to ReadNote, which copies the texts
 * into the object. The getters read those copies, so a lookup doesn't go back to the loaded file.
 */
#include "core/system/TProjectRCVersion.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

namespace {

// The loaded file to search: the first one the loader lists (the executable), or the one
// whose loaded segments hold the address.
struct NoteSearch {
  const void* address;  // null: the executable
  TProjectRCVersion* version;
};

bool Holds(const dl_phdr_info* info, uintptr_t address) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    // Header addresses are relative to the load base, hence dlpi_addr above. Subtracting start,
    // once address is known to be no lower, avoids an end address that could overflow.
    if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) return true;
  }
  return false;
}

// Rounds n up to a multiple of align: with 4, 8 stays 8 (11 / 4 * 4) and 9 becomes 12.
size_t Padded(size_t n, size_t align) { return (n + align - 1) / align * align; }

// Walks the notes of one PT_NOTE segment and hands our record's descriptor to version.
void ReadNotes(const uint8_t* p, size_t size, size_t align, TProjectRCVersion& version) {
  // A note's name size counts the terminating zero, so the 7-letter owner is compared as 8 bytes.
  const size_t ownerLength = std::strlen(TProjectRCVersion::kNoteOwner) + 1;
  size_t pos = 0;
  while (size - pos >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) header;
    std::memcpy(&header, p + pos, sizeof header);
    size_t name = pos + sizeof header;
    if (header.n_namesz > size - name) return;
    size_t desc = name + Padded(header.n_namesz, align);
    if (desc > size || header.n_descsz > size - desc) return;
    if (header.n_type == TProjectRCVersion::kNoteType && header.n_namesz == ownerLength &&
        std::memcmp(p + name, TProjectRCVersion::kNoteOwner, ownerLength) == 0) {
      version.ReadNote(p + desc, header.n_descsz);
      return;
    }
    pos = desc + Padded(header.n_descsz, align);
  }
}

int VisitLoadedFile(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<NoteSearch*>(data);
  // Zero makes dl_iterate_phdr go on to the next file.
  if (search->address && !Holds(info, reinterpret_cast<uintptr_t>(search->address))) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    // Notes in an 8-aligned segment are padded to 8 bytes, in any other to 4.
    ReadNotes(reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz, ph.p_align == 8 ? 8 : 4,
              *search->version);
  }
  return 1;  // this was the file: stop
}

}  // namespace

TProjectRCVersion::TProjectRCVersion(const void* module) {
  NoteSearch search{module, this};
  ::dl_iterate_phdr(VisitLoadedFile, &search);
  if (!module) {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the text is built from the returned length. On failure
    // fileName stays empty and GetModulePath answers false.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) fileName = TString(path, static_cast<int32_t>(n));
  } else {
    Dl_info info;
    if (::dladdr(module, &info) && info.dli_fname) fileName = info.dli_fname;
  }
}

bool TProjectRCVersion::ReadNote(const uint8_t* desc, size_t size) {
  hasData = false;
  // With five fields the mask must be below 32; a higher bit means a record of another shape.
  if (!desc || size < 1 || desc[0] >= (1u << kFieldCount)) return false;
  TString found[kFieldCount];
  size_t pos = 1;
  // Example: 5, "1.2", 0, 0, "site", 0, 0, 0 moves pos through 1, 5, 6, 11, 12 and 13; mask 5
  // marks the first and third texts as given.
  for (int field = 0; field < kFieldCount; ++field) {
    const void* end = pos < size ? std::memchr(desc + pos, 0, size - pos) : nullptr;
    if (!end) return false;  // a text runs past the descriptor
    size_t length = static_cast<const uint8_t*>(end) - (desc + pos);
    found[field] = TString(reinterpret_cast<const char*>(desc + pos), static_cast<int32_t>(length));
    pos += length + 1;
  }
  // Copied only once all five texts are found, so a descriptor that breaks off midway leaves texts
  // and given unchanged, with hasData already false.
  for (int field = 0; field < kFieldCount; ++field) texts[field] = found[field];
  given = desc[0];
  hasData = true;
  return true;
}

// The bit decides, not the length: an empty text whose bit is set still answers true. On false the
// caller's pointer is left as it was.
bool TProjectRCVersion::Answer(Field field, const char*& text) const {
  if (!hasData || !(given & (1u << field))) return false;
  text = texts[field].c_str();
  return true;
}

bool TProjectRCVersion::GetFileVersion(const char*& text) const { return Answer(kFileVersion, text); }
bool TProjectRCVersion::GetLegalCopyright(const char*& text) const { return Answer(kLegalCopyright, text); }
bool TProjectRCVersion::GetWebSite(const char*& text) const { return Answer(kWebSite, text); }
bool TProjectRCVersion::GetEMail(const char*& text) const { return Answer(kEMail, text); }
bool TProjectRCVersion::GetComments(const char*& text) const { return Answer(kComments, text); }

bool TProjectRCVersion::GetModulePath(const char*& path) const {
  if (fileName.Length() == 0) return false;
  path = fileName.c_str();
  return true;
}
