#pragma once
// The ZTQ reflectometer: the QN-4's text command set ("INFO", "SETP", "MEAS", "DATA") over a
// byte stream whose replies come in pieces. Every reply is read with single-byte and
// 16-bit reads, each with its own time-out, and the acknowledgement byte on its own. The
// instrument has no "CALC": it averages until the next set-up.
//
// Only what differs from the QN-4 is here; the step protocol, the services, the view reads
// and the estimates are the QN-4's.
#include <cstdint>

#include "modules/measure/qn4/TQN4.h"

class TZTQ : public TQN4 {
public:
  static constexpr std::uint8_t kBusy = 0x07;    // first INFO byte of an instrument not ready yet
  static constexpr std::uint8_t kHello = 0x01;   // sent once the start-up text is drained
  static constexpr int kStartupLimit = 10000;    // start-up bytes tolerated at attach
  static constexpr int kInfoResends = 5;         // INFO sent again on a busy answer at most
  static constexpr int kInfoMaxAfterFirst = 254; // INFO bytes read after the first at most

  TZTQ();

  int Attach(TXKMDevInfo* info, TPort* port) override;
  int MeasStep(TSorData* trace, TRangeView* view, int* state) override;

  // ok set: the acknowledgement byte is read (none: error 1, another byte: error 22);
  // ok clear: the reply was already short, error 1 without reading.
  using TQN4::CheckAck;
  int CheckAck(bool ok);
  int OpenPort() override;
  int QueryInfo(char* text) override;
  void ParseInfo(const char* text) override;
  void SetParameters() override;
  void WaitChunk() override;
  // No CALC on this instrument: stopping is only a matter of no longer reading.
  void StopAveraging() override {}
  // The run is never told to stop: what it still reports is read and dropped.
  void DiscardStaleInput() override;
  void ReadDataBlock(int mode, int start, int step, int count, TDimCode& part) override;
  // Four bytes from the port, most significant first, as an IEEE single; 0 and result 0
  // when one of them did not come.
  using TQN4::ReadFloat;
  int ReadFloat(float* out);

  int LoadMeasParams(TSorData* trace, bool fast, const char* path) override;
  void TakeParameters() override;
  void FillSupplierParams() override;
  void BuildTrace() override;

  static constexpr std::int32_t kFixedGroupIndex = 147500;  // 1.475, as stored
};
