#include "modules/ident/portscout/TCom.h"

#include <chrono>
#include <thread>

#include "platform/DynamicLibrary.h"
#include "platform/HostMessage.h"
#include "platform/ProgramFolder.h"

namespace {

constexpr int kOpenTries = 2;
constexpr int kOpenRetryWaitMs = 200;
constexpr int kResetPulseMs = 300;
constexpr int kDrainLimit = 10000;

void Pause(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string TCom::TraceFolder() {
  std::string folder = DynamicLibrary::FolderOf(reinterpret_cast<const void*>(&TCom::TraceFolder));
  return (folder.empty() ? std::string(".") : folder) + "/temp";
}

TCom::TCom() {
  ResetMode = 0;
  // Trace only where someone asked for it by making the folder; appended to, and
  // flushed at each line so that a trace survives a crash of the program.
  std::string path = FolderFile(TraceFolder(), "wCom.log");
  Trace = std::fopen(path.c_str(), "a");
  if (Trace != nullptr) std::setvbuf(Trace, nullptr, _IOLBF, 0);
}

TCom::~TCom() {
  Close();
  if (Trace != nullptr) std::fclose(Trace);
  Trace = nullptr;
}

int TCom::Open() {
  if (Name == nullptr || Name[0] == 0) {
    Error = kNoDevice;
    return Error;
  }
  // The port time-out bounds every read: between two bytes, and for the whole call.
  // A time-out of 0 would mean "wait for ever" to the line, so the least is 1 ms.
  std::uint32_t t = TimeOut;
  if (t == 0 || t > 0x7FFFFFFFu) t = 1;
  Times = TimeOuts{t, 0, t};
  Error = kOpen;
  DevicePath = SerialPort::DevicePath(Name);

  int result = SerialPort::kOpenFailed;
  for (int tries = 0; tries < kOpenTries; ++tries) {
    result = Line.Open(Name);
    if (result != SerialPort::kOpenFailed) break;
    Sleep(kOpenRetryWaitMs);
  }
  if (result == SerialPort::kOpenFailed) {
    Error = kOpenFailed;
    return Error;
  }
  if (result == SerialPort::kGetStateFailed) {
    Error = kGetStateFailed;
    return Error;
  }
  if (result != SerialPort::kOk || !Line.SetRate(static_cast<std::int32_t>(Rate)) || !Line.SetRts(false)) {
    Error = kSetStateFailed;
    return Error;
  }
  Line.SetTimeouts(Times.ReadInterval, Times.ReadTotalMultiplier, Times.ReadTotalConstant);
  return Error;
}

void TCom::Close() { Line.Close(); }

int TCom::Reset() {
  // Mode 0: a pulse on RTS, then whatever the instrument says at start-up is drained.
  // Mode 1: the pulse with DTR raised, no drain.
  Line.SetDtr(ResetMode == 1);
  Line.SetRts(true);
  Pause(kResetPulseMs);
  if (!Line.SetRts(false)) {
    Error = kSetStateFailed;
    return 0;
  }
  if (ResetMode == 0) {
    Pause(PostResetWait);
    std::uint8_t byte = 0;
    for (int n = 0; n < kDrainLimit && ReadByte(&byte) != 0; ++n) {
    }
  }
  // The beep flag asks for the simple beep after each reset: the program's, or the
  // terminal's bell in a tool.
  if (BeepFlag != 0) HostBeep();
  if (ResetMode == 1) Line.SetDtr(false);
  return 1;
}

int TCom::Write(const std::uint8_t* buffer, int n) {
  if (n < 0 || (buffer == nullptr && n > 0)) return 0;
  if (n == 0) return 1;
  if (!Line.Write(buffer, n)) return 0;
  TraceBytes("Out: ", buffer, n);
  return 1;
}

int TCom::Read(std::uint8_t* buffer, int n) {
  if (buffer == nullptr) return 0;
  if (n < 0) {
    int got = Line.Read(buffer, -n);
    if (got < 0) return 0;
    TraceBytes("In: ", buffer, got);
    return got;
  }
  int got = 0;
  while (got < n) {
    // The first byte of a reply gets a time-out of its own; the rest follows under the
    // interval rule, in as many pieces as it comes.
    if (n - got > 2) {
      int first = Line.Read(buffer + got, 1);
      if (first <= 0) return 0;
      TraceBytes("In: ", buffer + got, 1);
      ++got;
    }
    int chunk = Line.Read(buffer + got, n - got);
    if (chunk < 0) return 0;
    TraceBytes("In: ", buffer + got, chunk);
    if (chunk == 0) return 0;
    got += chunk;
  }
  return 1;
}

void TCom::Sleep(int ms) { Pause(static_cast<std::uint16_t>(ms)); }

// The line driver keeps queues of its own size; there is nothing to set, and an open
// line takes the request.
int TCom::SetQueues(int, int) { return Line.IsOpen() ? 1 : 0; }

std::string TCom::FormatTrace(const char* head, const std::uint8_t* bytes, int n) {
  static const char kHex[] = "0123456789abcdef";
  std::string indent(std::char_traits<char>::length(head), ' ');
  std::string text = head;
  for (int i = 0; i < n; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
    text += ' ';
    if (i % 16 == 0 && i > 0 && i != n - 1) text += "\n" + indent;
  }
  text += '\n';
  return text;
}

void TCom::TraceBytes(const char* head, const std::uint8_t* bytes, int n) {
  if (Trace == nullptr) return;
  std::string text = FormatTrace(head, bytes, n);
  std::fwrite(text.data(), 1, text.size(), Trace);
}
