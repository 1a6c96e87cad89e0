#pragma once
// A run-time loaded library: opened with RTLD_NOW | RTLD_LOCAL so that its symbols stay
// its own, exports looked up by name. Also tells a module where its own file lies.
#include <string>

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the file at path, closing the library held before. False on failure (see Error).
  // keepMapped: the file's code stays mapped after it is closed (RTLD_NODELETE), so that
  // objects it made (ports, blocks hung on a trace) may be freed by their owner at any time.
  bool Open(const std::string& path, bool keepMapped = false);
  void Close();
  bool IsOpen() const { return handle != nullptr; }
  // The address of an export, or null when the library has none of that name.
  void* Symbol(const char* name) const;
  // The loader's text for the last failure of Open.
  const std::string& Error() const { return error; }

  // Full path of the loaded file (program or library) whose code or data holds the
  // address; empty when no loaded file holds it.
  static std::string FileOf(const void* address);
  // The folder of that file, without a trailing '/'; empty when unknown.
  static std::string FolderOf(const void* address);

private:
  void* handle = nullptr;
  std::string error;
};
