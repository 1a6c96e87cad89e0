/*
 * Drives an identification module through function pointers that Load looks up in the opened
 * library. Load has to succeed before Connect or GetDevInfo, which call straight through those
 * pointers. The port that Connect receives is held for GetDevInfo and released before the next
 * connection or an unload.
 */
#include "tests/support/IdentModuleHost.h"

#include <clocale>
#include <vector>

#include "instrument/TPort.h"

namespace {

template <class Fn>
bool Bind(DynamicLibrary& library, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(library.Symbol(name));
  if (fn == nullptr) error = std::string("missing export ") + name;
  return fn != nullptr;
}

}  // namespace

bool IdentModuleHost::Load(const std::string& folder, const std::string& name, TLogFile* log, bool withVersion) {
  // An earlier load may have bound GetModuleVersion; with withVersion false nothing rebinds it, so
  // it has to be cleared here.
  Unload();
  error.clear();
  if (!library.Open(folder + "/" + name)) {
    error = library.Error();
    return false;
  }
  // The chain stops at the first export that is missing, and the error names that one.
  bool ok = Bind(library, "_DllInit", DllInit, error) &&
            (!withVersion || Bind(library, "_GetModuleVersion", GetModuleVersion, error)) &&
            Bind(library, "_Connect", ConnectExport, error) && Bind(library, "_GetDevInfo", GetDevInfoExport, error) &&
            Bind(library, "_ServiceFunction", ServiceFunction, error);
  if (!ok) {
    library.Close();
    return false;
  }
  DllInit(log);
  // As after every module load: numbers in settings are read and written in the C form.
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

void IdentModuleHost::ReleasePort() {
  if (port == nullptr) return;
  port->Close();
  delete port;
  port = nullptr;
}

void IdentModuleHost::Unload() {
  ReleasePort();
  library.Close();
  DllInit = nullptr;
  GetModuleVersion = nullptr;
  ConnectExport = nullptr;
  GetDevInfoExport = nullptr;
  ServiceFunction = nullptr;
}

int IdentModuleHost::Connect(const char* portName, int rate, int timeOutMs) {
  // The export writes into the same pointer, so the previous port would be lost if it were not
  // released first.
  ReleasePort();
  return ConnectExport(&port, portName, rate, timeOutMs);
}

int IdentModuleHost::GetDevInfo(TXKMDevInfo* info) { return GetDevInfoExport(port, info); }

std::string IdentModuleHost::ModuleVersion() {
  if (GetModuleVersion == nullptr) return {};
  // A call without a buffer asks for the size, and a second one fills a buffer of that size. The
  // result ends at the first zero byte.
  int size = GetModuleVersion(nullptr, 0);
  if (size <= 0) return {};
  std::vector<char> text(static_cast<std::size_t>(size), '\0');
  GetModuleVersion(text.data(), size);
  return std::string(text.data());
}
