// mkcalllist: the call list TOLV.LBL of the label program from an ADIF log,
// one line per station owed a card; optionally the log again with those
// contacts marked sent.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "labrix/callrule.h"
#include "dos/names.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/wholefile.h"
#include "tools/replacefile.h"

namespace {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kBadLog = 1;
constexpr int kBadUsage = 2;
constexpr int kNothingToWrite = 3;
constexpr int kCannotWrite = 4;

// The status after --help or --version: an answer that could not be
// written is no success.
int Answered() { return std::fflush(stdout) == 0 ? kDone : kCannotWrite; }

void Usage(std::FILE* to) {
  std::fputs(
      "usage: mkcalllist LOG.adi [-o TOLV.LBL] [--all] [--since YYYYMMDD] [--via D,B,...]\n"
      "                  [--mark-sent OUT.adi]\n"
      "       mkcalllist --help | --version\n"
      "\n"
      "Writes the label program's call list TOLV.LBL from an ADIF log (ADI form): one\n"
      "line per station owed a card. The card goes to the contact's QSL_VIA when that\n"
      "is a call the label program can look up, else to its CALL.\n"
      "\n"
      "  -o FILE           the call list to write (TOLV.LBL by default; a tolv.lbl in\n"
      "                    another case is the same file)\n"
      "  --all             every contact, not only those whose QSL_SENT is R or Q\n"
      "  --since YYYYMMDD  only contacts whose QSO_DATE is that day or later\n"
      "  --via LETTERS     only contacts whose QSL_SENT_VIA is one of the letters,\n"
      "                    separated by commas (B bureau, D direct, E electronic,\n"
      "                    M manager)\n"
      "  --mark-sent FILE  also write the log to FILE with QSL_SENT Y and QSL_SDATE\n"
      "                    today (UTC; SOURCE_DATE_EPOCH sets today) for the chosen\n"
      "                    contacts, to import back into the logger\n"
      "\n"
      "What was done and left out is told on standard error. Exit status: 0 written;\n"
      "1 the log cannot be read, is ADX (XML) or holds no record; 2 bad command line;\n"
      "3 no line to write (nothing written); 4 a file cannot be written.\n",
      to);
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "mkcalllist: %s\n", message.c_str());
  return status;
}

int UsageError(const std::string& message) {
  Fail(kBadUsage, message);
  std::fputs("Try 'mkcalllist --help'.\n", stderr);
  return kBadUsage;
}

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool ValidDay(const std::string& day) {
  if (day.size() != 8 || !IsDigits(day)) return false;
  const int month = std::atoi(day.substr(4, 2).c_str());
  const int mday = std::atoi(day.substr(6, 2).c_str());
  return month >= 1 && month <= 12 && mday >= 1 && mday <= 31;
}

// "D,B" -> "DB"; false for anything but single letters between commas.
bool ViaLetters(const std::string& text, std::string& letters) {
  letters.clear();
  for (std::size_t at = 0;;) {
    const std::size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.size() != 1) return false;
    const char c = (item[0] >= 'a' && item[0] <= 'z') ? static_cast<char>(item[0] - 0x20) : item[0];
    if (c < 'A' || c > 'Z') return false;
    letters += c;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// Today in UTC as YYYYMMDD; SOURCE_DATE_EPOCH, when set, fixes it.
bool Today(char (&day)[9]) {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    if (!IsDigits(epoch) || std::string(epoch).size() > 15) return false;
    now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
  }
  std::tm tm{};
  return gmtime_r(&now, &tm) != nullptr && std::strftime(day, sizeof day, "%Y%m%d", &tm) == 8;
}

std::string Resolved(const char* path) {
  static char out[names::kPathMax];
  return names::Resolve(path, out, sizeof out) ? std::string(out) : std::string(path);
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The options besides --all that narrow the choice: "--since", "--via",
// "--since and --via", or empty.
std::string Filters(const calllist::Choice& choice) {
  std::string filters;
  if (!choice.since.empty()) filters = "--since";
  if (!choice.via.empty()) filters += filters.empty() ? "--via" : " and --via";
  return filters;
}

// Why the contacts not chosen were not.
std::string NotChosenReason(const calllist::Choice& choice) {
  const std::string filters = Filters(choice);
  if (filters.empty()) return "not owed a card";
  return choice.all ? "not matching " + filters : "not owed a card or not matching " + filters;
}

void TellDamage(const std::string& log, const calllist::ListResult& r) {
  for (const calllist::DamageNote& d : r.damage) {
    std::fprintf(stderr, "mkcalllist: %s: record %zu at byte offset %zu: %s; record skipped\n", log.c_str(),
                 d.record, d.offset, calllist::DamageText(d.damage));
  }
}

// What was read and chosen, `lines` what came of it, and what was left out.
void TellCounts(const std::string& log, const std::string& lines, const calllist::Choice& choice,
                const calllist::ListResult& r) {
  std::fprintf(stderr, "mkcalllist: %s: %s read, %zu chosen, %s\n", log.c_str(),
               Plural(r.read, "contact", "contacts").c_str(), r.chosen, lines.c_str());
  std::fprintf(stderr,
               "mkcalllist: left out: %zu %s, %zu repeating a station already written, %zu without a call, "
               "%zu with a call the US callbook cannot hold, %zu damaged\n",
               r.not_chosen, NotChosenReason(choice).c_str(), r.repeats, r.no_call, r.cannot_hold, r.damaged);
}

// Says why nothing is written when no contact gave a line.
int NothingToWrite(const calllist::Choice& choice, const calllist::ListResult& r) {
  if (r.chosen > 0) return Fail(kNothingToWrite, "no chosen contact gave a line; nothing written");
  const std::string filters = Filters(choice);
  if (choice.all) return Fail(kNothingToWrite, "no contact matches " + filters + "; nothing written");
  return Fail(kNothingToWrite, "no contact is owed a card (QSL_SENT R or Q)" +
                                   (filters.empty() ? std::string() : " and matches " + filters) +
                                   "; many logs leave QSL_SENT empty: --all takes every contact; nothing written");
}

// `bytes` written and flushed to the disc beside `path`, ready to replace it.
bool Stage(replacefile::File& file, const std::string& path, const std::string& bytes) {
  if (!replacefile::Begin(file, path.c_str(), 0666)) return false;
  replacefile::Write(file, bytes.data(), bytes.size());
  return replacefile::Close(file);
}

// Why a file is not written, named by what failed: its folder, the temporary
// file or the file itself.
std::string WhyNotWritten(const replacefile::File& file) {
  std::string name = file.path;
  if (file.failed == replacefile::Failed::kTemporary) name = file.temp;
  if (file.failed == replacefile::Failed::kFolder) {
    const std::size_t slash = name.rfind('/');
    name = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  }
  return name + ": " + replacefile::Why(file);
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"all", no_argument, nullptr, 'a'},       {"since", required_argument, nullptr, 's'},
      {"via", required_argument, nullptr, 'v'}, {"mark-sent", required_argument, nullptr, 'm'},
      {"help", no_argument, nullptr, 'h'},      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  calllist::Choice choice;
  const char* list_name = "TOLV.LBL";
  const char* out_name = nullptr;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o': list_name = optarg; break;
      case 'a': choice.all = true; break;
      case 's':
        if (!ValidDay(optarg)) return UsageError("--since wants a day as YYYYMMDD, not '" + std::string(optarg) + "'");
        choice.since = optarg;
        break;
      case 'v':
        if (!ViaLetters(optarg, choice.via)) {
          return UsageError("--via wants letters separated by commas (such as D,B), not '" + std::string(optarg) + "'");
        }
        break;
      case 'm': out_name = optarg; break;
      case 'h': Usage(stdout); return Answered();
      case 'V': std::printf("mkcalllist %s\n", MKCALLLIST_VERSION); return Answered();
      case ':': return UsageError(std::string(argv[optind - 1]) + " wants a value");
      default: return UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
    }
  }
  if (optind == argc) return UsageError("no log given");
  if (argc - optind > 1) return UsageError("one log only: '" + std::string(argv[optind + 1]) + "' is one too many");
  choice.mark = out_name != nullptr;

  const std::string log = Resolved(argv[optind]);
  const std::string list = Resolved(list_name);
  const std::string out = out_name ? Resolved(out_name) : std::string();
  char today[9] = "";
  if (choice.mark && !Today(today)) return UsageError("SOURCE_DATE_EPOCH is not a number of seconds");

  std::string bytes;
  const std::string failure = calllist::ReadWhole(log, bytes);
  if (!failure.empty()) return Fail(kBadLog, failure);
  if (adif::IsAdx(bytes.data(), bytes.size())) {
    return Fail(kBadLog, log + " is an ADX (XML) log; mkcalllist reads the ADI form: export the log as .adi");
  }
  if (replacefile::SameTarget(log.c_str(), list.c_str())) return UsageError("the call list " + list + " is the log itself");
  if (choice.mark) {
    if (replacefile::SameTarget(log.c_str(), out.c_str())) return UsageError("--mark-sent " + out + " is the log itself; name a new file");
    if (replacefile::SameTarget(out.c_str(), list.c_str())) return UsageError("--mark-sent " + out + " is the call list");
  }

  calllist::ListResult result;
  calllist::MakeList(bytes.data(), bytes.size(), choice, result);
  TellDamage(log, result);
  if (result.read == result.damaged) {
    return Fail(kBadLog, log + (result.damaged ? " holds no undamaged record" : " holds no ADIF record") +
                             "; nothing written");
  }
  if (result.written == 0) {
    TellCounts(log, "no line to write", choice, result);
    return NothingToWrite(choice, result);
  }
  if (result.written > static_cast<std::size_t>(labrix::MaxCalls)) {
    std::fprintf(stderr,
                 "mkcalllist: warning: %zu lines, and the label program reads only the first %d;%s\n",
                 result.written, labrix::MaxCalls,
                 choice.mark ? " the contacts of the lines after it are not marked sent" : "");
  }

  replacefile::CatchSignals();
  replacefile::File list_file, out_file;
  bool written = Stage(list_file, list, result.list);
  if (written && choice.mark) {
    written = Stage(out_file, out, calllist::MarkedLog(bytes.data(), bytes.size(), result.edits, today));
  }
  // The call list goes into place first: a log marked sent without its call
  // list would lose the cards.
  if (written) written = replacefile::Commit(list_file);
  if (!written) {
    const std::string why = WhyNotWritten(list_file.error ? list_file : out_file);
    replacefile::Discard(list_file);
    replacefile::Discard(out_file);
    return Fail(kCannotWrite, why + "; nothing written");
  }
  TellCounts(log, Plural(result.written, "line", "lines") + " written to " + list, choice, result);
  if (choice.mark) {
    if (!replacefile::Commit(out_file)) {
      return Fail(kCannotWrite, WhyNotWritten(out_file) + "; " + list + " is written, the log is not marked");
    }
    std::fprintf(stderr, "mkcalllist: %s: %s marked sent on %s\n", out.c_str(),
                 Plural(result.marked, "contact", "contacts").c_str(), today);
  }
  return kDone;
}
