/*
 * Owns at most one dlopen handle, which Open replaces and Close or the destructor gives up, and
 * asks the loader which file holds an address.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const std::string& path, bool keepMapped) {
  // The old library goes first, so after a failed Open none is held.
  Close();
  error.clear();
  handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
  if (handle == nullptr) {
    const char* text = ::dlerror();
    error = text ? text : "cannot load " + path;
    return false;
  }
  return true;
}

void DynamicLibrary::Close() {
  if (handle == nullptr) return;
  ::dlclose(handle);
  handle = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  // With glibc a null handle means RTLD_DEFAULT, so dlsym would search the whole process instead.
  if (handle == nullptr || name == nullptr) return nullptr;
  return ::dlsym(handle, name);
}

std::string DynamicLibrary::FileOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::string DynamicLibrary::FolderOf(const void* address) {
  std::string file = FileOf(address);
  std::string::size_type slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return file.substr(0, slash);
}
