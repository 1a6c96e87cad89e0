// The DSP device base against the simulated signal processor on the in-memory port:
// attach, identification, program images in both forms, memory commands, block transfers
// and the description text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "modules/measure/common/TDeviceDSP.h"
#include "sim/DspDevice.h"
#include "sim/MemoryPort.h"
#include "tests/support/TempDir.h"

namespace {

// The base with the step work left empty: only its own operations are under test.
class TTestDsp : public TDeviceDSP {
protected:
  void StartMeasure(TSorData*) override {}
  bool WaitStep() override { return true; }
  void ReadData(TSorData&, TRangeView&) override {}
  void StartPulses() override {}
  const char* MeasFilePath() const override { return Record.MeasFile; }
  std::uint16_t DeviceType() const override { return Record.DevType; }
  TUnitOTDR* Unit() override { return nullptr; }
  TString* NameText() override { return nullptr; }
  TString* SerialText() override { return nullptr; }
  int TraceCapacity() const override { return 0; }
};

// Fixture that joins a device to the simulator through the in-memory port. Tests check both ends:
// port.Written() holds the bytes that went out, while sim.Program and sim.Data show their effect.
// SetUp opens the port and fills the record but does not attach, so a test can still change info
// first.
class DeviceDSP : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(port.Open(), 0);
    info.Clock = 12.5;
    info.DevType = 620;
    info.SerialNumber = 0;
    info.Status = 101;  // command form
  }

  // Attaches the shared device again and so also clears an error left by an earlier step; several
  // tests call it midway for that reason. The status picks the access form: 101 the command form,
  // 102 the block form.
  void Attach(std::uint8_t status = 101) {
    info.Status = status;
    ASSERT_EQ(dsp.Attach(&info, &port), 0);
  }

  // Binary mode keeps bytes such as 0x0A as they are. The temporary stream closes at the end of
  // its statement, so the file is complete before the path is handed to a loader.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Program words holding text, three characters a word, the first in bits 23-16.
  void PutText(std::uint16_t address, const std::string& text) {
    // Padding with zeros to a multiple of three lets the loop read t[i + 1] and t[i + 2] for the
    // last word: "MFID ZD-41$" has 11 characters, becomes 12 and fills four words.
    std::string t = text;
    while (t.size() % 3) t.push_back('\0');
    for (std::size_t i = 0; i < t.size(); i += 3)
      sim.Program[address + i / 3] =
          std::uint32_t(std::uint8_t(t[i])) << 16 | std::uint32_t(std::uint8_t(t[i + 1])) << 8 | std::uint8_t(t[i + 2]);
  }

  // The port refers to sim and the device is attached to the port, so the declaration order
  // matters: dsp is destroyed before port, and port before sim.
  TTempDir dir;
  TDspDevice sim;
  TMemoryPort port{sim};
  TXKMDevInfo info;
  TTestDsp dsp;
};

}  // namespace

TEST_F(DeviceDSP, AttachKeepsTheRecordAndDerivesTheAccessForm) {
  struct Case {
    std::uint8_t status;
    int form;
  } cases[] = {{101, 0}, {102, 1}, {106, 1}, {107, 2}, {0, 0}};
  // One device is attached over and over, so the form has to be derived anew each time and not
  // carried over from the case before.
  for (const Case& c : cases) {
    info.Status = c.status;
    EXPECT_EQ(dsp.Attach(&info, &port), 0);
    EXPECT_EQ(dsp.AccessForm, c.form) << int(c.status);
    EXPECT_EQ(dsp.Record.DevType, 620);
  }
  // The clock of 12.5 set in SetUp gives 2000 / 12.5 = 160.
  EXPECT_DOUBLE_EQ(dsp.ClockPeriod(), 160.0);
}

TEST_F(DeviceDSP, AttachRefusesABadPortOrClock) {
  TTestDsp fresh;
  // A port already in error is refused before anything is kept: the port pointer stays null and
  // the record stays zero.
  port.Error = 2;
  EXPECT_EQ(fresh.Attach(&info, &port), 3);
  EXPECT_EQ(fresh.Port, nullptr);
  EXPECT_EQ(fresh.Record.DevType, 0);
  // The port error has to be cleared here, or its code 3 would hide the clock's code 7.
  port.Error = 0;
  // NaN compares false with everything and infinity is greater than zero, so a plain "not
  // positive" test would miss one or both of them.
  for (double clock : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    TTestDsp d;
    info.Clock = clock;
    EXPECT_EQ(d.Attach(&info, &port), 7) << clock;
    EXPECT_EQ(d.Port, nullptr);
  }
}

TEST_F(DeviceDSP, IdentifyPingsAgainAfterAZeroReply) {
  Attach();
  // A single zero reply is queued; identification must ping once more and then get the simulator's
  // usual reply.
  sim.PingReplies = {0};
  EXPECT_EQ(dsp.IdentifyDevice(), 1);
  EXPECT_EQ(dsp.Record.LinkReply, sim.LinkReply);
  EXPECT_EQ(dsp.Record.SerialNumber, sim.SerialNumber);
  EXPECT_EQ(dsp.AccessForm, 2);  // the simulator reports status 107

  Attach();
  sim.SetFault(TIdentDevice::kPing, TSimFault::Silent());
  EXPECT_EQ(dsp.IdentifyDevice(), 0);
  EXPECT_EQ(dsp.ErrorByte(), 3);
}

TEST_F(DeviceDSP, IdentifyChecksTheTypeRange) {
  Attach();
  dsp.TypeLow = 611;
  dsp.TypeHigh = 799;
  sim.DevType = 250;
  // Identify returns the error code itself, 0 meaning success, whereas IdentifyDevice returns 1
  // for success and leaves the code in ErrorByte. Type 250 lies below 611 and gives 5; 620 lies
  // inside the range.
  EXPECT_EQ(dsp.Identify(0), 5);
  Attach();
  sim.DevType = 620;
  EXPECT_EQ(dsp.Identify(0), 0);
}

TEST_F(DeviceDSP, BinaryImageLoadsWholeWords) {
  Attach();
  // Three bytes make a word, high byte first. Nine bytes fill 256 to 258, and EndAddress is the
  // first address after them, 259.
  std::string path = WriteFile("zd.bin", std::string("\x12\x34\x56\xAB\xCD\xEF\x01\x02\x03", 9));
  EXPECT_EQ(dsp.LoadProgram(path.c_str(), "BIN", 256), 0);
  EXPECT_EQ(sim.Program[256], 0x123456u);
  EXPECT_EQ(sim.Program[257], 0xABCDEFu);
  EXPECT_EQ(sim.Program[258], 0x010203u);
  EXPECT_EQ(sim.Program[259], 0u);
  EXPECT_EQ(dsp.Record.EndAddress, 259);
  EXPECT_EQ(dsp.LoadProgram(dir.File("absent.bin").c_str(), "BIN", 256), 2);
}

TEST_F(DeviceDSP, BitImageRoundTrip) {
  Attach();
  std::vector<std::uint32_t> words = {0x0A0B0C, 0xFFFFFF, 0x000001, 0x5A5A5A};
  std::string plain;
  for (std::uint32_t w : words) plain += {char(w >> 16), char(w >> 8), char(w)};
  // The stored form reverses the whole byte string, not each word, and then masks every byte. The
  // file therefore starts with the low byte of the last word and ends with 0x0A, the high byte of
  // the first, both masked.
  std::string stored(plain.rbegin(), plain.rend());
  for (char& c : stored) c = static_cast<char>(c ^ TDeviceDSP::kBitImageMask);
  std::string path = WriteFile("zd.bit", stored);
  EXPECT_EQ(dsp.LoadProgram(path.c_str(), "BIT", 0x200), 0);
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(sim.Program[0x200 + i], words[i]) << i;
  EXPECT_EQ(dsp.Record.EndAddress, 0x204);
}

TEST_F(DeviceDSP, TextImageWithABadAddressLineStillLoadsItsWords) {
  Attach();
  // The first word goes to 0x100. Neither "g12" nor the bad address "zz" uses up an address, so
  // 123456 lands at 0x101. The load reports 4 but still carries on into the data section, whose
  // single word at 0x40 sets EndAddress to 0x41.
  std::string path = WriteFile("zd.exe", "@P\n100\n00ABCD\ng12\n@P\nzz\n123456\n@D\n40\n7777\n");
  EXPECT_EQ(dsp.LoadProgram(path.c_str(), "EXE", 0), 4);
  EXPECT_EQ(sim.Program[0x100], 0xABCDu);
  EXPECT_EQ(sim.Program[0x101], 0x123456u);  // the address register went on
  EXPECT_EQ(sim.Data[0x40], 0x7777u);
  EXPECT_EQ(dsp.Record.EndAddress, 0x41);
}

TEST_F(DeviceDSP, LongTextImageIsSentInParts) {
  Attach();
  std::string text = "@P\n300\n";
  // Consecutive values make a lost, repeated or shifted part show up at the exact word where it
  // happens.
  for (int i = 0; i < 1500; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%06X\n", 0x100000 + i);
    text += line;
  }
  std::string path = WriteFile("long.exe", text);
  EXPECT_EQ(dsp.LoadProgram(path.c_str(), "EXE", 0), 0);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(sim.Program[0x300 + i], 0x100000u + i) << i;
  EXPECT_EQ(dsp.Record.EndAddress, 0x300 + 1500);
}

TEST_F(DeviceDSP, BlockFormTextImageIsReadBack) {
  Attach(102);
  std::string path = WriteFile("zd.exe", "@P\n180\n111111\n222222\n333333\n");
  EXPECT_EQ(dsp.LoadProgram(path.c_str(), "EXE", 0), 0);
  EXPECT_EQ(sim.Program[0x182], 0x333333u);
  sim.CorruptBlockReads = 1;  // the second read-back agrees
  EXPECT_EQ(dsp.LoadProgram(path.c_str(), "EXE", 0), 0);
  // With two bad read-backs both attempts disagree, and the load fails with 5.
  sim.CorruptBlockReads = 2;
  EXPECT_EQ(dsp.LoadProgram(path.c_str(), "EXE", 0), 5);
}

TEST_F(DeviceDSP, BootRunsTheProgram) {
  std::string path = WriteFile("zd.exe", "@P\n100\n0C0000\n");
  // The image path, file type and start address must be in info before Attach, because the device
  // works from its own copy of the record.
  std::strcpy(info.DspFile, path.c_str());
  std::strcpy(info.FileType, "EXE");
  info.StartAddress = 0x100;
  Attach();
  sim.ProgramStatus = 110;
  EXPECT_EQ(dsp.Identify(1), 0);
  EXPECT_TRUE(sim.Running);
  EXPECT_EQ(dsp.Record.ProgramStatus, 110);
  EXPECT_EQ(dsp.UnitCode, sim.Firmware1);
  // Once running with a matching status, identifying again asks only the status.
  std::size_t sent = port.Written().size();
  EXPECT_EQ(dsp.Identify(1), 0);
  // One more byte in the log proves that the image was not sent a second time.
  EXPECT_EQ(port.Written().size(), sent + 1);

  // A missing image fails the boot with error 10.
  TTestDsp other;
  std::strcpy(info.DspFile, dir.File("absent.exe").c_str());
  ASSERT_EQ(other.Attach(&info, &port), 0);
  EXPECT_EQ(other.Identify(1), 10);
}

TEST_F(DeviceDSP, BlockTransferBytesAndSplits) {
  Attach(102);
  for (int i = 0; i < 40; ++i) sim.Data[0x1234 + i] = static_cast<std::uint16_t>(0x1100 + i);
  std::uint8_t buffer[128] = {};
  ASSERT_NE(dsp.BlockTransfer(buffer, 'D', 0x1234, 0, 2), 0);
  // The last six bytes sent are the request: 0x20, a byte for memory and direction (0x00 for
  // reading D, 0x81 below for writing P), the address high byte first, then the count in words,
  // not bytes.
  std::vector<std::uint8_t> header(port.Written().end() - 6, port.Written().end());
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0x20, 0x00, 0x12, 0x34, 0x00, 0x02}));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), (std::vector<std::uint8_t>{0x11, 0x00, 0x11, 0x01}));

  std::uint8_t words[6] = {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03};
  std::size_t before = port.Written().size();
  ASSERT_NE(dsp.BlockTransfer(words, 'P', 0x0102, 1, 2), 0);
  std::vector<std::uint8_t> sent(port.Written().begin() + before, port.Written().end());
  EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x20, 0x81, 0x01, 0x02, 0x00, 0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03}));
  EXPECT_EQ(sim.Program[0x102], 0xABCDEFu);

  // BlockSize is in bytes. Words per transfer are that size divided by the word size (3 for P, 2
  // for D), rounded down but at least one. A size of 0 leaves a limit of 4096 bytes, which holds
  // 2048 data words or 1365 program words.
  struct Case {
    int blockSize;
    char memory;
    int count;
    int transfers;
  } cases[] = {
      {16, 'P', 12, 3},   // 5 words a transfer: 5 + 5 + 2
      {16, 'D', 8, 1},    // 8 words fit
      {1, 'P', 4, 4},     // smaller than a word: still one word a transfer
      {2, 'P', 3, 3},
      {0, 'D', 3000, 2},  // 6000 bytes: 2048 + 952 words
      {0, 'P', 1365, 1},  // 4095 bytes in one
  };
  for (const Case& c : cases) {
    port.BlockSize = c.blockSize;
    sim.BlockCommands = 0;
    std::vector<std::uint8_t> out(std::size_t(c.count) * 3);
    EXPECT_EQ(dsp.BlockTransfer(out.data(), c.memory, 0x1234, 0, c.count), c.count * (c.memory == 'P' ? 3 : 2));
    EXPECT_EQ(sim.BlockCommands, c.transfers) << c.blockSize << c.memory << c.count;
    if (c.memory == 'D') { EXPECT_EQ(out[0], 0x11); }  // words come back high byte first
  }
  port.BlockSize = 0;
  // BlockTransfer also returns 0 when it fails, so only the clear error byte shows that an empty
  // transfer is no error.
  EXPECT_EQ(dsp.BlockTransfer(buffer, 'D', 0, 0, 0), 0);
  EXPECT_EQ(dsp.ErrorByte(), 0);
}

TEST_F(DeviceDSP, NoReplyLatchesTheError) {
  struct Case {
    const char* what;
    int expected;
  } cases[] = {{"block read", 1}, {"word read", 6}, {"two-byte query", 1}};
  for (const Case& c : cases) {
    // Without a new attach the error latched by the previous case would stop this one before it
    // sent anything.
    Attach(102);
    sim.SilentReads = 1;
    std::uint8_t buffer[6];
    std::uint32_t w = 0;
    std::uint16_t q = 0;
    std::string what = c.what;
    int result = what == "block read" ? dsp.BlockTransfer(buffer, 'D', 0, 0, 3)
                 : what == "word read" ? dsp.ReadWordAt('D', 0, &w)
                                       : dsp.Query16(0x22, &q);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(dsp.ErrorByte(), c.expected) << c.what;
    // While the error is set nothing goes to the instrument.
    std::size_t sent = port.Written().size();
    EXPECT_EQ(dsp.ReadWordAt('D', 0, &w), 0);
    EXPECT_EQ(dsp.BlockTransfer(buffer, 'D', 0, 0, 3), 0);
    EXPECT_EQ(dsp.Jump(0x100), 0);
    // The unchanged byte count is the real proof of the latch, since a result of 0 could also come
    // from another unanswered read.
    EXPECT_EQ(port.Written().size(), sent) << c.what;
  }
  // Five bytes, least significant first; a short reply is error 21.
  Attach();
  port.Send({0x01, 0x02, 0x00, 0x00, 0x01});
  double v = 0;
  ASSERT_EQ(dsp.ReadWide5(&v), 1);
  EXPECT_DOUBLE_EQ(v, 1 + 2 * 256.0 + 4294967296.0);
  port.Send({0x01, 0x02});
  EXPECT_EQ(dsp.ReadWide5(&v), 0);
  EXPECT_EQ(dsp.ErrorByte(), 21);
}

TEST_F(DeviceDSP, ReadWordAssemblesTheReply) {
  Attach();
  sim.Program[0x50] = 0x123456;  // goes out as 0x34 0x12 0x56
  std::uint32_t w = 0;
  ASSERT_EQ(dsp.ReadWordAt('P', 0x50, &w), 1);
  EXPECT_EQ(w, 0x123456u);
  std::size_t n = port.Written().size();
  // A word read takes four bytes: 0x11 with the address 0x0050, high byte first, sets the program
  // address, then 0x23 asks for the word.
  EXPECT_EQ(std::vector<std::uint8_t>(port.Written().begin() + n - 4, port.Written().end()),
            (std::vector<std::uint8_t>{0x11, 0x00, 0x50, 0x23}));
  sim.Data[7] = 0xBEEF;
  ASSERT_EQ(dsp.ReadWordAt('D', 7, &w), 1);
  EXPECT_EQ(w, 0xBEEFu);
  // A memory letter other than P or D sends nothing.
  n = port.Written().size();
  EXPECT_EQ(dsp.SetAddress('X', 3), 0);
  EXPECT_EQ(port.Written().size(), n);
}

TEST_F(DeviceDSP, DeviceText) {
  // The text runs up to the '$', which is not copied, and the result is its length. Characters
  // before "MFID" are skipped, also when an earlier M starts something else. "MFIDx" is copied,
  // yet the result is 0.
  struct Case {
    const char* what;
    std::uint8_t status, fw1, fw2;
    std::uint16_t at;
    std::string stored, expected;
    int result;
  } cases[] = {
      {"command form, a = 256", 101, 1, 0, 256, "MFID ZD-49 v2$rest", "MFID ZD-49 v2", 13},
      {"block form, a = 256: 21-word blocks", 102, 1, 0, 256, "xxMFID ZD-49 v2$", "MFID ZD-49 v2", 13},
      {"block form, a = 512: 256-word blocks from 576", 102, 2, 0, 576, "MFID ZD-41$", "MFID ZD-41", 10},
      {"block form, 5 characters", 102, 1, 0, 256, "MFIDx$", "MFIDx", 0},
      {"block form, not MFID then MFID", 102, 1, 0, 256, "MXYZ MFID-7 unit$", "MFID-7 unit", 11},
  };
  // Memory is wiped for each case so that text left by the one before cannot be found, and a new
  // device is attached after the firmware numbers are set, since it reads them from its copy of
  // the record.
  for (const Case& c : cases) {
    sim.Program.assign(65536, 0);
    PutText(c.at, c.stored);
    info.Firmware1 = c.fw1;
    info.Firmware2 = c.fw2;
    TTestDsp d;
    info.Status = c.status;
    ASSERT_EQ(d.Attach(&info, &port), 0);
    char text[64];
    EXPECT_EQ(d.ReadDeviceText(text, sizeof text), c.result) << c.what;
    EXPECT_EQ(std::string(text), c.expected) << c.what;
  }
}
