// Loading a language of many string ids: the document already parsed (the string table's
// own work), and from its text (parsing included). Ids run in several sections, as the
// program's language files keep them, with a few defined twice.
#include <benchmark/benchmark.h>

#include <string>

#include "core/config/TIni.h"
#include "core/text/TStringResource.h"

namespace {

std::string LanguageText(int ids) {
  std::string text = "version=1\r\ncharset=1251\r\nfontname=Arial\r\n";
  for (int id = 0; id < ids; ++id) {
    if (id % 1000 == 0) text += "[Group" + std::to_string(id / 1000) + "]\r\n";
    text += std::to_string(id) + "=Text " + std::to_string(id) + "\\n\r\n";
  }
  text += "[Late]\r\n0=redefined\r\n";
  return text;
}

void BM_LanguageFromDocument(benchmark::State& state) {
  const int ids = static_cast<int>(state.range(0));
  std::string text = LanguageText(ids);
  TIni ini("");
  ini.ParseText(text.c_str(), text.size());
  for (auto _ : state) {
    TStringResource res;
    res.LoadFromIni(ini);
    benchmark::DoNotOptimize(res.GetString(ids - 1));
  }
  state.SetItemsProcessed(state.iterations() * ids);
}
BENCHMARK(BM_LanguageFromDocument)->Arg(1000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LanguageFromText(benchmark::State& state) {
  const int ids = static_cast<int>(state.range(0));
  std::string text = LanguageText(ids);
  for (auto _ : state) {
    TIni ini("");
    ini.ParseText(text.c_str(), text.size());
    TStringResource res;
    res.LoadFromIni(ini);
    benchmark::DoNotOptimize(res.GetString(ids - 1));
  }
  state.SetItemsProcessed(state.iterations() * ids);
}
BENCHMARK(BM_LanguageFromText)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Looking up every id of a 1M-id language once.
void BM_LanguageLookups(benchmark::State& state) {
  const int ids = static_cast<int>(state.range(0));
  TStringResource res;
  for (int id = 0; id < ids; ++id) res.SetString(id, "text");
  for (auto _ : state)
    for (int id = 0; id < ids; ++id) benchmark::DoNotOptimize(res.GetString(id));
  state.SetItemsProcessed(state.iterations() * ids);
}
BENCHMARK(BM_LanguageLookups)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
