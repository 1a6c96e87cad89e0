#include "platform/ProgramFolder.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>

namespace {

std::string FolderOfFile(const std::string& file) {
  std::string::size_type slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string ProgramFolder() {
  // The loaded file that holds this function: the program itself (its link map has no
  // name), or the module it was compiled into (the name the module was opened by).
  Dl_info info{};
  link_map* map = nullptr;
  std::string file;
  if (::dladdr1(reinterpret_cast<const void*>(&ProgramFolder), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    file = map->l_name;
    char resolved[PATH_MAX];
    if (::realpath(file.c_str(), resolved)) file = resolved;
  } else {
    file = ExecutablePath();
  }
  return file.empty() ? std::string(".") : FolderOfFile(file);
}

std::string ProgramFile(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return FolderFile(ProgramFolder(), name);
}

std::string FolderFile(const std::string& folder, const std::string& name) {
  if (folder.empty()) return FolderFile(ProgramFolder(), name);
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}
