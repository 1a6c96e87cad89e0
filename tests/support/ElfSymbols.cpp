/*
 * Loads the whole file into memory and goes from the ELF header to the section table, then to the
 * first SHT_DYNSYM section and the string table its sh_link names. Each of these is reached
 * through At, so an offset or size that leaves the file ends in Fail, which gives the reason and
 * an empty set.
 */
#include "tests/support/ElfSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A view of a table inside the file, checked against the file's size.
template <typename T>
const T* At(const std::vector<char>& file, std::uint64_t offset, std::uint64_t count = 1) {
  // Dividing the bytes left avoids the overflow that count * sizeof(T) could have. With 100 bytes,
  // offset 40 and 24-byte elements, 60 / 24 gives 2, so a count of 3 answers null.
  if (offset > file.size() || count > (file.size() - offset) / sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(file.data() + offset);
}

std::set<std::string> Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return {};
}

}  // namespace

std::set<std::string> DefinedDynamicSymbols(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open the file");
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const auto* header = At<Elf64_Ehdr>(file, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
    return Fail(error, "not a 64-bit ELF file");
  const auto* sections = At<Elf64_Shdr>(file, header->e_shoff, header->e_shnum);
  if (!sections) return Fail(error, "section table outside the file");

  for (int i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& table = sections[i];
    if (table.sh_type != SHT_DYNSYM) continue;
    if (table.sh_link >= header->e_shnum) return Fail(error, "dynamic symbols without names");
    const Elf64_Shdr& names = sections[table.sh_link];
    const auto* symbols = At<Elf64_Sym>(file, table.sh_offset, table.sh_size / sizeof(Elf64_Sym));
    const auto* text = At<char>(file, names.sh_offset, names.sh_size);
    if (!symbols || !text) return Fail(error, "dynamic symbols outside the file");

    std::set<std::string> defined;
    for (std::uint64_t k = 1; k < table.sh_size / sizeof(Elf64_Sym); ++k) {  // entry 0 is the null symbol
      const Elf64_Sym& s = symbols[k];
      const int binding = ELF64_ST_BIND(s.st_info);
      // Undefined entries are imports; an entry whose name starts outside the string table is
      // skipped without failing the call.
      if (s.st_shndx == SHN_UNDEF || s.st_name >= names.sh_size) continue;
      if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
      // strnlen keeps a name without its closing zero from being read past the table.
      defined.insert(std::string(text + s.st_name, strnlen(text + s.st_name, names.sh_size - s.st_name)));
    }
    return defined;
  }
  return Fail(error, "no dynamic symbol table");
}
