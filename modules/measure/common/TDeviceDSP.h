#pragma once
// The base of the DSP instruments: the module's copy of the device record, the borrowed
// port, attach and re-identification, and the signal processor's memory commands,
// including loading and starting its program and reading the description text the
// program carries. Every operation that talks to the instrument does nothing while the
// error byte is set.
#include <cstdint>
#include <string>
#include <vector>

#include "instrument/TXKMDevInfo.h"
#include "plugin/TIdentDevCom.h"
#include "modules/measure/common/TMeasureDevice.h"

class TPort;

class TDeviceDSP : public TMeasureDevice {
public:
  // Every byte of a "BIT" program image is combined with this mask (the image is also
  // stored last byte first).
  static constexpr std::uint8_t kBitImageMask = 0xA5;
  // Bytes collected before a text image is sent; a longer image goes in parts.
  static constexpr std::size_t kTextImageBuffer = 4096;

  TDeviceDSP();

  virtual int Identify(int load);
  int Attach(TXKMDevInfo* info, TPort* port) override;

  int IdentifyDevice();
  int ReadStatus(std::uint8_t* status);
  int ReadInfo(TXKMDevInfo* info);
  int BootProgram(const char* path, const char* fileType, std::uint16_t start);
  // 0 ok, 2 cannot open, 3 binary file short, 4 bad address line, 5 read-back differs.
  int LoadProgram(const char* path, const char* fileType, std::uint16_t start);
  int LoadTextImage(const char* path);

  // Memory access. memory 'P': program memory (24-bit words), else data memory. With a
  // buffer the bytes are appended there instead of being sent.
  int SetAddress(char memory, std::uint16_t address, std::vector<std::uint8_t>* buffer = nullptr);
  int WriteWord(char memory, std::uint32_t value, std::vector<std::uint8_t>* buffer = nullptr);
  int PutWord16(std::uint16_t value, std::vector<std::uint8_t>* buffer = nullptr);
  int ReadWord(char memory, std::uint32_t* value);
  int ReadWordAt(char memory, std::uint16_t address, std::uint32_t* value);
  // mode 0 read, 1 write; count in words. Non-zero on success; 0 sets error 1.
  int BlockTransfer(std::uint8_t* buffer, char memory, std::uint16_t address, int mode, int count);
  int Query16(std::uint8_t command, std::uint16_t* value);
  int ReadWide5(double* value);
  int Jump(std::uint16_t address);
  int ReadDeviceText(char* buffer, int length);
  double ClockPeriod() const;
  // A failed step for the log: clears the error byte, asks the status (to resynchronise
  // the link), logs "<text>-res" with the number; answers the error byte.
  int LogStep(const char* text, int number);

  TIdentDevCom IdentDevCom;
  TXKMDevInfo Record;
  std::uint16_t UnitCode = 0;
  std::uint16_t AccessForm = 0;  // 0 command form, 1 block form, 2 block form with unit memory kind 2
  std::uint16_t TypeLow = 100;
  std::uint16_t TypeHigh = 20000;
  std::uint32_t Flags = 0;
  std::int32_t WaitSliceMs = 600;
  TPort* Port = nullptr;

private:
  void SetAccessForm();
  int Send(const std::vector<std::uint8_t>& bytes);
  int ReadExactly(std::uint8_t* buffer, int n);
  int TransferOnce(std::uint8_t* buffer, char memory, std::uint16_t address, int mode, int count);
  int ReadDeviceTextBlocks(char* buffer, int length, std::uint16_t address, int words);
  int ReadDeviceTextWords(char* buffer, int length, std::uint16_t address);
};
