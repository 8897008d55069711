// FindCall on a file of 515,000 generated records: one lookup, a seek and a
// read of 129 bytes per record examined, as the lookup program makes it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qlook/calldb.h"
#include "tools/calldb/generator.h"
#include "tools/calldb/recordfile.h"

namespace {

const std::string& DiscFile() {
  // Made on the first call only and shared by both benchmarks. A file left by an earlier run is
  // kept if its size is exact: 515,000 records of 129 bytes make 66,435,000.
  static const std::string path = [] {
    std::string disc = QLOOK_BENCH_DISC;
    std::string file = disc + "/" + DefaultDatabasePath;
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || st.st_size != std::int64_t{RecordCount} * 129) {
      std::vector<Record> records;
      records.reserve(RecordCount);
      for (std::int32_t n = 0; n < RecordCount; ++n) {
        records.push_back(MakeRecord(GeneratedStation(static_cast<std::uint32_t>(n))));
      }
      std::string failure = WriteDisc(disc, records, DiscKind::kSample);
      if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    }
    return file;
  }();
  return path;
}

std::vector<std::string> Keys(bool present) {
  std::vector<std::string> keys;
  for (std::uint32_t n = 0; n < 64; ++n) {
    // With 515,000 records the product never wraps: the last n, 63, gives 504,693. The 64 stations
    // are therefore distinct and spread over nearly the whole range.
    std::string call = GeneratedStation(n * 8011 % RecordCount).call;
    CallKey6 key;
    KeyOfCall(call, key);
    std::string text(key.begin(), key.end());
    // Only the sixth character changes, so a missing key still shares its first five with a real
    // one.
    if (!present) text[5] = 'a';  // lower case sorts above every stored suffix
    keys.push_back(text + " ");
  }
  return keys;
}

void Lookup(benchmark::State& state, bool present) {
  TextFile file;
  if (!OpenText(file, DiscFile().c_str())) {
    state.SkipWithError("no database file");
    return;
  }
  // Built before the timed loop, so that making keys does not count as lookup time.
  std::vector<std::string> keys = Keys(present);
  char record[RecordSize];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindCall(file, record, keys[i].c_str(), RecordCount));
    i = (i + 1) % keys.size();
  }
  // The total of reads is divided by the iterations, and each iteration makes one lookup: 1,900
  // reads in 100 iterations would show as 19.
  state.counters["records_read"] =
      benchmark::Counter(static_cast<double>(file.reads), benchmark::Counter::kAvgIterations);
  CloseText(file);
}

void BM_FindCallFound(benchmark::State& state) { Lookup(state, true); }
void BM_FindCallMissing(benchmark::State& state) { Lookup(state, false); }

}  // namespace

BENCHMARK(BM_FindCallFound);
BENCHMARK(BM_FindCallMissing);
BENCHMARK_MAIN();
