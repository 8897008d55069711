// A whole run of labrix's largest call list, 2,048 labels, laid out on 5160
// sheets (69 pages) and written as PDF, in-process; the font is loaded once,
// outside the timing, as fontconfig's warm cache leaves it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "tools/labelsheet/sheetdrawing.h"

namespace {

std::string Labels(int count) {
  std::string bytes;
  for (int n = 0; n < count; ++n) {
    const std::string s = std::to_string(n);
    bytes.append("\x0E* QQ").append(s).append("CALL/P *\r\n");
    bytes.append("ROSALIND M QUILLFEATHER ").append(s).append("\r\n");
    bytes.append("12 HILL RD APT 4, BOX ").append(s).append("\r\n");
    bytes.append("ASHTON VT 05001\r\n\r\n\r\n");
  }
  return bytes;
}

cairo_status_t Discard(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<std::size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

void BM_Pdf2048Labels(benchmark::State& state) {
  sheets::Table table{};
  int line;
  char reason[256];
  sheets::Parse(table, sheets::kBuiltinTable, std::strlen(sheets::kBuiltinTable), line, reason, sizeof reason);
  drawing::Job job{};
  if (!drawing::LoadFont(job.font, reason, sizeof reason)) {
    state.SkipWithError(reason);
    return;
  }
  const std::string bytes = Labels(2048);
  job.data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  job.size = bytes.size();
  job.sheet = sheets::Find(table, "5160");
  job.title = "bench.pdf";
  std::size_t written = 0;
  for (auto _ : state) {
    drawing::Prepare(job);
    written = 0;
    if (!drawing::WritePdf(job, Discard, &written, reason, sizeof reason)) state.SkipWithError(reason);
  }
  if (job.pages != 69) state.SkipWithError("not 69 pages");
  state.counters["pages"] = job.pages;
  state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_Pdf2048Labels)->Unit(benchmark::kMillisecond);

}  // namespace
