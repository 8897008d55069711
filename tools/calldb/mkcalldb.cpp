// mkcalldb: writes a call database file, as a sample disc folder, from a CSV
// file of stations or from generated fictional stations.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/infoword.h"
#include "tools/calldb/csvstations.h"
#include "tools/calldb/generator.h"
#include "tools/calldb/recordfile.h"
#include "tools/calldb/uls.h"
#include "tools/replacefile.h"

namespace {

constexpr std::uint32_t kDefaultCount = 515000;

std::string UsageText() {
  char text[2048];
  std::snprintf(text, sizeof text,
                "usage: mkcalldb DISC [--count N]   generated fictional stations (N: %u by default)\n"
                "       mkcalldb DISC --csv FILE    the stations of a CSV file\n"
                "       mkcalldb DISC --uls FOLDER  the active licences of the public amateur licence\n"
                "                                   dump EN.dat, HD.dat, AM.dat in FOLDER (call line:\n"
                "                                   operator class, expiry month and year)\n"
                "       mkcalldb --help | --version\n"
                "\n"
                "Writes DISC/cdb0/quorbit.129, the call database of a disc folder, sorted for the\n"
                "lookup; run qlook in DISC to search it.\n"
                "\n"
                "FILE starts with the row call,first,middle,last,suffix,street,city,state,zip,class,pair,code\n"
                "(class, pair and code are the last three items of the call line). A call is at most\n"
                "two letters, a digit and at most three letters or digits. A row whose call cannot be\n"
                "keyed, whose fields are too long or whose call has the key of an earlier row is\n"
                "refused, and nothing is written. Letters outside ASCII (UTF-8, or else Latin-1)\n"
                "are written as their base letters, JOS\xC3\x89 as JOSE.\n"
                "\n"
                "Generated station n (record n, from 0) is n in mixed radix, least significant first:\n"
                "prefix (K N W AA KA KB KC KD NA WA), third, second, first suffix letter (A-Z), digit.\n"
                "So record 0 is K0AAA, 1 N0AAA, 9 WA0AAA, 10 K0AAB, 260 K0ABA; at most %u stations.\n",
                kDefaultCount, kGeneratedMax);
  return text;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "mkcalldb: %s\n", message.c_str());
  return 1;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "mkcalldb: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'mkcalldb --help'.\n");
  return 2;
}

bool ParseCount(const std::string& text, std::uint32_t& count) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value > kGeneratedMax) return false;
  count = static_cast<std::uint32_t>(value);
  return true;
}

int Write(const std::string& disc, std::vector<Record>& records) {
  SortRecords(records);
  std::string failure = WriteDisc(disc, records);
  return failure.empty() ? 0 : Fail(failure);
}

int FromCsv(const std::string& disc, const std::string& csv) {
  std::vector<Station> stations;
  std::string failure = ReadCsvStations(csv, stations);
  if (!failure.empty()) return Fail(failure + "; nothing written");
  std::vector<Record> records;
  records.reserve(stations.size());
  for (const Station& s : stations) records.push_back(MakeRecord(s));
  const int status = Write(disc, records);
  if (status == 0) {
    std::fprintf(stderr, "%zu station%s written to %s\n", records.size(),
                 records.size() == 1 ? "" : "s", disc.c_str());
  }
  return status;
}

int Generated(const std::string& disc, std::uint32_t count) {
  std::vector<Record> records;
  records.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) records.push_back(MakeRecord(GeneratedStation(n)));
  return Write(disc, records);
}

}  // namespace

int main(int argc, char** argv) {
  const int answered = dos::AnswerInfoWord(argc, argv, "mkcalldb", UsageText().c_str());
  if (answered >= 0) return answered;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0].empty() || args[0][0] == '-') return UsageError("the first argument is the disc folder");
  const std::string& disc = args[0];
  replacefile::CatchSignals();
  if (args.size() == 1) return Generated(disc, kDefaultCount);
  if (args.size() == 3 && args[1] == "--csv") return FromCsv(disc, args[2]);
  if (args.size() == 3 && args[1] == "--uls") return uls::WriteDiscFromDump(disc, args[2]);
  if (args.size() == 3 && args[1] == "--count") {
    std::uint32_t count;
    if (!ParseCount(args[2], count)) {
      return UsageError("the count must be a number from 0 to " + std::to_string(kGeneratedMax));
    }
    return Generated(disc, count);
  }
  return UsageError("unknown arguments");
}
