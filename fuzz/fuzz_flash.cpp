// Random handheld memory through the flash readers' decoding: the type-300 directory, record
// information, events and trace conversion; the type-100 directory entries, event tables,
// text information and the samples' text round trip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "modules/flash/reader/TQn2Flash.h"
#include "modules/flash/reader/TQn4Flash.h"

namespace {

// The input repeated (or cut) to n bytes, so that short inputs still fill a whole block.
std::vector<std::uint8_t> Fill(const std::uint8_t* data, std::size_t size, std::size_t n) {
  // The 0xFF filling survives only when the input is empty, where the early return also avoids a
  // modulo by zero. Otherwise bytes a, b, c with n = 5 give a, b, c, a, b.
  std::vector<std::uint8_t> out(n, 0xFF);
  if (size == 0) return out;
  for (std::size_t i = 0; i < n; ++i) out[i] = data[i % size];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    TQn4Flash reader;
    std::vector<std::uint8_t> directory = Fill(data, size, TQn4Flash::kDirectoryEntries * TQn4Flash::kEntrySize);
    reader.TakeDirectory(directory.data());
    // Starting 7 bytes in puts the block out of step with the directory, so the two differ even
    // though they share one input. Inputs of 7 bytes or fewer are used whole.
    std::vector<std::uint8_t> block = Fill(data + (size > 7 ? 7 : 0), size > 7 ? size - 7 : size, TQn4Flash::kTraceBlock);
    std::vector<std::int16_t> samples(TQn4Flash::kSamples);
    // Needs kTraceBlock to be at least twice kSamples, as the copy has no check of its own.
    std::memcpy(samples.data(), block.data(), samples.size() * 2);
    for (int i = 0; i < reader.MaxRecords(); ++i) {
      TFlashRecordInfo info;
      if (reader.GetRecordInfo(i, &info) != 0) continue;
      if (i > 2) continue;  // a few conversions per input keep the fuzzer fast
      TSorData trace;
      reader.FillSor(&trace, info, samples.data());
      reader.TakeEvents(block.data(), &trace);
      TSorFile image(nullptr, "m");
      trace.Write(image);
    }
  }
  {
    TQn2Flash reader;
    // The 128 entries of 32 bytes fill the first 4096 bytes and the 128 event tables of 64 bytes
    // run on to 12288, so the 12 pages must cover that much.
    std::vector<std::uint8_t> pages = Fill(data, size, 12 * TQn2Flash::kPageSize);
    for (int e = 0; e < 128; ++e) reader.Directory[e] = TQn2Flash::DecodeEntry(pages.data() + 32 * e);
    for (int t = 0; t < 128; ++t)
      reader.EventTables[t] = TQn2Flash::DecodeEventTable(pages.data() + 4 * 1024 + 64 * t);
    for (int i = 0; i < 128; ++i) {
      TFlashRecordInfo info;
      reader.GetRecordInfo(i, &info);
      reader.DeleteRecord(i);
    }
    std::string text(reinterpret_cast<const char*>(data), size < 254 ? size : 254);
    // Without a NUL, find() gives npos and substr() keeps the whole text.
    text = text.substr(0, text.find('\0'));
    try {
      // A TFlashConvertError is an accepted result here; any other exception escapes and ends the
      // run.
      reader.TakeTextInfo(text);
    } catch (const TFlashConvertError&) {
    }
    std::string samplesText = TQn2Flash::SamplesText(pages.data(), 2);
    std::vector<double> samples(512);
    TQn2Flash::ParseSamples(samplesText.c_str(), 512, samples.data());
    std::string raw(reinterpret_cast<const char*>(data), size);
    TQn2Flash::ParseSamples(raw.c_str(), 64, samples.data());
    for (double s : samples) TQn2Flash::SampleLevel(s, reader.Data.LevelOffset);
    if (reader.Data.AllocateLevels(512)) {
      for (int i = 0; i < 512; ++i) reader.Data.Levels[i] = TQn2Flash::SampleLevel(samples[i], reader.Data.LevelOffset);
      reader.Data.Points = 512;
      reader.Data.PointsRead = 512;
      // The index comes straight from the input: a byte of 150 gives 1.5, and 0 gives 0. It has to
      // be set before ComputeResolution(), whose result is copied below.
      reader.Data.RefractiveIndex = reader.Directory[0].IndexBytes[0] * 0.01;
      reader.Data.ComputeResolution();
      TSorData trace;
      std::uint32_t points = 512;
      double resolution = reader.Data.Resolution;
      // The count of 1 matches the single points and resolution values passed by address.
      reader.Data.FillFixedParameters(&trace, 1, &points, &resolution);
      reader.Data.FillDataPoints(&trace);
    }
  }
  return 0;
}
