// A stand-in identification module whose _Connect makes a port of this module's own
// class: its virtual operations are code of this module.
#include "instrument/TPort.h"
#include "platform/ModuleExport.h"

class TLogFile;
class TXKMDevInfo;

namespace {
class FakePort final : public TPort {
public:
  ~FakePort() override { Close(); }
  int Open() override { return 0; }
  void Close() override {}
};
}  // namespace

QV_EXPORT void _DllInit(TLogFile*) {}

QV_EXPORT int _Connect(TPort** port, const char*, int, int) {
  if (!port) return 1;
  *port = new FakePort;
  return (*port)->Open();
}

QV_EXPORT int _GetDevInfo(TPort* port, TXKMDevInfo*) { return port ? 0 : 1; }
