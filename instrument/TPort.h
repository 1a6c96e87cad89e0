#pragma once
// The byte channel to an instrument. An identification module creates the concrete
// transport, the program owns it, and the measurement and utility modules drive the
// instrument through it without knowing which link is underneath. Programs and modules
// are built separately, so the fields and the order of the virtual operations below are
// part of the interface between them: add nothing, move nothing.
#include <cstdint>

class TPort {
public:
  TPort();
  TPort(const TPort&) = delete;
  TPort& operator=(const TPort&) = delete;

  // Virtual table, in this order in every binary.
  virtual ~TPort();                                                   // 1
  virtual void SetParams(const char* name, int rate, int timeOutMs);  // 2
  virtual int Open();                                                 // 3
  virtual void Close();                                               // 4
  virtual int Reset();                                                // 5
  virtual int SetLed(int on);                                         // 6
  virtual int WriteByte(int value);                                   // 7
  virtual int WriteWord(std::int16_t value);                          // 8
  virtual void Reserved1();                                           // 9
  virtual int Write(const std::uint8_t* buffer, int n);               // 10
  virtual int ReadByte(std::uint8_t* destination);                    // 11
  virtual int ReadWord(std::int16_t* destination);                    // 12
  virtual int ReadWordBE(std::int16_t* destination);                  // 13
  virtual int Read(std::uint8_t* buffer, int n);                      // 14
  virtual void Sleep(int ms);                                         // 15
  virtual int GetRate();                                              // 16
  virtual int GetBlockSize();                                         // 17
  virtual int Reserved2();                                            // 18
  virtual int SetQueues(int inputSize, int outputSize);               // 19

  // Error byte values left by Open.
  enum { kOpen = 0, kOpenFailed = 1, kGetStateFailed = 2, kSetStateFailed = 3, kNoDevice = 4 };

  char* Name = nullptr;        // heap copy of the name given to SetParams; null until then
  std::uint32_t Rate = 9600;   // transfer rate (baud on a serial line)
  std::uint32_t TimeOut = 300; // read time-out, ms
  std::uint8_t ResetMode = 0;  // form of Reset where a transport has two
  std::uint8_t Error = 0;      // outcome of the last Open
};

// Size of the pieces a transfer of `total` bytes is cut into on this port, in bytes: the
// whole transfer when the link takes any size (-1), the link's own limit when it has one,
// else by rate (64 bytes up to 200000 baud, 512 above). Callers that move records of
// recordSize bytes get a whole number of records, at least one.
int TransferPieceSize(TPort& port, int total, int recordSize = 1);
