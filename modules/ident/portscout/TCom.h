#pragma once
// The serial transport of portscout: a TPort over a serial line, opened for exclusive
// use, 8 data bits, no parity, one stop bit, with the port time-out as the read interval
// and total, a reset pulse on RTS followed by a drain of what the instrument sends after
// its restart, and an optional hex trace of every byte written and read.
#include <cstdint>
#include <cstdio>
#include <string>

#include "instrument/TPort.h"
#include "platform/SerialPort.h"

class TCom : public TPort {
public:
  TCom();
  ~TCom() override;

  int Open() override;
  void Close() override;
  int Reset() override;
  int Write(const std::uint8_t* buffer, int n) override;
  int Read(std::uint8_t* buffer, int n) override;
  void Sleep(int ms) override;
  int SetQueues(int inputSize, int outputSize) override;

  // Read time-outs as the line is set up to use them, ms (write time-outs: none).
  struct TimeOuts {
    std::uint32_t ReadInterval = 0;
    std::uint32_t ReadTotalMultiplier = 0;
    std::uint32_t ReadTotalConstant = 0;
  };

  // The trace folder: "temp" in the folder of the file that holds this code. The trace
  // is kept only when that folder exists.
  static std::string TraceFolder();
  // One traced transfer: head ("Out: " or "In: "), each byte as two hex digits and a
  // blank, 17 bytes on the first line and 16 on each further one (indented to the
  // head's width), and a line break at the end.
  static std::string FormatTrace(const char* head, const std::uint8_t* bytes, int n);

  std::string DevicePath;                // what was opened, from the port name
  TimeOuts Times;
  SerialPort Line;
  std::uint32_t PostResetWait = 800;     // ms between the reset pulse and the drain
  std::int16_t BeepFlag = 400;           // non-zero: signal each reset
  std::FILE* Trace = nullptr;

private:
  void TraceBytes(const char* head, const std::uint8_t* bytes, int n);
};
