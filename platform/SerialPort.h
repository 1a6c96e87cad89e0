#pragma once
// A serial port opened by name: raw 8N1 without flow control, read time-outs in the
// form the instrument code was written for (an interval between bytes and a total per
// call), RTS and DTR switched one line at a time. Used by the network bridge and by
// the instrument links.
#include <cstdint>
#include <string>

class SerialPort {
public:
  // Results of Open, in the order the set-up steps run.
  enum { kOk = 0, kOpenFailed = 1, kGetStateFailed = 2, kSetStateFailed = 3 };

  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // A name with a '/' is a path; any other name is a device under /dev ("ttyUSB0").
  static std::string DevicePath(const std::string& name);

  // Opens the device for exclusive use and puts it in raw mode: 8 data bits, no
  // parity, one stop bit, no hardware or XON/XOFF flow control, buffers emptied.
  // A device another holder has open for exclusive use (also when this process runs
  // as root) gives kOpenFailed. An open port is closed first. Returns kOk or the step
  // that failed.
  int Open(const std::string& name);
  void Close();
  bool IsOpen() const { return fd >= 0; }
  int Fd() const { return fd; }

  // Sets the line rate in baud, any rate above 0; false when the device refuses it.
  bool SetRate(std::int32_t baud);

  // Read time-outs in milliseconds. A read of n bytes ends when n bytes are in, when
  // intervalMs passes between two bytes (counted from the first byte on), or when
  // totalMultiplierMs * n + totalConstantMs has passed since the call began. A zero
  // interval or a zero total (multiplier and constant) is not used; with neither, a
  // read waits for all n bytes.
  void SetTimeouts(std::uint32_t intervalMs, std::uint32_t totalMultiplierMs, std::uint32_t totalConstantMs);

  // Reads up to n bytes under the time-outs. Returns the count read (0 when nothing
  // came in time), or -1 when the port is closed or the device failed.
  int Read(void* buffer, int n);
  // Writes all n bytes, waiting while the driver is full. False when the device failed.
  bool Write(const void* buffer, int n);

  // Raise (true) or lower (false) a modem line. A pseudo-terminal has no modem lines
  // and refuses the request: that counts as done.
  bool SetRts(bool on);
  bool SetDtr(bool on);

  // True once a read or write met a device error (the device went away, a hang-up):
  // later reads would fail at once instead of waiting for their time-out.
  bool Failed() const { return failed; }

private:
  bool SetModemLine(int line, bool on);

  int fd = -1;
  bool failed = false;
  std::uint32_t readInterval = 0;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
};
