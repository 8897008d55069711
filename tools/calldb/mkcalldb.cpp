// mkcalldb: writes a call database file, as a sample disc folder, from
// generated fictional stations, a CSV file of stations or the public
// licence files.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "dos/names.h"
#include "host/infoword.h"
#include "tools/calldb/csvstations.h"
#include "tools/calldb/fitting.h"
#include "tools/calldb/generator.h"
#include "tools/calldb/recordfile.h"
#include "tools/calldb/uls.h"
#include "tools/givenname.h"
#include "tools/replacefile.h"

namespace {

// Used when no --count is given. ParseCount checks only a typed number, so this value must itself
// stay within kGeneratedMax.
constexpr std::uint32_t kDefaultCount = 515000;

// The help, made once: the generated stations' numbers from their constants.
const infoword::ProgramHelp& Help() {
  // Static because the help returned below keeps only a pointer to the text; a local string would
  // be gone once Help returns.
  static const std::string usage =
      std::string(
          "usage: mkcalldb DISC [--count N]\n"
          "       mkcalldb DISC --csv FILE [--report REPORT] [--force]\n"
          "       mkcalldb DISC --uls WEEKLY [DAILY...] [--given-order] [--report REPORT] [--force]\n"
          "       mkcalldb --help | --version\n"
          "\n"
          "Writes DISC/cdb0/quorbit.129, the call database of a disc folder, sorted for the\n"
          "lookup; run qlook in DISC to search it. Ends with a summary on standard error.\n"
          "\n"
          "Names and addresses are made to fit the label's 31 characters a line, only as far\n"
          "as needed: a street by the Postal Service's standards (periods and commas removed;\n"
          "AVENUE AVE, NORTHWEST NW, APARTMENT APT, never inside the street's name), a first\n"
          "name as its initial, a club's name with ARC, ARA, ARS, ASSN. With --uls a street\n"
          "then gives up words that hold no number (a building's letter, a unit's designator\n"
          "as #, words of its name) and what still does not fit is cut after a whole word.\n"
          "REPORT lists, tab-separated, every station that lost something (call, field, the\n"
          "text written, the whole text).\n"
          "\n"
          "FILE starts with the row call,first,middle,last,suffix,street,city,state,zip,class,pair,code\n"
          "(class, pair and code are the last three items of the call line). A call is at most\n"
          "two letters, a digit and at most three letters or digits. A row whose call cannot be\n"
          "keyed, whose fields are still too long or whose call has the key of an earlier row\n"
          "is refused, and nothing is written. Letters outside ASCII (UTF-8, or else Latin-1)\n"
          "are written as their base letters, JOS\xC3\x89 as JOSE.\n"
          "\n"
          "Generated station n (record n, from 0) is n in mixed radix, least significant first:\n"
          "prefix (K N W AA KA KB KC KD NA WA), third, second, first suffix letter (A-Z), digit.\n"
          "So record 0 is K0AAA, 1 N0AAA, 9 WA0AAA, 10 K0AAB, 260 K0ABA; "
          "at most ") +
      std::to_string(kGeneratedMax) +
      " stations.\n"
      "Generated stations are fictional: their disc gets the sample mark DISC/cdb0/sample,\n"
      "and no log is marked sent from its labels. A CSV or licence disc removes the mark.\n";
  static const std::string count =
      "generated fictional stations, N of them (" + std::to_string(kDefaultCount) + " by default)";
  static const infoword::OptionLine options[] = {
      {"--count N", count.c_str()},
      {"--csv FILE", "the stations of a CSV file"},
      {"--uls WEEKLY [DAILY...]", "the active licences of the weekly l_amat.zip, then the dailies l_am_*.zip"},
      {"--given-order", "applies the dailies in the order given, not by the dates of their counts files"},
      {"--report REPORT", "also lists every station that lost part of a name, street or city"},
      {"--force",
       "writes the disc even where it is refused: no station, more than 1 % of a table's rows rejected or folded, a "
       "table cut short"},
      infoword::kHelpLine,
      infoword::kVersionLine,
  };
  // These numbers must agree with what the code returns: Fail gives 1, UsageError gives 2.
  static const infoword::ExitLine exits[] = {
      {0, "written; --help, --version"},
      {1, "the input was refused or unreadable, the disc not written, or memory ran out (the old disc stays)"},
      {2, "a wrong command line, or a --report that names the database, an input or no regular file"},
      infoword::kUnwrittenLine,
  };
  static const infoword::ProgramHelp help{"mkcalldb", usage.c_str(), options, exits};
  return help;
}

// Returns the exit status, so a caller can end with "return Fail(...)"; for a run that the command
// line did not spoil.
int Fail(const std::string& message) {
  std::fprintf(stderr, "mkcalldb: %s\n", message.c_str());
  return 1;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "mkcalldb: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'mkcalldb --help'.\n");
  return 2;
}

// The command line after DISC.
struct Options {
  enum Mode { kGenerated, kCsv, kUls } mode = kGenerated;
  // Null until --count, --csv or --uls is read, so it also tells a default kGenerated from one
  // asked for with --count.
  const char* mode_word = nullptr;  // the option that set the mode
  std::uint32_t count = kDefaultCount;
  std::string csv;
  std::vector<std::string> sources;
  bool given_order = false;
  bool force = false;
  std::string report;
};

// Leaves `count` alone when it returns false. 0 is accepted, and so is 1757600; 1757601 is not.
bool ParseCount(const std::string& text, std::uint32_t& count) {
  // The digit test turns away the signs and leading blanks strtoul would accept. With nine
  // characters at most the value is no more than 999,999,999, which fits 32 bits, so the
  // conversion cannot overflow.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value > kGeneratedMax) return false;
  count = static_cast<std::uint32_t>(value);
  return true;
}

// A lone "-" and an empty word are not options; they count as plain arguments.
bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Reads the options; an empty text, else what is wrong, naming the word.
std::string ParseOptions(const std::vector<std::string>& args, Options& o) {
  // Index of the next unread word; args[0] is DISC, which Run has already checked.
  std::size_t i = 1;
  // The word after option args[i - 1], which needs one.
  auto value = [&](const char* what, std::string& out) -> std::string {
    // Only a word starting with "--" is taken for a forgotten value, so a file named -x.csv can be
    // given. It also means "--count -5" is refused by ParseCount as a bad number. On a refusal i
    // has not moved, so args[i - 1] is still the option itself.
    if (i >= args.size() || args[i].rfind("--", 0) == 0) return args[i - 1] + " needs " + what;
    out = args[i++];
    return {};
  };
  auto mode = [&](Options::Mode m, const char* word) -> std::string {
    // Any second mode option is refused, even the same one: "--count 5 --csv F" gives "--csv and
    // --count cannot be combined", "--csv F --csv G" gives "--csv is given twice".
    if (o.mode_word) {
      return std::string(word) + (o.mode_word == std::string(word)
                                      ? " is given twice"
                                      : std::string(" and ") + o.mode_word + " cannot be combined");
    }
    o.mode = m;
    o.mode_word = word;
    return {};
  };
  // Each pass takes one option with its values and stops at the first problem. Within a branch
  // every step runs only while `problem` is empty, so the earliest message is the one returned.
  while (i < args.size()) {
    const std::string& word = args[i++];
    std::string problem, text;
    if (word == "--count") {
      problem = mode(Options::kGenerated, "--count");
      if (problem.empty()) problem = value("a number", text);
      if (problem.empty() && !ParseCount(text, o.count)) {
        problem = "the count must be a number from 0 to " + std::to_string(kGeneratedMax) + ", not '" + text + "'";
      }
    } else if (word == "--csv") {
      problem = mode(Options::kCsv, "--csv");
      if (problem.empty()) problem = value("a FILE", o.csv);
    } else if (word == "--uls") {
      problem = mode(Options::kUls, "--uls");
      while (problem.empty() && i < args.size() && !IsOption(args[i])) o.sources.push_back(args[i++]);
      // The loop above ends at the first word IsOption accepts, so "--uls --force" arrives here
      // with no source.
      if (problem.empty() && o.sources.empty()) problem = "--uls needs the weekly archive or folder";
    } else if (word == "--report") {
      problem = value("a FILE", o.report);
    } else if (word == "--given-order") {
      o.given_order = true;
    } else if (word == "--force") {
      o.force = true;
    } else if (IsOption(word)) {
      problem = "unknown option '" + word + "'";
    } else {
      problem = "unexpected argument '" + word + "'";
    }
    if (!problem.empty()) return problem;
  }
  // Checked after the loop because options may come in any order: "--given-order --uls W" is
  // right, though the mode is not yet known when its first word is read.
  if (o.given_order && o.mode != Options::kUls) return "--given-order is for --uls";
  if (!o.report.empty() && o.mode == Options::kGenerated) return "--report is for --csv and --uls";
  if (o.force && o.mode == Options::kGenerated) return "--force is for --csv and --uls";
  return {};
}

// Why the report may not be written where it is named: a file other than
// a regular file, the disc's database, an input of the run. Empty when it
// may.
std::string ReportProblem(const Options& o, const std::string& disc, const std::vector<std::string>& inputs) {
  // An empty name means no report was asked for; FromCsv and WriteDisc's companion go by the same
  // rule.
  if (o.report.empty()) return {};
  struct stat st;
  const std::string named = "--report " + o.report;
  // stat follows links, so a link to a regular file passes while a folder or a device does not. A
  // path where stat fails, such as a file yet to be made, goes on to the name checks.
  if (stat(o.report.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return named + " is not a regular file";
  if (NamesDatabase(disc, o.report)) return named + " is the disc's database";
  if (const char* own = givenname::OwnName(o.report)) return named + " would replace the label program's " + own;
  for (const std::string& input : inputs) {
    // Compared as targets rather than as texts, since one file can be named by different paths.
    if (names::SameTarget(o.report.c_str(), input.c_str())) return std::string(named).append(" is the input ") += input;
  }
  return {};
}

void Written(std::size_t count, const std::string& disc) {
  std::fprintf(stderr, "%zu station%s written to %s\n", count, count == 1 ? "" : "s", disc.c_str());
}

int FromCsv(const std::string& disc, const Options& o) {
  // Checked before the CSV is read, so a bad --report ends with status 2 before any work is done
  // or anything is replaced.
  const std::string problem = ReportProblem(o, disc, {o.csv});
  if (!problem.empty()) return UsageError(problem);
  std::vector<Station> stations;
  fit::Log log;
  std::string failure = ReadCsvStations(o.csv, stations, log);
  if (!failure.empty()) return Fail(failure + "; nothing written");
  // A file with only its header row would otherwise replace a good database with an empty one.
  if (stations.empty() && !o.force) {
    return Fail(o.csv + " holds no station; nothing written, the disc is left as it was (--force writes it anyway)");
  }
  std::vector<Record> records;
  records.reserve(stations.size());
  // MakeRecord copies each field at its offset without checking its width, so the stations must
  // already satisfy StationProblem; a longer text would run into the next field.
  for (const Station& s : stations) records.push_back(MakeRecord(s));
  // WriteDisc writes the records in the order it gets them, and the lookup's search needs them in
  // key order.
  SortRecords(records);
  const Companion companion{o.report, log.Report()};
  // The companion goes along only when a report was named; WriteDisc then finishes writing both
  // files before it replaces either.
  failure = WriteDisc(disc, records, DiscKind::kStations, o.report.empty() ? nullptr : &companion);
  if (!failure.empty()) return Fail(failure);
  Written(records.size(), disc);
  // Printed only after the disc is written, so the counts never describe a run that failed.
  log.PrintSummary(stderr, o.report);
  return 0;
}

int FromUls(const std::string& disc, const Options& o) {
  uls::Plan plan;
  std::string error;
  // Must come before the report check, which needs the plan's list of inputs to compare the report
  // with.
  if (!uls::Prepare(o.sources, o.given_order, plan, error)) return Fail(error + "; nothing written");
  const std::string problem = ReportProblem(o, disc, plan.Inputs());
  if (!problem.empty()) return UsageError(problem);
  // Sorting, writing and the messages are left to this call; its result becomes the exit status.
  return uls::WriteDiscFromDump(disc, plan, o.report, o.force);
}

// A count of 0 writes a database without records and needs no --force, unlike an empty CSV.
int Generated(const std::string& disc, std::uint32_t count) {
  std::vector<Record> records;
  records.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) records.push_back(MakeRecord(GeneratedStation(n)));
  SortRecords(records);
  // kSample makes WriteDisc put the sample mark in place before the database, so fictional
  // stations are never shown as a real disc.
  const std::string failure = WriteDisc(disc, records, DiscKind::kSample);
  if (!failure.empty()) return Fail(failure);
  Written(records.size(), disc);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  // An option in first place means DISC was left out; without this test "mkcalldb --csv F" would
  // make a folder named "--csv".
  if (args.empty() || args[0].empty() || IsOption(args[0])) {
    return UsageError(args.empty() ? "the first argument is the disc folder"
                                   : "the first argument is the disc folder, not '" + args[0] + "'");
  }
  Options o;
  const std::string problem = ParseOptions(args, o);
  if (!problem.empty()) return UsageError(problem);
  const std::string& disc = args[0];
  // Called once the command line is accepted and before any branch starts to replace a file.
  replacefile::CatchSignals();
  switch (o.mode) {
    case Options::kCsv:
      return FromCsv(disc, o);
    case Options::kUls:
      return FromUls(disc, o);
    case Options::kGenerated:
      break;
  }
  return Generated(disc, o.count);
}

}  // namespace

int main(int argc, char** argv) {
  const int answered = infoword::AnswerInfoWord(argc, argv, Help());
  // A negative answer means the command line asked for no information and the run goes on;
  // otherwise it is the exit status.
  if (answered >= 0) return answered;
  // Memory runs out on an input far larger than the machine: a message, not
  // an abort.
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Printed as a fixed text and not through Fail, whose std::string argument may need memory
    // just when there is none.
    std::fprintf(stderr, "mkcalldb: out of memory\n");
    return 1;
  }
}
