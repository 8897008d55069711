// mkcalllist: the call list TOLV.LBL of the label program from an ADIF log,
// one line per station owed a card; and, once the labels are printed, the
// log again with the contacts whose station got a label marked sent.
#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "dos/names.h"
#include "host/infoword.h"
#include "labrix/callrule.h"
#include "tools/calllist/labels.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/prefixlist.h"
#include "tools/calllist/qsolabels.h"
#include "tools/givenname.h"
#include "tools/replacefile.h"
#include "tools/wholefile.h"

namespace {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kBadLog = 1;
constexpr int kBadUsage = 2;
constexpr int kNothingToWrite = 3;
constexpr int kCannotWrite = 4;
constexpr int kStale = 5;

constexpr infoword::OptionLine kOptions[] = {
    {"--all", "every contact, not only those whose QSL_SENT is R or Q"},
    {"--since YYYYMMDD", "only contacts whose QSO_DATE is that day or later"},
    {"--via LETTERS", "only contacts whose QSL_SENT_VIA is one of the letters, as D,B (bureau, direct ...)"},
    {"--part K", "only the K-th run of 2048 stations, from 1 (the label program reads 2048 calls)"},
    {"-o FILE", "the call list to write (TOLV.LBL by default; a tolv.lbl is the same file)"},
    {"--mark-sent FILE", "the marked log to write (today is UTC; SOURCE_DATE_EPOCH sets it); no call list"},
    {"--labels FILE", "the label file of step 2 (LABRIX.LBL by default), its TOLV.LBL beside it"},
    {"--missing FILE", "also writes the stations without a label: the call, a tab and the reason"},
    {"--qso-labels FILE", "the QSO labels of the stations with a label, in its order; no call list"},
    {"--bureau FILE", "the QSO labels of the cards for the outgoing bureau, in its order"},
    {"--cty FILE", "the prefix list of --bureau (/usr/share/hamradio-files/cty.csv by default)"},
    infoword::kHelpLine,
    infoword::kVersionLine,
};

constexpr infoword::ExitLine kExits[] = {
    {kDone, "written; --help, --version"},
    {kBadLog,
     "the log cannot be read, is ADX (XML), is larger than 1 GiB, holds no record, the prefix list cannot be read "
     "or is not of its form, or memory ran out"},
    {kBadUsage, "a wrong command line, or an output that is an input or the other output"},
    {kNothingToWrite, "no contact gave a line (nothing written)"},
    {kCannotWrite, "a file cannot be written (the files stay as they were)"},
    {kStale, "the label file or its call list does not go with the log (nothing written)"},
    infoword::kUnwrittenLine,
};

constexpr infoword::ProgramHelp kHelp{
    "mkcalllist",
    "usage: mkcalllist LOG.adi [-o TOLV.LBL] [CHOICE...]\n"
    "       mkcalllist LOG.adi --mark-sent OUT.adi [--labels LABRIX.LBL] [--missing FILE] [CHOICE...]\n"
    "       mkcalllist LOG.adi [--qso-labels FILE] [--bureau FILE [--cty FILE]] [--labels LABRIX.LBL] [CHOICE...]\n"
    "       mkcalllist --help | --version\n"
    "CHOICE: [--all] [--since YYYYMMDD] [--via D,B,...] [--part K]\n"
    "\n"
    "A mailing goes in three steps, in this order:\n"
    "  1. mkcalllist LOG.adi writes the label program's call list TOLV.LBL: one line\n"
    "     per station owed a card.\n"
    "  2. labrix DISC, S then P, writes the labels into LABRIX.LBL and prints them.\n"
    "  3. mkcalllist LOG.adi --mark-sent OUT.adi, with the same CHOICE, writes the\n"
    "     log again with QSL_SENT Y and QSL_SDATE today for the contacts whose\n"
    "     station got a label, to import back into the logger, and names every\n"
    "     station without one.\n"
    "After step 2, --qso-labels and --bureau write the QSO labels for the backs of\n"
    "the cards.\n"
    "The card goes to the contact's QSL_VIA when exactly one call the label program\n"
    "can look up stands in it (\"VIA K3MGR\"), else to its CALL. What was done and\n"
    "left out is told on standard error.\n",
    kOptions,
    kExits,
};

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
  // Eight digits, so each pair is a number of two digits.
  const int month = (day[4] - '0') * 10 + (day[5] - '0');
  const int mday = (day[6] - '0') * 10 + (day[7] - '0');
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

bool PartNumber(const std::string& text, std::size_t& part) {
  if (!IsDigits(text) || text.size() > 9) return false;
  part = static_cast<std::size_t>(std::strtoul(text.c_str(), nullptr, 10));
  return part > 0;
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

// A name the user gave, as written; the label program's own files by its
// case rule.
std::string Resolved(const std::string& path) { return givenname::Resolve(path); }

// The folder part of a name with its '/', or empty.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A word as a shell reads it back.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_./:=,+-@%") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Command {
  calllist::Choice choice;
  std::string log_name;               // as given
  std::vector<std::string> choosing;  // the choosing options as given, but --part
  const char* list_name = nullptr;    // -o
  const char* out_name = nullptr;     // --mark-sent
  const char* labels_name = nullptr;
  const char* missing_name = nullptr;
  const char* qso_name = nullptr;     // --qso-labels
  const char* bureau_name = nullptr;  // --bureau
  const char* cty_name = nullptr;
};

// "mkcalllist LOG CHOICE", the words as given, with `part`. A log whose
// name begins with '-' is given as ./NAME, which no option takes it for.
std::string CommandHead(const Command& cmd, std::size_t part) {
  std::string line = "mkcalllist";
  line.append(" ").append(ShellWord(cmd.log_name[0] == '-' ? "./" + cmd.log_name : cmd.log_name));
  for (const std::string& word : cmd.choosing) line.append(" ").append(ShellWord(word));
  if (part != 0) line.append(" --part ").append(std::to_string(part));
  return line;
}

// The list step's command for part `part`, writing `list` (empty: TOLV.LBL).
std::string ListCommand(const Command& cmd, std::size_t part, const std::string& list) {
  std::string line = CommandHead(cmd, part);
  if (!list.empty()) line.append(" -o ").append(ShellWord(list));
  return line;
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

void TellNotes(const std::string& log, const std::string& bytes, const calllist::ListResult& r) {
  for (const calllist::LogNote& n : r.notes) {
    const std::string where =
        n.where == calllist::LogNote::InHeader ? std::string("the header") : "record " + std::to_string(n.record);
    std::fprintf(stderr, "mkcalllist: %s: %s at byte offset %zu: %s\n", log.c_str(), where.c_str(), n.item.offset,
                 calllist::NoteText(bytes.data(), n).c_str());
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
  if (r.manager_not_call > 0) {
    std::fprintf(stderr,
                 "mkcalllist: %s a QSL_VIA that names no call the label program can look up (BURO, DIRECT, a "
                 "manager outside the US): the card goes to the station worked\n",
                 Plural(r.manager_not_call, "contact has", "contacts have").c_str());
  }
}

// Says why nothing is written when no contact gave a line.
int NothingToWrite(const calllist::Choice& choice, const calllist::ListResult& r) {
  if (choice.part > r.parts && r.lines > 0) {
    return Fail(kNothingToWrite, "--part " + std::to_string(choice.part) + ": the chosen contacts give " +
                                     Plural(r.parts, "part", "parts") + " of at most " +
                                     std::to_string(labrix::MaxCalls) + " stations; nothing written");
  }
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

// The regular file at `path` read whole; empty, or why it could not be, after its name.
std::string ReadWhole(const std::string& path, std::string& bytes) {
  const wholefile::Result read = wholefile::Read(path.c_str(), wholefile::Takes::kRegularOnly, bytes);
  return read ? std::string() : path + ": " + wholefile::Why(read, "mkcalllist");
}

// The log read whole and its records gone through; kDone or the status to end with.
int ReadLog(const std::string& log, const calllist::Choice& choice, std::string& bytes, calllist::ListResult& result) {
  const std::string failure = ReadWhole(log, bytes);
  if (!failure.empty()) return Fail(kBadLog, failure);
  if (adif::IsAdx(bytes.data(), bytes.size())) {
    return Fail(kBadLog, log + " is an ADX (XML) log; mkcalllist reads the ADI form: export the log as .adi");
  }
  calllist::MakeList(bytes.data(), bytes.size(), choice, result);
  TellNotes(log, bytes, result);
  if (result.read == result.damaged) {
    return Fail(kBadLog,
                log + (result.damaged ? " holds no undamaged record" : " holds no ADIF record") + "; nothing written");
  }
  return kDone;
}

int ListStep(const Command& cmd) {
  const std::string log = Resolved(cmd.log_name);
  const std::string list = Resolved(cmd.list_name ? cmd.list_name : "TOLV.LBL");
  if (names::SameTarget(log.c_str(), list.c_str())) {
    return UsageError("the call list " + list + " is the log itself");
  }
  std::string bytes;
  calllist::ListResult result;
  const int read = ReadLog(log, cmd.choice, bytes, result);
  if (read != kDone) return read;
  if (result.listed == 0) {
    TellCounts(log, "no line to write", cmd.choice, result);
    return NothingToWrite(cmd.choice, result);
  }

  replacefile::CatchSignals();
  replacefile::File file;
  if (!Stage(file, list, result.list) || !replacefile::Commit(file)) {
    return Fail(kCannotWrite, WhyNotWritten(file) + "; nothing written");
  }
  std::string lines = Plural(result.listed, "line", "lines") + " written to " + list;
  if (cmd.choice.part != 0) {
    const std::size_t first = (cmd.choice.part - 1) * static_cast<std::size_t>(labrix::MaxCalls) + 1;
    lines += ", part " + std::to_string(cmd.choice.part) + " of " + std::to_string(result.parts) + " (stations " +
             std::to_string(first) + " to " + std::to_string(first + result.listed - 1) + ")";
  }
  TellCounts(log, lines, cmd.choice, result);
  if (cmd.choice.part == 0 && result.parts > 1) {
    std::fprintf(stderr,
                 "mkcalllist: warning: %zu lines, and the label program reads only the first %d: the list makes "
                 "%zu parts; write one part at a time, the first with: %s\n",
                 result.lines, labrix::MaxCalls, result.parts,
                 ListCommand(cmd, 1, cmd.list_name ? cmd.list_name : "").c_str());
  }
  return kDone;
}

// The mark step refuses labels it cannot trust: it says why and in which
// order the steps go, and writes nothing.
int Stale(const Command& cmd, const std::string& why, const std::string& labels_folder) {
  Fail(kStale, why + "; nothing written");
  std::string after = CommandHead(cmd, cmd.choice.part);
  if (cmd.out_name) after.append(" --mark-sent ").append(ShellWord(cmd.out_name));
  if (cmd.qso_name) after.append(" --qso-labels ").append(ShellWord(cmd.qso_name));
  if (cmd.bureau_name) after.append(" --bureau ").append(ShellWord(cmd.bureau_name));
  if (cmd.cty_name) after.append(" --cty ").append(ShellWord(cmd.cty_name));
  if (cmd.labels_name) after.append(" --labels ").append(ShellWord(cmd.labels_name));
  const std::string where = labels_folder.empty() ? std::string() : " in " + labels_folder;
  std::fprintf(stderr,
               "mkcalllist: %s from the labels, after they are printed; the steps go in this order:\n"
               "  1. list:  %s\n"
               "  2. print: labrix DISC%s, then S and P\n"
               "  3. %s %s\n",
               cmd.out_name ? "the log is marked" : "the QSO labels are made",
               ListCommand(cmd, cmd.choice.part, labels_folder.empty() ? "" : labels_folder + "TOLV.LBL").c_str(),
               where.c_str(), cmd.out_name ? "mark: " : "cards:", after.c_str());
  return kStale;
}

bool Older(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// The outputs and inputs of the mark step, by resolved name.
struct MarkFiles {
  std::string log, out, labels, list, missing;
};

// An output that is an input or the other output: the message, or empty.
std::string Clash(const MarkFiles& f) {
  auto same = [](const std::string& a, const std::string& b) { return names::SameTarget(a.c_str(), b.c_str()); };
  if (same(f.out, f.log)) return "--mark-sent " + f.out + " is the log itself; name a new file";
  if (same(f.out, f.labels)) return "--mark-sent " + f.out + " is the label file";
  if (same(f.out, f.list)) return "--mark-sent " + f.out + " is the call list";
  if (f.missing.empty()) return {};
  if (same(f.missing, f.log)) return "--missing " + f.missing + " is the log";
  if (same(f.missing, f.out)) return "--missing " + f.missing + " is the marked log";
  if (same(f.missing, f.labels)) return "--missing " + f.missing + " is the label file";
  if (same(f.missing, f.list)) return "--missing " + f.missing + " is the call list";
  return {};
}

// The label file read whole, once it is known to go with the log and the
// options: kDone, or the status to end with.
int ReadLabels(const Command& cmd, const MarkFiles& f, const std::string& labels_folder,
               const calllist::ListResult& result, std::string& label_bytes) {
  std::string list_bytes;
  std::string failure = ReadWhole(f.labels, label_bytes);
  if (!failure.empty()) return Stale(cmd, "the label file " + failure, labels_folder);
  failure = ReadWhole(f.list, list_bytes);
  if (!failure.empty()) return Stale(cmd, "the call list " + failure, labels_folder);
  if (list_bytes != result.list) {
    return Stale(cmd, f.list + " is not the call list that " + f.log + " and these options give now", labels_folder);
  }
  struct stat labels_stat, list_stat;
  if (stat(f.labels.c_str(), &labels_stat) == 0 && stat(f.list.c_str(), &list_stat) == 0 &&
      Older(labels_stat, list_stat)) {
    return Stale(cmd, "the label file " + f.labels + " is older than its call list " + f.list, labels_folder);
  }
  return kDone;
}

int MarkStep(const Command& cmd) {
  char today[9] = "";
  if (!Today(today)) return UsageError("SOURCE_DATE_EPOCH is not a number of seconds");
  MarkFiles f;
  f.log = Resolved(cmd.log_name);
  f.out = Resolved(cmd.out_name);
  const std::string labels_name = cmd.labels_name ? cmd.labels_name : "LABRIX.LBL";
  f.labels = Resolved(labels_name);
  const std::string labels_folder = FolderOf(labels_name);
  f.list = Resolved(FolderOf(f.labels) + "TOLV.LBL");
  if (cmd.missing_name) f.missing = Resolved(cmd.missing_name);
  const std::string clash = Clash(f);
  if (!clash.empty()) return UsageError(clash);

  std::string bytes;
  calllist::ListResult result;
  const int read = ReadLog(f.log, cmd.choice, bytes, result);
  if (read != kDone) return read;
  if (result.listed == 0) {
    TellCounts(f.log, "no line to write", cmd.choice, result);
    return NothingToWrite(cmd.choice, result);
  }

  std::string label_bytes;
  const int fresh = ReadLabels(cmd, f, labels_folder, result, label_bytes);
  if (fresh != kDone) return fresh;

  calllist::Marking marking;
  calllist::MarkLabelled(result, calllist::LabelledCalls(label_bytes.data(), label_bytes.size()), cmd.choice.part,
                         marking);
  std::string missing;
  for (const calllist::Station* s : marking.unlabelled) {
    const char* reason = calllist::NoLabelReason(*s);
    std::fprintf(stderr, "mkcalllist: without a label: %s: %s\n", s->call.c_str(), reason);
    missing += s->call + "\t" + reason + "\n";
  }
  const std::string marked = calllist::MarkedLog(bytes.data(), bytes.size(), marking.edits, today);

  replacefile::CatchSignals();
  replacefile::File missing_file, out_file;
  const bool staged = (!cmd.missing_name || Stage(missing_file, f.missing, missing)) && Stage(out_file, f.out, marked);
  if (!staged || (cmd.missing_name && !replacefile::Commit(missing_file))) {
    const std::string why = WhyNotWritten(missing_file.error ? missing_file : out_file);
    replacefile::Discard(missing_file);
    replacefile::Discard(out_file);
    return Fail(kCannotWrite, why + "; nothing written");
  }
  if (!replacefile::Commit(out_file)) {
    return Fail(kCannotWrite, WhyNotWritten(out_file) + "; the log is not marked" +
                                  (cmd.missing_name ? ", " + f.missing + " is written" : std::string()));
  }
  std::fprintf(stderr, "mkcalllist: %s: %s marked sent on %s; %s labelled, %s without a label\n", f.out.c_str(),
               Plural(marking.marked, "contact", "contacts").c_str(), today,
               Plural(marking.labelled, "station", "stations").c_str(),
               Plural(marking.unlabelled.size(), "station", "stations").c_str());
  return kDone;
}

// The QSO labels: the card step, after the print run, on the same label
// file and call list as the mark step.

constexpr const char* kDefaultCty = "/usr/share/hamradio-files/cty.csv";

struct CardFiles {
  MarkFiles mark;  // log, labels, list
  std::string qso, bureau, cty;
};

// An output that is an input or the other output: the message, or empty.
std::string CardClash(const CardFiles& f) {
  auto same = [](const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && names::SameTarget(a.c_str(), b.c_str());
  };
  for (const auto& [option, name] :
       {std::pair<const char*, const std::string*>{"--qso-labels", &f.qso}, {"--bureau", &f.bureau}}) {
    if (same(*name, f.mark.log)) return std::string(option) + " " + *name + " is the log";
    if (same(*name, f.mark.labels)) return std::string(option) + " " + *name + " is the label file";
    if (same(*name, f.mark.list)) return std::string(option) + " " + *name + " is the call list";
    if (same(*name, f.cty)) return std::string(option) + " " + *name + " is the prefix list";
  }
  if (same(f.qso, f.bureau)) return "--bureau " + f.bureau + " is the --qso-labels file";
  return {};
}

// The prefix list read; kDone or the status to end with.
int ReadPrefixes(const std::string& path, calllist::PrefixList& prefixes) {
  std::string bytes, why;
  const std::string failure = ReadWhole(path, bytes);
  if (!failure.empty()) {
    return Fail(kBadLog,
                "the prefix list " + failure +
                    (path == kDefaultCty ? "; it comes with the package hamradio-files, or give --cty FILE" : "") +
                    "; nothing written");
  }
  if (!calllist::ReadPrefixList(bytes.data(), bytes.size(), prefixes, why)) {
    return Fail(kBadLog, "the prefix list " + path + ": " + why + "; nothing written");
  }
  return kDone;
}

// Stages `bytes` for `path` when it is named; false when it cannot be.
bool StageNamed(replacefile::File& file, const std::string& path, const std::string& bytes) {
  return path.empty() || Stage(file, path, bytes);
}

int CardStep(const Command& cmd) {
  CardFiles f;
  f.mark.log = Resolved(cmd.log_name);
  const std::string labels_name = cmd.labels_name ? cmd.labels_name : "LABRIX.LBL";
  f.mark.labels = Resolved(labels_name);
  const std::string labels_folder = FolderOf(labels_name);
  f.mark.list = Resolved(FolderOf(f.mark.labels) + "TOLV.LBL");
  if (cmd.qso_name) f.qso = Resolved(cmd.qso_name);
  if (cmd.bureau_name) {
    f.bureau = Resolved(cmd.bureau_name);
    f.cty = cmd.cty_name ? cmd.cty_name : kDefaultCty;
  }
  const std::string clash = CardClash(f);
  if (!clash.empty()) return UsageError(clash);

  calllist::Choice choice = cmd.choice;
  choice.cards = true;
  std::string bytes;
  calllist::ListResult result;
  const int read = ReadLog(f.mark.log, choice, bytes, result);
  if (read != kDone) return read;
  calllist::PrefixList prefixes;
  if (cmd.bureau_name) {
    const int prefixes_read = ReadPrefixes(f.cty, prefixes);
    if (prefixes_read != kDone) return prefixes_read;
  }
  // Without a line no station has an address label, and only the bureau's
  // pile can be made.
  if (result.listed == 0 && (result.lines > 0 || !cmd.bureau_name)) {
    TellCounts(f.mark.log, "no line to write", cmd.choice, result);
    return NothingToWrite(cmd.choice, result);
  }
  std::string label_bytes;
  if (result.listed > 0) {
    const int fresh = ReadLabels(cmd, f.mark, labels_folder, result, label_bytes);
    if (fresh != kDone) return fresh;
  }

  calllist::CardLabels cards;
  calllist::MakeCardLabels(bytes.data(), result, calllist::LabelledInOrder(label_bytes.data(), label_bytes.size()),
                           cmd.choice.part, cmd.bureau_name ? &prefixes : nullptr, cards);
  replacefile::CatchSignals();
  replacefile::File qso_file, bureau_file;
  const bool staged = StageNamed(qso_file, f.qso, cards.direct) && StageNamed(bureau_file, f.bureau, cards.bureau);
  if (!staged || (!f.qso.empty() && !replacefile::Commit(qso_file))) {
    const std::string why = WhyNotWritten(qso_file.error ? qso_file : bureau_file);
    replacefile::Discard(qso_file);
    replacefile::Discard(bureau_file);
    return Fail(kCannotWrite, why + "; nothing written");
  }
  if (!f.bureau.empty() && !replacefile::Commit(bureau_file)) {
    return Fail(kCannotWrite, WhyNotWritten(bureau_file) + "; the bureau's labels are not written" +
                                  (f.qso.empty() ? std::string() : ", " + f.qso + " is written"));
  }
  if (!f.qso.empty()) {
    std::fprintf(stderr, "mkcalllist: %s: %s for %s, in the order of the address labels in %s\n", f.qso.c_str(),
                 Plural(cards.direct_labels, "QSO label", "QSO labels").c_str(),
                 Plural(cards.direct_calls, "call", "calls").c_str(), f.mark.labels.c_str());
  }
  if (!f.bureau.empty()) {
    std::fprintf(stderr, "mkcalllist: %s: %s for %s for the outgoing bureau, in its order\n", f.bureau.c_str(),
                 Plural(cards.bureau_labels, "QSO label", "QSO labels").c_str(),
                 Plural(cards.bureau_calls, "call", "calls").c_str());
    for (const std::string& call : cards.unfiled) {
      std::fprintf(stderr, "mkcalllist: %s: no entity of %s begins it; its labels come last\n", call.c_str(),
                   f.cty.c_str());
    }
    if (cards.us_unlabelled > 0) {
      std::fprintf(stderr,
                   "mkcalllist: %s without an address label whose card goes to a US call: not for the bureau, "
                   "which returns cards within the US; the mark step names them\n",
                   Plural(cards.us_unlabelled, "call", "calls").c_str());
    }
  }
  return kDone;
}

// The word of the command line an option error is about: the first option
// word from `from`, where getopt went on from (it passes over the operands).
std::string WordAt(int argc, char** argv, int from) {
  for (int i = from; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') return argv[i];
  }
  return from < argc ? argv[from] : "";
}

int UnknownOption(const std::string& word, const option* options) {
  std::string message = "unknown option '" + word + "'";
  if (word.size() > 2 && word[1] != '-') {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(1, equals == std::string::npos ? std::string::npos : equals - 1);
    for (const option* o = options; o->name; ++o) {
      if (name == o->name) message += "; long options begin with '--': --" + name;
    }
  }
  return UsageError(message);
}

int Run(int argc, char** argv) {
  static const option kOptions[] = {
      {"all", no_argument, nullptr, 'a'},
      {"since", required_argument, nullptr, 's'},
      {"via", required_argument, nullptr, 'v'},
      {"part", required_argument, nullptr, 'k'},
      {"mark-sent", required_argument, nullptr, 'm'},
      {"labels", required_argument, nullptr, 'l'},
      {"missing", required_argument, nullptr, 'M'},
      {"qso-labels", required_argument, nullptr, 'Q'},
      {"bureau", required_argument, nullptr, 'B'},
      {"cty", required_argument, nullptr, 'C'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Command cmd;
  opterr = 0;
  for (;;) {
    const int from = optind;
    const int c = getopt_long(argc, argv, ":o:", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o':
        cmd.list_name = optarg;
        break;
      case 'a':
        cmd.choice.all = true;
        cmd.choosing.push_back("--all");
        break;
      case 's':
        if (!ValidDay(optarg)) return UsageError("--since wants a day as YYYYMMDD, not '" + std::string(optarg) + "'");
        cmd.choice.since = optarg;
        cmd.choosing.insert(cmd.choosing.end(), {"--since", optarg});
        break;
      case 'v':
        if (!ViaLetters(optarg, cmd.choice.via)) {
          return UsageError("--via wants letters separated by commas (such as D,B), not '" + std::string(optarg) + "'");
        }
        cmd.choosing.insert(cmd.choosing.end(), {"--via", optarg});
        break;
      case 'k':
        if (!PartNumber(optarg, cmd.choice.part)) {
          return UsageError("--part wants the number of a part, from 1, not '" + std::string(optarg) + "'");
        }
        break;
      case 'm':
        cmd.out_name = optarg;
        break;
      case 'l':
        cmd.labels_name = optarg;
        break;
      case 'M':
        cmd.missing_name = optarg;
        break;
      case 'Q':
        cmd.qso_name = optarg;
        break;
      case 'B':
        cmd.bureau_name = optarg;
        break;
      case 'C':
        cmd.cty_name = optarg;
        break;
      case 'h':
        return infoword::Answer(infoword::Word::kHelp, kHelp);
      case 'V':
        return infoword::Answer(infoword::Word::kVersion, kHelp);
      case ':':
        return UsageError(WordAt(argc, argv, from) + " wants a value");
      default:
        return UnknownOption(WordAt(argc, argv, from), kOptions);
    }
  }
  if (optind == argc) return UsageError("no log given");
  if (argc - optind > 1) return UsageError("one log only: '" + std::string(argv[optind + 1]) + "' is one too many");
  cmd.log_name = argv[optind];
  if (cmd.cty_name && !cmd.bureau_name) return UsageError("--cty belongs to --bureau FILE");
  if (cmd.qso_name || cmd.bureau_name) {
    if (cmd.out_name) {
      return UsageError(
          "--qso-labels and --bureau are a step of their own: write the QSO labels, then mark the "
          "log with --mark-sent");
    }
    if (cmd.list_name) return UsageError("-o with --qso-labels or --bureau: the card step writes no call list");
    if (cmd.missing_name) return UsageError("--missing belongs to the mark step, --mark-sent OUT.adi");
    return CardStep(cmd);
  }
  if (!cmd.out_name) {
    if (cmd.labels_name) return UsageError("--labels belongs to the mark step, --mark-sent OUT.adi");
    if (cmd.missing_name) return UsageError("--missing belongs to the mark step, --mark-sent OUT.adi");
    return ListStep(cmd);
  }
  if (cmd.list_name) {
    return UsageError(
        "-o with --mark-sent: the mark step writes no call list; it checks the TOLV.LBL beside "
        "the label file (--labels)");
  }
  cmd.choice.mark = true;
  return MarkStep(cmd);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory runs out only on a log near the bound on a small machine; no
  // file has been replaced by then.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mkcalllist: out of memory; nothing written\n", stderr);
    return kBadLog;
  }
}
