// A log of 100,000 contacts turned into the call list, and the mark step:
// the same log marked from a label file of 2,048 blocks and its print
// record; and the QSO labels and the bureau's pile of a log of as many
// contacts, a third of them with stations abroad. The logs are made here, in
// the shapes loggers write.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/printrecord.h"
#include "tests/support/files.h"
#include "tools/calldb/generator.h"
#include "tools/calllist/labels.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/marksent.h"
#include "tools/calllist/prefixlist.h"
#include "tools/calllist/printed.h"
#include "tools/calllist/qsolabels.h"

namespace {

constexpr int kContacts = 100000;

std::string Field(const char* name, const std::string& value) {
  std::string field = "<";
  field.append(name).append(":").append(std::to_string(value.size())).append(">").append(value).append(" ");
  return field;
}

// Contacts of 20,000 stations, each worked five times; most owed a card, a
// few portable, some with a manager or already sent.
const std::string& Log() {
  static const std::string log = [] {
    std::string s = "Generated log <ADIF_VER:5>3.1.4 <PROGRAMID:5>bench <EOH>\r\n";
    for (int n = 0; n < kContacts; ++n) {
      std::string call = GeneratedStation(static_cast<std::uint32_t>(n % 20000)).call;
      if (n % 17 == 0) call.insert(0, "KH6/");
      if (n % 13 == 0) call += "/P";
      s += Field("CALL", call) + Field("QSO_DATE", "2024" + std::to_string(1001 + n % 28)) + Field("TIME_ON", "1200") +
           Field("BAND", n % 2 ? "20M" : "40m") + Field("MODE", n % 3 ? "SSB" : "CW") + Field("RST_SENT", "59") +
           Field("RST_RCVD", "57") + Field("NAME", "Operator") + Field("QSL_SENT", n % 10 == 0 ? "Y" : "R") +
           Field("QSL_SENT_VIA", n % 4 ? "B" : "D");
      if (n % 11 == 0) s += Field("QSL_VIA", "W1AW");
      s += "<EOR>\r\n";
    }
    return s;
  }();
  return log;
}

void BM_CallList(benchmark::State& state) {
  const std::string& log = Log();
  calllist::Choice choice;
  calllist::ListResult result;
  for (auto _ : state) {
    calllist::MakeList(log.data(), log.size(), choice, result);
    benchmark::DoNotOptimize(result.list.data());
  }
  state.counters["contacts"] = static_cast<double>(result.read);
  state.counters["lines"] = static_cast<double>(result.listed);
}
BENCHMARK(BM_CallList)->Unit(benchmark::kMillisecond);

// The label file of a search of the first 2,048 lines: a block for each,
// every tenth with no address (the callbook's "improper format" answer).
std::string Labels(const calllist::ListResult& list) {
  std::string labels;
  for (const calllist::Station& s : list.stations) {
    if (s.line == 0 || s.line > 2048) continue;
    const char* address =
        s.line % 10 == 0 ? "\r\n\r\n\r\n" : "ADA C ABERNATHY\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n";
    labels += "\x0E* " + s.heading + " *\r\n" + address + "\r\n\r\n";
  }
  return labels;
}

// The print record of that search and of a print run of all its blocks.
std::string Record(const std::string& labels, std::size_t blocks) {
  dos::PrintRecordLine search, print;
  search.kind = dos::RecordKind::kSearch;
  search.time = print.time = 1709294400;
  std::strcpy(search.label_name, "LABRIX.LBL");
  std::strcpy(print.label_name, "LABRIX.LBL");
  search.first = 1;
  search.count = static_cast<std::int64_t>(blocks);
  print.kind = dos::RecordKind::kPrint;
  std::strcpy(print.target, "/dev/usb/lp0");
  const dos::BlockDigest digest =
      dos::DigestBlocks(reinterpret_cast<const unsigned char*>(labels.data()), labels.size(), -1);
  print.blocks = digest.blocks;
  std::strcpy(print.digest, digest.hex);
  static char line[dos::kRecordLineMax];
  std::string record;
  for (const dos::PrintRecordLine* l : {&search, &print}) {
    record.append(line, dos::FormatRecordLine(*l, line, sizeof line)).append("\r\n");
  }
  return record;
}

// What the mark step does after reading its files: the log gone through
// again, the label file and its print record read, the contacts chosen and
// the log written.
void BM_MarkStep(benchmark::State& state) {
  const std::string& log = Log();
  calllist::Choice choice;
  choice.mark = true;
  calllist::ListResult result;
  calllist::MakeList(log.data(), log.size(), choice, result);
  const std::string labels = Labels(result);
  const std::string record = Record(labels, calllist::LabelBlocks(labels.data(), labels.size()).size());
  calllist::Marking marking;
  for (auto _ : state) {
    calllist::MakeList(log.data(), log.size(), choice, result);
    const std::vector<calllist::LabelBlock> blocks = calllist::LabelBlocks(labels.data(), labels.size());
    const calllist::PrintedBlocks printed = calllist::ReadPrintRecord(record, "LABRIX.LBL", labels, blocks.size());
    const calllist::PartLabels part =
        calllist::LabelsOf(blocks, static_cast<std::size_t>(printed.print.blocks), printed.sources);
    std::vector<const calllist::PartLabels*> parts(result.parts, nullptr);
    parts[0] = &part;
    calllist::MarkLabelled(result, parts, 0, marking);
    const std::string marked = calllist::MarkedLog(log.data(), log.size(), marking.edits, "20240301");
    benchmark::DoNotOptimize(marked.data());
  }
  state.counters["contacts"] = static_cast<double>(result.read);
  state.counters["blocks"] = static_cast<double>(marking.printed);
  state.counters["marked"] = static_cast<double>(marking.marked);
}
BENCHMARK(BM_MarkStep)->Unit(benchmark::kMillisecond);

// 20,000 stations worked five times each: two in three in the US, the
// others abroad under the prefixes of 24 countries, one in seven of those
// with a manager.
const std::string& DxLog() {
  static const char* const kPrefixes[] = {"DL", "G",  "M0", "F",  "I",  "IT9", "EA", "JA", "VE3", "VA2", "VK2", "VK4",
                                          "9A", "4X", "OH", "SM", "LA", "PA",  "ON", "OK", "SP",  "HA",  "YU",  "ZL1"};
  static const std::string log = [] {
    std::string s = "Generated log <ADIF_VER:5>3.1.4 <PROGRAMID:5>bench <EOH>\r\n";
    for (int n = 0; n < kContacts; ++n) {
      const std::uint32_t station = static_cast<std::uint32_t>(n % 20000);
      std::string call = GeneratedStation(station).call;
      if (station % 3 == 0)
        call = kPrefixes[station % 24] + std::to_string(station % 10) + call.substr(call.size() - 3);
      s += Field("CALL", call) + Field("QSO_DATE", "2024" + std::to_string(1001 + n % 28)) +
           Field("TIME_ON", std::to_string(1000 + n % 1300)) + Field("BAND", n % 2 ? "20M" : "40m") +
           Field("MODE", n % 3 ? "SSB" : "MFSK") + Field("SUBMODE", n % 3 ? "" : "FT4") + Field("RST_SENT", "59") +
           Field("QSL_SENT", "R") + Field("QSL_RCVD", n % 5 ? "N" : "Y");
      if (station % 21 == 0) s += Field("QSL_VIA", "VIA DL" + std::to_string(station % 10) + "MGR");
      s += "<EOR>\r\n";
    }
    return s;
  }();
  return log;
}

// The card step after reading its files: the log gone through, the prefix
// list and the label file read, the QSO labels and the pile made.
void BM_CardLabels(benchmark::State& state) {
  const std::string& log = DxLog();
  const std::string cty = testsupport::ReadFile("/usr/share/hamradio-files/cty.csv");
  calllist::Choice choice;
  choice.cards = true;
  calllist::ListResult result;
  calllist::MakeList(log.data(), log.size(), choice, result);
  const std::string labels = Labels(result);
  calllist::CardLabels cards;
  for (auto _ : state) {
    calllist::MakeList(log.data(), log.size(), choice, result);
    calllist::PrefixList prefixes;
    std::string why;
    if (!calllist::ReadPrefixList(cty.data(), cty.size(), prefixes, why)) state.SkipWithError(why.c_str());
    const std::vector<calllist::LabelBlock> blocks = calllist::LabelBlocks(labels.data(), labels.size());
    calllist::MakeCardLabels(log.data(), result, {&blocks}, &prefixes, cards);
    benchmark::DoNotOptimize(cards.bureau.data());
  }
  state.counters["contacts"] = static_cast<double>(result.read);
  state.counters["qso_labels"] = static_cast<double>(cards.direct_labels);
  state.counters["bureau_labels"] = static_cast<double>(cards.bureau_labels);
}
BENCHMARK(BM_CardLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
