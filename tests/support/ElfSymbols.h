#pragma once
// The names a shared object offers to the dynamic linker: read from its dynamic symbol
// table (.dynsym) as the loader sees it, so that a test can compare a module's complete
// export list with what the module is meant to show.
#include <set>
#include <string>

// Defined global and weak symbols (unique ones too) of a 64-bit ELF file's dynamic symbol
// table. Empty when the file cannot be read or is not such a file; `error` says why.
std::set<std::string> DefinedDynamicSymbols(const std::string& path, std::string* error = nullptr);
