// A full-capacity trace read of a ZD device on the in-memory port: the requests, the
// unpacking of the 3-byte sums, the checksums, the conversion to values and the seam
// corrections, at 15 360 points (two banks, plain) and 79 872 points (five banks, Z mode).
// The time includes the simulated instrument's side. Reports link_ratio: the host time
// over the time the same bytes take on a 921600-baud line (10 bits a byte); the goal is
// below 0.05.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/sor/TSorData.h"
#include "instrument/TParametersMF.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/measure/common/TLinCode.h"
#include "modules/measure/zd/TZD49.h"
#include "sim/MemoryPort.h"
#include "sim/ZdDevice.h"

namespace {

void BM_ZdRead(benchmark::State& state) {
  const bool z = state.range(0) > 20000;
  TZdDevice sim;
  sim.Firmware1 = 4;  // the program ends at 1024: the trace buffer's first word
  sim.Firmware2 = 0;
  sim.AnswerDelayMs = 0;
  sim.ChunkMs = 1;
  sim.SetDeviceText(z ? "MFID=ZD-700\r\nTS=1\r\nOVL=5\r\n" : "MFID=ZD-700\r\nTS=1\r\n");
  std::string unit = "[Unit]\r\nID=SMD/B\r\nTL=2\r\n";
  sim.UnitMemory = TZdDevice::UnitImage(unit);
  sim.AdcFullScale = 1023;
  sim.Signal.resize(90000);
  for (std::size_t i = 0; i < sim.Signal.size(); ++i) sim.Signal[i] = 0.8 * std::exp(-0.00005 * i);
  TMemoryPort port(sim);
  port.Open();
  port.Rate = 921600;
  TXKMDevInfo info;
  info.Status = sim.Status;
  info.DevType = sim.DevType;
  info.SerialNumber = sim.SerialNumber;
  info.Clock = sim.ClockWhole;
  info.Firmware1 = sim.Firmware1;
  info.Firmware2 = sim.Firmware2;
  TZD49 device;
  if (device.Attach(&info, &port) != 0) {
    state.SkipWithError("attach failed");
    return;
  }
  TParametersMF set;
  set.Unit = "SMD/B";
  set.LmaxNs = z ? 4000000 : 1000000;
  set.L1 = 0;
  set.L2 = set.LmaxNs;
  set.Serial = static_cast<std::int16_t>(z ? 4 : 1);
  set.Takt = static_cast<std::int16_t>(z ? 8 : 2);
  set.Sum = 1;
  set.PulseNs = 100;
  set.ScaleAVR = 63;
  set.AVR = 16;
  set.Options.crcMode = 1;
  set.Options.ModeZ = z ? 2 : 0;
  if (!device.ApplyParameters(set)) {
    state.SkipWithError("set-up failed");
    return;
  }
  device.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  device.WaitChunk(set);
  TSumScale& s = device.Scale;
  s.FullScaleSum = static_cast<std::uint32_t>(device.Adc->FullScale * device.SweepCount * set.Sum);
  s.ZeroSum = static_cast<std::uint32_t>(set.Sum * device.SweepCount) + s.FullScaleSum;
  s.Normalize();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::uint32_t> values(static_cast<std::size_t>(n));
  std::uint32_t full = 0, limit = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (!device.ReadTrace(0, 1, n, values.data(), &full, &limit)) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(values.data());
  }
  // What travelled for one read: 3 bytes a point and a checksum per 512-point piece.
  bytes = static_cast<std::size_t>(n) * 3 + (static_cast<std::size_t>(n) / 512 + 1) * 2;
  const double linkSeconds = bytes * 10.0 / 921600.0;
  state.counters["link_ms"] = linkSeconds * 1000;
  // Elapsed time over iterations x link time: the host's share of the line's time.
  state.counters["link_ratio"] =
      benchmark::Counter(linkSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ZdRead)->Arg(15360)->Arg(79872)->Unit(benchmark::kMillisecond);

// The host's work of one read step once the sums are in: the kept accumulator added, the
// spike filter, the tail correction, the linearity correction and the trace assembly, on
// a clean trace (range 0) and on one with a strong reflection every 500 points (range 1).
// Goal: under 10 ms at 79 872 points, linear in the point count.
void BM_ZdReadStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool peaks = state.range(1) != 0;
  TZD49 device;
  device.UnitObj = new TUnitOTDR("SMD/B", 1310, 1550);
  device.UnitObj->Tfrc = 1000;
  device.UnitObj->LF = 0.02;
  device.UnitObj->LF2 = 0.01;
  device.Serial = 4;
  device.Takt = 2;
  device.Opt.hwFilter = 0;
  device.Scale.NormFullScale = 1u << 24;
  TLinCode fresh;
  fresh.Main.Step = 1;
  fresh.Main.Count = n;
  fresh.Main.Allocate();
  for (int i = 0; i < n; ++i) {
    double v = 0.13 + 0.6 * std::exp(-0.00005 * i);
    if (peaks && i % 500 < 4) v = 1.0;
    fresh.Main.Data[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(v * (1u << 24));
  }
  fresh.FullScale = 1u << 24;
  fresh.Zero = static_cast<std::uint32_t>(0.13 * (1u << 24));
  fresh.Noise = 200;
  fresh.Sweeps = 960;
  fresh.NoiseStart = n - n / 10;
  fresh.NoiseLength = n / 10;
  TLinCode kept;
  kept.Assign(fresh);
  TSorData trace;
  for (auto _ : state) {
    TLinCode A;
    A.Assign(fresh);
    A.Accumulate(kept);
    device.Opt.hwFilter = 1;  // the spike filter runs with the hardware filter on,
    device.FilterSpikes(A);
    device.Opt.hwFilter = 0;  // the tail correction with it off: each measured once here
    device.CorrectTail(A);
    A.Linearize(device.UnitObj->LF, device.UnitObj->LF2);
    device.BuildTrace(&A, &trace);
    benchmark::DoNotOptimize(trace.DataPts->TNDP);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ZdReadStep)
    ->Args({15360, 0})
    ->Args({15360, 1})
    ->Args({79872, 0})
    ->Args({79872, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
