// mkcalllist: the call list TOLV.LBL of the label program from an ADIF log,
// one line per station owed a card; and, once the labels are printed, the
// log again with the contacts whose station got a label marked sent.
#include <errno.h>
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "dos/ascii.h"
#include "dos/names.h"
#include "dos/printrecord.h"
#include "host/infoword.h"
#include "labrix/callrule.h"
#include "tools/calllist/labels.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/prefixlist.h"
#include "tools/calllist/printed.h"
#include "tools/calllist/qsolabels.h"
#include "tools/givenname.h"
#include "tools/replacefile.h"
#include "tools/wholefile.h"

namespace {

// Exit statuses.
constexpr int kDone = 0;
// Also the status when memory runs out, which main turns into this one.
constexpr int kBadLog = 1;
constexpr int kBadUsage = 2;
constexpr int kNothingToWrite = 3;
constexpr int kCannotWrite = 4;
// Returned by Stale alone, before the mark step has staged a file.
constexpr int kStale = 5;

constexpr infoword::OptionLine kOptions[] = {
    {"--unsent", "every contact not yet sent: any QSL_SENT but Y and I, an empty or missing one too"},
    {"--all", "every contact but QSL_SENT I, those sent too (the mark leaves them as they are)"},
    {"--since YYYYMMDD", "only contacts whose QSO_DATE is that day or later"},
    {"--via LETTERS", "only contacts whose QSL_SENT_VIA is one of the letters, as D,B (bureau, direct ...)"},
    {"--part K", "only the K-th run of 2048 stations, from 1 (the label program reads 2048 calls)"},
    {"-o FILE", "the call list to write (TOLV.LBL by default; a tolv.lbl is the same file)"},
    {"--mark-sent FILE", "the marked log to write (today is UTC; SOURCE_DATE_EPOCH sets it); no call list"},
    {"--labels FILE",
     "a label file of step 2 (LABRIX.LBL by default; once a part), its TOLV.LBL and LABRIX.PRT beside it"},
    {"--printed-elsewhere", "the labels were printed by other means: every label counts as printed"},
    {"--missing FILE", "also writes the stations not marked: the call, a tab and the reason"},
    {"--qso-labels FILE", "the QSO labels of the stations with an address label, in its order; no call list"},
    {"--bureau FILE",
     "the QSO labels of the cards for the outgoing bureau, in its order; at the mark, that pile, read as it is"},
    {"--cty FILE", "the prefix list of --bureau (/usr/share/hamradio-files/cty.csv by default)"},
    infoword::kHelpLine,
    infoword::kVersionLine,
};

constexpr infoword::ExitLine kExits[] = {
    {kDone, "written; --help, --version"},
    {kBadLog,
     "the log cannot be read, is ADX (XML), is larger than 1 GiB, holds no record, the prefix list cannot be read "
     "or is not of its form, or memory ran out"},
    {kBadUsage, "a wrong command line, an output that is an input or the other output, or two label files of one part"},
    {kNothingToWrite, "no contact gave a line (nothing written)"},
    {kCannotWrite, "a file cannot be written (the files stay as they were)"},
    {kStale,
     "a label file, its call list or its print record, or the bureau's pile or its print record, does not go with the "
     "log, or a label came from the sample disc (nothing written)"},
    infoword::kUnwrittenLine,
};

constexpr infoword::ProgramHelp kHelp{
    "mkcalllist",
    "usage: mkcalllist LOG.adi [-o TOLV.LBL] [CHOICE...]\n"
    "       mkcalllist LOG.adi --mark-sent OUT.adi [--labels LABRIX.LBL]... [--bureau FILE]\n"
    "                  [--missing FILE] [--printed-elsewhere] [CHOICE...]\n"
    "       mkcalllist LOG.adi [--qso-labels FILE] [--bureau FILE [--cty FILE]] [--labels LABRIX.LBL]...\n"
    "                  [CHOICE...]\n"
    "       mkcalllist --help | --version\n"
    "CHOICE: [--unsent | --all] [--since YYYYMMDD] [--via D,B,...] [--part K]\n"
    "\n"
    "A mailing goes in three steps, in this order:\n"
    "  1. mkcalllist LOG.adi writes the label program's call list TOLV.LBL: one line\n"
    "     per station owed a card.\n"
    "  2. labrix DISC, S then P, writes the labels into LABRIX.LBL, prints them and\n"
    "     records the print in LABRIX.PRT.\n"
    "  3. mkcalllist LOG.adi --mark-sent OUT.adi, with the same CHOICE, writes the\n"
    "     log again with QSL_SENT Y, QSL_SDATE today and QSL_SENT_VIA D for the\n"
    "     contacts whose station's label was printed, to import back into the\n"
    "     logger, and names every station not marked.\n"
    "More than 2048 stations: list each part (--part K) from the same log in a\n"
    "folder of its own and print it there, then mark once with --labels\n"
    "K/LABRIX.LBL for every part.\n"
    "After step 2, --qso-labels and --bureau write the QSO labels for the backs of\n"
    "the cards, from the same label files; once lblsheet has printed the bureau's\n"
    "pile, step 3 with --bureau FILE marks its contacts too, QSL_SENT_VIA B.\n"
    "The card goes to the contact's QSL_VIA when exactly one call the label program\n"
    "can look up stands in it (\"VIA K3MGR\"), else to its CALL. What was done and\n"
    "left out is told on standard error.\n",
    kOptions,
    kExits,
};

// Hands the status back so that a caller can report and return in one statement.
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
  return !text.empty() && std::all_of(text.begin(), text.end(), ascii::IsDigit);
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
    const char c = ascii::Upper(item[0]);
    if (!ascii::IsUpper(c)) return false;
    letters += c;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// Nine digits at most keep the value within 32 bits. Zero is refused because a part of 0 in the
// Choice stands for the whole list, so "--part 0" would otherwise pass as no part at all.
bool PartNumber(const std::string& text, std::size_t& part) {
  if (!IsDigits(text) || text.size() > 9) return false;
  part = static_cast<std::size_t>(std::strtoul(text.c_str(), nullptr, 10));
  return part > 0;
}

// Today in UTC as YYYYMMDD; SOURCE_DATE_EPOCH, when set, fixes it.
bool Today(char (&day)[9]) {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    // Fifteen digits always fit a long long, so strtoll cannot overflow.
    if (!IsDigits(epoch) || std::string(epoch).size() > 15) return false;
    now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
  }
  std::tm tm{};
  // The buffer holds eight characters and the terminating zero. A year of five digits would not
  // fit, strftime would give 0 and the function false, so on success the date has exactly the
  // eight characters of YYYYMMDD.
  return gmtime_r(&now, &tm) != nullptr && std::strftime(day, sizeof day, "%Y%m%d", &tm) == 8;
}

// A name the user gave, as written; the label program's own files by its
// case rule.
std::string Resolved(const std::string& path) { return givenname::Resolve(path); }

// The folder part of a name with its '/', or empty.
std::string FolderOf(const std::string& path) {
  // "out/LABRIX.LBL" gives "out/" and "LABRIX.LBL" gives nothing, so a file name can be appended
  // directly in both cases.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A word as a shell reads it back.
std::string ShellWord(const std::string& word) {
  // An empty word has to be quoted as well, or it would vanish from the command line.
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_./:=,+-@%") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Command {
  calllist::Choice choice;
  std::string log_name;                   // as given
  std::vector<std::string> choosing;      // the choosing options as given, but --part
  const char* list_name = nullptr;        // -o
  const char* out_name = nullptr;         // --mark-sent
  std::vector<std::string> labels_names;  // --labels, in order
  const char* missing_name = nullptr;
  bool printed_elsewhere = false;
  const char* qso_name = nullptr;     // --qso-labels
  const char* bureau_name = nullptr;  // --bureau
  const char* cty_name = nullptr;
};

// "mkcalllist LOG CHOICE", the words as given, with `--part PART` unless
// `part` is empty. A log whose name begins with '-' is given as ./NAME,
// which no option takes it for.
std::string CommandHead(const Command& cmd, const std::string& part) {
  std::string line = "mkcalllist";
  line.append(" ").append(ShellWord(cmd.log_name[0] == '-' ? "./" + cmd.log_name : cmd.log_name));
  for (const std::string& word : cmd.choosing) line.append(" ").append(ShellWord(word));
  if (!part.empty()) line.append(" --part ").append(part);
  return line;
}

std::string PartWord(std::size_t part) { return part == 0 ? std::string() : std::to_string(part); }

// The list step's command for part `part`, writing `list` (empty: TOLV.LBL).
std::string ListCommand(const Command& cmd, const std::string& part, const std::string& list) {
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
  std::string reason = "not owed a card";
  if (choice.unsent) reason = "sent or ignored (QSL_SENT Y or I)";
  if (choice.all) reason = "ignored (QSL_SENT I)";
  const std::string filters = Filters(choice);
  return filters.empty() ? reason : reason + " or not matching " + filters;
}

void TellNotes(const std::string& log, const std::string& bytes, const calllist::ListResult& r) {
  for (const calllist::LogNote& n : r.notes) {
    // A note in the header belongs to no record, so its record number is not shown.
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
  const std::string matching = filters.empty() ? std::string() : " and matches " + filters;
  if (choice.all)
    return Fail(kNothingToWrite, "no contact has a QSL_SENT but I (ignore)" + matching + "; nothing written");
  if (choice.unsent) {
    return Fail(kNothingToWrite, "no contact is unsent (QSL_SENT neither Y nor I)" + matching + "; nothing written");
  }
  if (r.unsent_elsewhere == 0) {
    return Fail(kNothingToWrite, "no contact is owed a card (QSL_SENT R or Q)" + matching + "; nothing written");
  }
  return Fail(kNothingToWrite, "no contact is owed a card (QSL_SENT R or Q)" + matching + ", but " +
                                   Plural(r.unsent_elsewhere, "contact is", "contacts are") +
                                   " not yet sent (QSL_SENT N, empty or missing: many loggers write N for \"not yet "
                                   "sent\"): --unsent takes every contact not yet sent; nothing written");
}

// `bytes` written and flushed to the disc beside `path`, ready to replace it.
bool Stage(replacefile::File& file, const std::string& path, const std::string& bytes) {
  // Until Commit is called the file at `path` keeps its old content, which lets the mark step
  // prepare two files before replacing either.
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
    // For "out/x.adi" the folder named is "out/"; a name without a slash lies in the current
    // folder, told as ".".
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
  // Both steps read the log through here, so they see the same records and tell the same notes.
  // The ADX test comes before MakeList because an XML log would otherwise only be reported as one
  // without ADIF records.
  const std::string failure = ReadWhole(log, bytes);
  if (!failure.empty()) return Fail(kBadLog, failure);
  if (adif::IsAdx(bytes.data(), bytes.size())) {
    return Fail(kBadLog, log + " is an ADX (XML) log; mkcalllist reads the ADI form: export the log as .adi");
  }
  calllist::MakeList(bytes.data(), bytes.size(), choice, result);
  TellNotes(log, bytes, result);
  // Covers two cases at once: no record at all (0 and 0) and every record damaged (say 4 and 4).
  // The notes have been told by then, so the user sees what is wrong with each damaged one.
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
  // The label program's other files are never replaced by a call list.
  if (const char* own = givenname::OwnName(list); own && std::strcmp(own, "TOLV.LBL") != 0) {
    return UsageError("the call list " + list + " would replace the label program's " + own +
                      "; name TOLV.LBL or another file");
  }
  std::string bytes;
  calllist::ListResult result;
  const int read = ReadLog(log, cmd.choice, bytes, result);
  if (read != kDone) return read;
  if (result.listed == 0) {
    TellCounts(log, "no line to write", cmd.choice, result);
    return NothingToWrite(cmd.choice, result);
  }

  // The same list again keeps its file, and with it the time the mark step
  // compares the label file's with.
  std::string old;
  const bool unchanged = wholefile::Read(list.c_str(), wholefile::Takes::kRegularOnly, old) && old == result.list;
  replacefile::CatchSignals();
  replacefile::File file;
  if (!unchanged && (!Stage(file, list, result.list) || !replacefile::Commit(file))) {
    return Fail(kCannotWrite, WhyNotWritten(file) + "; nothing written");
  }
  std::string lines = Plural(result.listed, "line", "lines") +
                      (unchanged ? ": " + list + " already holds them and is left as it was" : " written to " + list);
  if (cmd.choice.part != 0) {
    const std::size_t first = (cmd.choice.part - 1) * static_cast<std::size_t>(labrix::MaxCalls) + 1;
    lines += ", part " + std::to_string(cmd.choice.part) + " of " + std::to_string(result.parts) + " (stations " +
             std::to_string(first) + " to " + std::to_string(first + result.listed - 1) + ")";
  }
  TellCounts(log, lines, cmd.choice, result);
  if (cmd.choice.part == 0 && result.parts > 1) {
    std::string mark = CommandHead(cmd, "") + " --mark-sent OUT.adi";
    for (std::size_t k = 1; k <= result.parts; ++k) mark += " --labels part" + std::to_string(k) + "/LABRIX.LBL";
    std::fprintf(stderr,
                 "mkcalllist: warning: %zu lines, and the label program reads only the first %d: the list makes "
                 "%zu parts. List each part from this log in a folder of its own, the first with: %s; print each "
                 "part in its folder; then mark all parts at once: %s\n",
                 result.lines, labrix::MaxCalls, result.parts, ListCommand(cmd, "1", "part1/TOLV.LBL").c_str(),
                 mark.c_str());
  }
  return kDone;
}

// One label file of the mark step, with the call list and the print record
// beside it.
struct LabelSet {
  std::string given;                 // as given
  std::string folder;                // of the name as given, with its '/', or empty
  std::string labels, list, record;  // resolved
  std::string bytes;                 // of the label file
  std::size_t part = 0;              // the part its list is, from 1; 0 before it is found
  std::vector<calllist::LabelBlock> blocks;
  calllist::PrintedBlocks printed;
  std::size_t printed_blocks = 0;  // the blocks that count as printed
  calllist::PartLabels part_labels;
};

// The mark or card step's command as given, for the steps it tells.
std::string StepCommand(const Command& cmd) {
  std::string step = CommandHead(cmd, PartWord(cmd.choice.part));
  if (cmd.out_name) step.append(" --mark-sent ").append(ShellWord(cmd.out_name));
  if (cmd.qso_name) step.append(" --qso-labels ").append(ShellWord(cmd.qso_name));
  if (cmd.bureau_name) step.append(" --bureau ").append(ShellWord(cmd.bureau_name));
  if (cmd.cty_name) step.append(" --cty ").append(ShellWord(cmd.cty_name));
  for (const std::string& labels : cmd.labels_names) step.append(" --labels ").append(ShellWord(labels));
  if (cmd.printed_elsewhere) step.append(" --printed-elsewhere");
  return step;
}

// The mark and card steps refuse labels they cannot trust: they say why and
// in which order the steps go for the label file `set`, and write nothing.
int Stale(const Command& cmd, const std::string& why, const LabelSet& set) {
  Fail(kStale, why + "; nothing written");
  // A part not found yet is one of several; which one is the user's to say.
  std::string part = PartWord(cmd.choice.part);
  if (part.empty() && cmd.labels_names.size() > 1) part = set.part == 0 ? "K" : std::to_string(set.part);
  const std::string where = set.folder.empty() ? std::string() : " in " + set.folder;
  std::fprintf(stderr,
               "mkcalllist: %s from the labels, after they are printed; the steps go in this order:\n"
               "  1. list:  %s\n"
               "  2. print: labrix DISC%s, then S and P\n"
               "  3. %s %s\n",
               cmd.out_name ? "the log is marked" : "the QSO labels are made",
               ListCommand(cmd, part, set.folder.empty() ? "" : set.folder + "TOLV.LBL").c_str(), where.c_str(),
               cmd.out_name ? "mark: " : "cards:", StepCommand(cmd).c_str());
  return kStale;
}

// Strict, so equal times do not count as older: labels written within the same clock tick as their
// list are accepted. The nanoseconds decide only when the seconds are equal.
bool Older(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

bool Same(const std::string& a, const std::string& b) { return names::SameTarget(a.c_str(), b.c_str()); }

// An output `what` (the option and its name) named as one of the label
// program's files, in whatever folder, or that is a label file, a call list
// or a print record of `sets`: the message, or empty.
std::string ClashWithSets(const std::string& what, const std::string& name, const std::vector<LabelSet>& sets) {
  for (const LabelSet& set : sets) {
    if (Same(name, set.labels)) return what + " is the label file";
    if (Same(name, set.list)) return what + " is the call list";
    if (Same(name, set.record)) return what + " is the print record";
  }
  if (const char* own = givenname::OwnName(name)) return what + " would replace the label program's " + own;
  return {};
}

// An output that is an input or the other output: the message, or empty.
std::string Clash(const std::string& log, const std::string& out, const std::string& missing, const std::string& bureau,
                  const std::vector<LabelSet>& sets) {
  for (const auto& [option, name] :
       {std::pair<const char*, const std::string&>{"--mark-sent", out}, {"--missing", missing}}) {
    if (name.empty()) continue;
    const std::string what = std::string(option) + " " + name;
    if (Same(name, log)) return what + " is the log itself; name a new file";
    if (!bureau.empty() && Same(name, bureau)) return what + " is the bureau's pile";
    if (std::string clash = ClashWithSets(what, name, sets); !clash.empty()) return clash;
  }
  if (!missing.empty() && Same(missing, out)) return "--missing " + missing + " is the marked log";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) {
      if (Same(sets[i].labels, sets[k].labels)) {
        return "--labels " + sets[k].given + " and --labels " + sets[i].given + " are the same label file";
      }
    }
  }
  return {};
}

// The name within its folder.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the label file and its call list; kDone or the status to end with.
int ReadSet(const Command& cmd, LabelSet& set, std::string& list) {
  std::string failure = ReadWhole(set.labels, set.bytes);
  if (!failure.empty()) return Stale(cmd, "the label file " + failure, set);
  failure = ReadWhole(set.list, list);
  if (!failure.empty()) return Stale(cmd, "the call list " + failure, set);
  return kDone;
}

// Finds the part of the log that the label file's call list `list` is
// (`set.part` may be known already); kDone or the status to end with.
int FindPart(const Command& cmd, const std::string& log, const calllist::ListResult& result, const std::string& list,
             LabelSet& set) {
  for (std::size_t k = 1; set.part == 0 && k <= result.part_lists.size(); ++k) {
    if ((cmd.choice.part == 0 || cmd.choice.part == k) && list == result.part_lists[k - 1]) set.part = k;
  }
  if (set.part == 0) {
    return Stale(cmd, set.list + " is not the call list that " + log + " and these options give now", set);
  }
  struct stat labels_stat, list_stat;
  if (stat(set.labels.c_str(), &labels_stat) == 0 && stat(set.list.c_str(), &list_stat) == 0 &&
      Older(labels_stat, list_stat)) {
    return Stale(cmd, "the label file " + set.labels + " is older than its call list " + set.list, set);
  }
  return kDone;
}

// Reads the label file's blocks and its print record: which blocks count as
// printed; kDone or the status to end with.
int ReadPrinted(const Command& cmd, LabelSet& set) {
  set.blocks = calllist::LabelBlocks(set.bytes.data(), set.bytes.size());
  std::string record;
  const wholefile::Result read = wholefile::Read(set.record.c_str(), wholefile::Takes::kRegularOnly, record);
  const bool no_record = read.failed == wholefile::Failed::kSystem && read.error == ENOENT;
  if (!read && !no_record) {
    return Stale(cmd, "the print record " + set.record + ": " + wholefile::Why(read, "mkcalllist"), set);
  }
  set.printed = calllist::ReadPrintRecord(record, BaseName(set.labels), set.bytes, set.blocks.size());
  std::size_t whole = 0;
  for (const calllist::LabelBlock& b : set.blocks) whole += b.whole ? 1 : 0;
  if (cmd.printed_elsewhere) {
    set.printed_blocks = set.blocks.size();
  } else if (whole > 0 && !set.printed.found) {
    return Stale(cmd,
                 "no print of the labels in " + set.labels + " is recorded in " + set.record +
                     (no_record ? ", which does not exist" : "") +
                     " (labels printed by other means are marked with --printed-elsewhere)",
                 set);
  } else {
    set.printed_blocks = whole == 0 ? 0 : static_cast<std::size_t>(set.printed.print.blocks);
  }
  set.part_labels = calllist::LabelsOf(set.blocks, set.printed_blocks, set.printed.sources);
  return kDone;
}

// Refuses the step when a station would be marked from a label that no
// search of a real callbook disc made, naming the first such label of each
// label file and kind; kDone when none would.
int Untrusted(const Command& cmd, const std::vector<LabelSet>& sets, const calllist::Marking& marking) {
  if (marking.untrusted.empty()) return kDone;
  const LabelSet* refused = nullptr;
  for (const LabelSet& set : sets) {
    for (const calllist::BlockSource source : {calllist::BlockSource::kSample, calllist::BlockSource::kUnsearched}) {
      std::size_t count = 0;
      const calllist::Untrusted* first = nullptr;
      for (const calllist::Untrusted& u : marking.untrusted) {
        if (u.part != set.part || u.source != source) continue;
        if (count++ == 0) first = &u;
      }
      if (count == 0) continue;
      if (!refused) refused = &set;
      const std::string from = source == calllist::BlockSource::kSample
                                   ? "a search of the sample disc, whose stations are fictional"
                                   : "no search recorded in " + set.record;
      std::fprintf(stderr, "mkcalllist: %s: %s to be marked came from %s (the first: %s, block %zu)\n",
                   set.labels.c_str(), Plural(count, "label", "labels").c_str(), from.c_str(),
                   first->station->call.c_str(), first->block);
    }
  }
  return Stale(cmd,
               "a label marks a contact sent only when a search of a callbook disc made from real station data "
               "wrote it (mkcalldb DISC --uls or --csv)",
               *refused);
}

// What was taken from one label file.
void TellPrinted(const LabelSet& set, std::size_t parts, bool whole_list, bool elsewhere) {
  const std::string part =
      parts > 1 && !whole_list ? "part " + std::to_string(set.part) + " of " + std::to_string(parts) + ": " : "";
  std::string what;
  if (elsewhere) {
    what = Plural(set.blocks.size(), "block", "blocks") + ", printed by other means (--printed-elsewhere)";
  } else if (set.printed.found) {
    what = std::to_string(set.printed_blocks) + " of " + Plural(set.blocks.size(), "block", "blocks") + " printed to " +
           set.printed.print.target + " at " + calllist::RecordTime(set.printed.print);
  } else {
    what = Plural(set.blocks.size(), "block", "blocks") + ", none printed";
  }
  std::fprintf(stderr, "mkcalllist: %s: %s%s\n", set.labels.c_str(), part.c_str(), what.c_str());
}

// Names every station not marked, on standard error and in `missing`.
void TellUnmarked(const calllist::Marking& marking, std::size_t parts, std::string& missing) {
  for (const calllist::UnmarkedStation& u : marking.unmarked) {
    const std::string reason = calllist::UnmarkedReason(u, parts);
    const bool labelless = u.why == calllist::Unmarked::kCannotHold || u.why == calllist::Unmarked::kNoLabel;
    std::fprintf(stderr, "mkcalllist: %s: %s: %s\n", labelless ? "without a label" : "not marked",
                 u.station->call.c_str(), reason.c_str());
    missing += u.station->call + "\t" + reason + "\n";
  }
}

// The summary's stations: printed, and not marked by why.
std::string StationCounts(const calllist::Marking& marking, bool elsewhere, bool bureau) {
  std::size_t not_printed = 0, not_given = 0, pile_not_printed = 0, labelless = 0;
  for (const calllist::UnmarkedStation& u : marking.unmarked) {
    not_printed += u.why == calllist::Unmarked::kNotPrinted ? 1 : 0;
    not_given += u.why == calllist::Unmarked::kPartNotGiven ? 1 : 0;
    pile_not_printed += u.why == calllist::Unmarked::kBureauNotPrinted ? 1 : 0;
  }
  labelless = marking.unmarked.size() - not_printed - not_given - pile_not_printed;
  std::string counts = Plural(marking.printed, "station", "stations") + (elsewhere ? " printed elsewhere" : " printed");
  if (bureau) counts += ", " + Plural(marking.bureau_cards, "card", "cards") + " for the bureau printed";
  if (not_printed > 0) counts += ", " + std::to_string(not_printed) + " labelled but not printed";
  if (pile_not_printed > 0) counts += ", " + std::to_string(pile_not_printed) + " for the bureau but not printed";
  if (not_given > 0) counts += ", " + std::to_string(not_given) + " in parts not given";
  return counts + ", " + std::to_string(labelless) + " without a label";
}

// The label files named (LABRIX.LBL when none), each with the call list
// and the print record beside it.
std::vector<LabelSet> NamedSets(const Command& cmd) {
  std::vector<LabelSet> sets;
  for (const std::string& given :
       cmd.labels_names.empty() ? std::vector<std::string>{"LABRIX.LBL"} : cmd.labels_names) {
    LabelSet set;
    set.given = given;
    set.folder = FolderOf(given);
    set.labels = Resolved(given);
    set.list = Resolved(FolderOf(set.labels) + "TOLV.LBL");
    set.record = Resolved(FolderOf(set.labels) + dos::kPrintRecordName);
    sets.push_back(std::move(set));
  }
  return sets;
}

// The log read for the steps after the print run, `choice` the step's own.
// One label file without --part may hold the whole list; else every part's
// list is made as --part writes it. kDone or the status to end with.
int ReadLogForParts(const std::string& log, std::size_t sets, calllist::Choice& choice, std::string& bytes,
                    calllist::ListResult& result) {
  if (choice.part == 0 && sets > 1) choice.part = 1;
  return ReadLog(log, choice, bytes, result);
}

// Reads every label file and its call list, and finds the part of the log
// each is; `whole_list` when one label file holds the whole list. kDone or
// the status to end with.
int FindParts(const Command& cmd, const std::string& log, const std::string& bytes, calllist::Choice& choice,
              calllist::ListResult& result, std::vector<LabelSet>& sets, bool& whole_list) {
  std::vector<std::string> lists(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const int status = ReadSet(cmd, sets[i], lists[i]);
    if (status != kDone) return status;
  }
  const bool may_be_whole = cmd.choice.part == 0 && sets.size() == 1;
  whole_list = may_be_whole && lists[0] == result.list;
  if (whole_list) {
    sets[0].part = 1;
  } else if (may_be_whole) {
    choice.part = 1;
    calllist::MakeList(bytes.data(), bytes.size(), choice, result);
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const int status = FindPart(cmd, log, result, lists[i], sets[i]);
    if (status != kDone) return status;
    for (std::size_t k = 0; k < i; ++k) {
      if (sets[k].part != sets[i].part) continue;
      return UsageError("--labels " + sets[k].given + " and --labels " + sets[i].given + " hold the same part " +
                        std::to_string(sets[i].part) + " of the list");
    }
  }
  return kDone;
}

// The bureau's pile given to the mark step, with the print record beside it.
struct BureauFile {
  std::string path, record;  // resolved
  std::string bytes;
  std::vector<std::string> headings;  // of its blocks, in order
  calllist::PrintedBlocks printed;
  std::size_t printed_blocks = 0;
};

// The mark step refuses a pile that is not the one the card step writes
// now: it says why and how the pile is made and printed, and writes nothing.
int StalePile(const Command& cmd, const std::string& why) {
  Fail(kStale, why + "; nothing written");
  std::string cards = CommandHead(cmd, PartWord(cmd.choice.part));
  cards.append(" --bureau ").append(ShellWord(cmd.bureau_name));
  for (const std::string& labels : cmd.labels_names) cards.append(" --labels ").append(ShellWord(labels));
  std::fprintf(stderr,
               "mkcalllist: the bureau's cards are marked from the pile the card step writes, once it is "
               "printed:\n"
               "  cards: %s\n"
               "  print: lblsheet %s PILE.pdf\n",
               cards.c_str(), ShellWord(cmd.bureau_name).c_str());
  return kStale;
}

// Reads the pile back. Each block is found by its heading among the QSO
// labels of the pile that the log, the options and the label files give
// now, and must be that label; the file must hold them all. Its print
// record says which blocks were printed. kDone or the status to end with.
int ReadBureau(const Command& cmd, const calllist::Pile& pile, BureauFile& file,
               std::vector<calllist::PileMark>& marks) {
  const std::string failure = ReadWhole(file.path, file.bytes);
  if (!failure.empty()) return StalePile(cmd, "the bureau's pile " + failure);
  std::vector<std::string> texts;
  std::size_t pos = 0, start = 0, end = 0;
  for (int n = 0; dos::NextTextLine(file.bytes.data(), file.bytes.size(), pos, start, end); ++n) {
    const std::string line = file.bytes.substr(start, end - start);
    if (n % 6 == 0) {
      file.headings.push_back(line);
      texts.emplace_back();
    }
    texts.back() += line + "\r\n";
  }
  std::unordered_set<std::string> seen;
  for (std::size_t b = 0; b < texts.size(); ++b) {
    const auto label = pile.labels.find(file.headings[b]);
    if (label == pile.labels.end() || label->second != texts[b] || !seen.insert(file.headings[b]).second) {
      return StalePile(cmd, file.path + ": block " + std::to_string(b + 1) + " (" + file.headings[b] +
                                ") is not a QSO label of the bureau's pile that " + Resolved(cmd.log_name) +
                                ", these options and the label files give now");
    }
  }
  if (seen.size() != pile.labels.size()) {
    return StalePile(cmd, file.path + " holds " + Plural(seen.size(), "QSO label", "QSO labels") + " of the " +
                              std::to_string(pile.labels.size()) + " of the bureau's pile that " +
                              Resolved(cmd.log_name) + ", these options and the label files give now");
  }
  std::string record;
  const wholefile::Result read = wholefile::Read(file.record.c_str(), wholefile::Takes::kRegularOnly, record);
  const bool no_record = read.failed == wholefile::Failed::kSystem && read.error == ENOENT;
  if (!read && !no_record) {
    return StalePile(cmd, "the print record " + file.record + ": " + wholefile::Why(read, "mkcalllist"));
  }
  file.printed = calllist::ReadPrintRecord(record, BaseName(file.path), file.bytes, texts.size());
  if (cmd.printed_elsewhere) {
    file.printed_blocks = texts.size();
  } else if (!texts.empty() && !file.printed.found) {
    return StalePile(cmd, "no print of the labels in " + file.path + " is recorded in " + file.record +
                              (no_record ? ", which does not exist" : "") +
                              " (labels printed by other means are marked with --printed-elsewhere)");
  } else {
    file.printed_blocks = texts.empty() ? 0 : static_cast<std::size_t>(file.printed.print.blocks);
  }
  const std::unordered_set<std::string> printed(
      file.headings.begin(), file.headings.begin() + static_cast<std::ptrdiff_t>(file.printed_blocks));
  for (const calllist::Pile::Contact& c : pile.contacts) {
    marks.push_back({c.index, c.card, printed.count(c.heading) != 0});
  }
  return kDone;
}

// What was taken from the bureau's pile.
void TellPilePrinted(const BureauFile& file, bool elsewhere) {
  const std::size_t blocks = file.headings.size();
  std::string what;
  if (elsewhere) {
    what = Plural(blocks, "block", "blocks") + ", printed by other means (--printed-elsewhere)";
  } else if (file.printed.found) {
    what = std::to_string(file.printed_blocks) + " of " + Plural(blocks, "block", "blocks") + " printed to " +
           file.printed.print.target + " at " + calllist::RecordTime(file.printed.print);
  } else {
    what = Plural(blocks, "block", "blocks") + ", none printed";
  }
  std::fprintf(stderr, "mkcalllist: %s: the bureau's pile: %s\n", file.path.c_str(), what.c_str());
}

int MarkStep(const Command& cmd) {
  char today[9] = "";
  if (!Today(today)) return UsageError("SOURCE_DATE_EPOCH is not a number of seconds");
  const std::string log = Resolved(cmd.log_name), out = Resolved(cmd.out_name);
  const std::string missing_name = cmd.missing_name ? Resolved(cmd.missing_name) : std::string();
  BureauFile pile_file;
  if (cmd.bureau_name) {
    pile_file.path = Resolved(cmd.bureau_name);
    pile_file.record = Resolved(FolderOf(pile_file.path) + dos::kPrintRecordName);
  }
  std::vector<LabelSet> sets = NamedSets(cmd);
  const std::string clash = Clash(log, out, missing_name, pile_file.path, sets);
  if (!clash.empty()) return UsageError(clash);

  calllist::Choice choice = cmd.choice;
  choice.mark = true;
  choice.cards = cmd.bureau_name != nullptr;
  std::string bytes;
  calllist::ListResult result;
  const int read = ReadLogForParts(log, sets.size(), choice, bytes, result);
  if (read != kDone) return read;
  // Without a line no station has an address label: only the bureau's
  // pile can be marked, and no label file is read.
  const bool pile_alone = cmd.bureau_name && result.lines == 0;
  if (!pile_alone && (result.lines == 0 || result.listed == 0)) {
    TellCounts(log, "no line to write", cmd.choice, result);
    return NothingToWrite(cmd.choice, result);
  }
  bool whole_list = false;
  const std::vector<calllist::LabelBlock> none;
  calllist::LabelParts blocks(std::max<std::size_t>(result.parts, 1), pile_alone ? &none : nullptr);
  std::vector<const calllist::PartLabels*> parts(result.parts, nullptr);
  if (pile_alone) {
    sets.clear();
  } else {
    const int found = FindParts(cmd, log, bytes, choice, result, sets, whole_list);
    if (found != kDone) return found;
    blocks.assign(result.parts, nullptr);
    parts.assign(result.parts, nullptr);
    for (LabelSet& set : sets) {
      const int status = ReadPrinted(cmd, set);
      if (status != kDone) return status;
      parts[set.part - 1] = &set.part_labels;
      blocks[set.part - 1] = &set.blocks;
    }
  }
  std::vector<calllist::PileMark> pile_marks;
  if (cmd.bureau_name) {
    calllist::Pile pile;
    calllist::BureauPile(bytes.data(), result, blocks, pile);
    const int status = ReadBureau(cmd, pile, pile_file, pile_marks);
    if (status != kDone) return status;
  }

  calllist::Marking marking;
  calllist::MarkLabelled(result, parts, cmd.choice.part, marking);
  const int untrusted = Untrusted(cmd, sets, marking);
  if (untrusted != kDone) return untrusted;
  if (cmd.bureau_name) calllist::MarkBureau(result, pile_marks, marking);
  for (const LabelSet& set : sets) TellPrinted(set, result.parts, whole_list, cmd.printed_elsewhere);
  if (cmd.bureau_name) TellPilePrinted(pile_file, cmd.printed_elsewhere);
  std::string missing;
  TellUnmarked(marking, result.parts, missing);
  const std::string marked = calllist::MarkedLog(bytes.data(), bytes.size(), marking.edits, today);

  replacefile::CatchSignals();
  replacefile::File missing_file, out_file;
  const bool staged = (!cmd.missing_name || Stage(missing_file, missing_name, missing)) && Stage(out_file, out, marked);
  if (!staged || (cmd.missing_name && !replacefile::Commit(missing_file))) {
    const std::string why = WhyNotWritten(missing_file.error ? missing_file : out_file);
    replacefile::Discard(missing_file);
    replacefile::Discard(out_file);
    return Fail(kCannotWrite, why + "; nothing written");
  }
  if (!replacefile::Commit(out_file)) {
    return Fail(kCannotWrite, WhyNotWritten(out_file) + "; the log is not marked" +
                                  (cmd.missing_name ? ", " + missing_name + " is written" : std::string()));
  }
  const std::string routes = !cmd.bureau_name ? std::string()
                                              : " (" + std::to_string(marking.marked - marking.bureau) + " direct, " +
                                                    std::to_string(marking.bureau) + " through the bureau)";
  const std::string already =
      marking.already_sent == 0 ? std::string() : ", " + std::to_string(marking.already_sent) + " already sent";
  std::fprintf(stderr, "mkcalllist: %s: %s marked sent on %s%s%s; %s\n", out.c_str(),
               Plural(marking.marked, "contact", "contacts").c_str(), today, routes.c_str(), already.c_str(),
               StationCounts(marking, cmd.printed_elsewhere, cmd.bureau_name != nullptr).c_str());
  return kDone;
}

// The QSO labels: the card step, after the print run, on the same label
// files and call lists as the mark step.

constexpr const char* kDefaultCty = "/usr/share/hamradio-files/cty.csv";

// An output of the card step that is an input or the other output: the
// message, or empty.
std::string CardClash(const std::string& log, const std::string& qso, const std::string& bureau, const std::string& cty,
                      const std::vector<LabelSet>& sets) {
  for (const auto& [option, name] :
       {std::pair<const char*, const std::string&>{"--qso-labels", qso}, {"--bureau", bureau}}) {
    if (name.empty()) continue;
    const std::string what = std::string(option) + " " + name;
    if (Same(name, log)) return what + " is the log";
    if (!cty.empty() && Same(name, cty)) return what + " is the prefix list";
    if (std::string clash = ClashWithSets(what, name, sets); !clash.empty()) return clash;
  }
  if (!qso.empty() && !bureau.empty() && Same(qso, bureau)) return "--bureau " + bureau + " is the --qso-labels file";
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

// What the card step wrote, and the calls it could not file.
void TellCards(const calllist::CardLabels& cards, const std::string& qso, const std::string& bureau,
               const std::string& cty, const std::vector<LabelSet>& sets) {
  if (!qso.empty()) {
    std::string from;
    for (const LabelSet& set : sets) from += (from.empty() ? "" : ", ") + set.labels;
    std::fprintf(stderr, "mkcalllist: %s: %s for %s, in the order of the address labels in %s\n", qso.c_str(),
                 Plural(cards.direct_labels, "QSO label", "QSO labels").c_str(),
                 Plural(cards.direct_calls, "call", "calls").c_str(), from.c_str());
  }
  if (bureau.empty()) return;
  std::fprintf(stderr, "mkcalllist: %s: %s for %s for the outgoing bureau, in its order\n", bureau.c_str(),
               Plural(cards.bureau_labels, "QSO label", "QSO labels").c_str(),
               Plural(cards.bureau_calls, "call", "calls").c_str());
  for (const std::string& call : cards.unfiled) {
    std::fprintf(stderr, "mkcalllist: %s: no entity of %s begins it; its labels come last\n", call.c_str(),
                 cty.c_str());
  }
  if (cards.us_unlabelled > 0) {
    std::fprintf(stderr,
                 "mkcalllist: %s without an address label whose card goes to a US call: not for the bureau, "
                 "which returns cards within the US; the mark step names them\n",
                 Plural(cards.us_unlabelled, "call", "calls").c_str());
  }
}

int CardStep(const Command& cmd) {
  const std::string log = Resolved(cmd.log_name);
  const std::string qso = cmd.qso_name ? Resolved(cmd.qso_name) : std::string();
  const std::string bureau = cmd.bureau_name ? Resolved(cmd.bureau_name) : std::string();
  const std::string cty = !cmd.bureau_name ? std::string() : cmd.cty_name ? cmd.cty_name : kDefaultCty;
  std::vector<LabelSet> sets = NamedSets(cmd);
  const std::string clash = CardClash(log, qso, bureau, cty, sets);
  if (!clash.empty()) return UsageError(clash);

  calllist::Choice choice = cmd.choice;
  choice.mark = true;
  choice.cards = true;
  std::string bytes;
  calllist::ListResult result;
  const int read = ReadLogForParts(log, sets.size(), choice, bytes, result);
  if (read != kDone) return read;
  calllist::PrefixList prefixes;
  if (cmd.bureau_name) {
    const int prefixes_read = ReadPrefixes(cty, prefixes);
    if (prefixes_read != kDone) return prefixes_read;
  }
  // Without a line no station has an address label, and only the bureau's
  // pile can be made, of every chosen contact.
  const bool no_lines = result.lines == 0 || result.listed == 0;
  if (no_lines && (result.lines > 0 || !cmd.bureau_name)) {
    TellCounts(log, "no line to write", cmd.choice, result);
    return NothingToWrite(cmd.choice, result);
  }
  const std::vector<calllist::LabelBlock> none;
  std::vector<const std::vector<calllist::LabelBlock>*> parts(std::max<std::size_t>(result.parts, 1), nullptr);
  if (no_lines) {
    parts.assign(parts.size(), &none);
    sets.clear();
  } else {
    bool whole_list = false;
    const int found = FindParts(cmd, log, bytes, choice, result, sets, whole_list);
    if (found != kDone) return found;
    parts.assign(result.parts, nullptr);
    for (LabelSet& set : sets) {
      set.blocks = calllist::LabelBlocks(set.bytes.data(), set.bytes.size());
      parts[set.part - 1] = &set.blocks;
    }
  }

  calllist::CardLabels cards;
  calllist::MakeCardLabels(bytes.data(), result, parts, cmd.bureau_name ? &prefixes : nullptr, cards);
  replacefile::CatchSignals();
  replacefile::File qso_file, bureau_file;
  const bool staged = StageNamed(qso_file, qso, cards.direct) && StageNamed(bureau_file, bureau, cards.bureau);
  if (!staged || (!qso.empty() && !replacefile::Commit(qso_file))) {
    const std::string why = WhyNotWritten(qso_file.error ? qso_file : bureau_file);
    replacefile::Discard(qso_file);
    replacefile::Discard(bureau_file);
    return Fail(kCannotWrite, why + "; nothing written");
  }
  if (!bureau.empty() && !replacefile::Commit(bureau_file)) {
    return Fail(kCannotWrite, WhyNotWritten(bureau_file) + "; the bureau's labels are not written" +
                                  (qso.empty() ? std::string() : ", " + qso + " is written"));
  }
  TellCards(cards, qso, bureau, cty, sets);
  return kDone;
}

// The word of the command line an option error is about: the first option
// word from `from`, where getopt went on from (it passes over the operands).
std::string WordAt(int argc, char** argv, int from) {
  // For "LOG.adi --bad" the search starts at LOG.adi, passes over it and gives --bad. A lone "-"
  // counts as an operand and is passed over too.
  for (int i = from; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') return argv[i];
  }
  return from < argc ? argv[from] : "";
}

int UnknownOption(const std::string& word, const option* options) {
  std::string message = "unknown option '" + word + "'";
  // With one dash getopt reads "-since=20240101" as short options and stops at the "s". The equals
  // sign is at 6, so the name is the 5 characters "since"; it matches a long option and the hint
  // is added. Two-character words such as "-x" get no hint.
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
      {"unsent", no_argument, nullptr, 'u'},
      {"since", required_argument, nullptr, 's'},
      {"via", required_argument, nullptr, 'v'},
      {"part", required_argument, nullptr, 'k'},
      {"mark-sent", required_argument, nullptr, 'm'},
      {"labels", required_argument, nullptr, 'l'},
      {"missing", required_argument, nullptr, 'M'},
      {"printed-elsewhere", no_argument, nullptr, 'p'},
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
      case 'u':
        cmd.choice.unsent = true;
        cmd.choosing.push_back("--unsent");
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
        cmd.labels_names.push_back(optarg);
        break;
      case 'p':
        cmd.printed_elsewhere = true;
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
  if (cmd.choice.all && cmd.choice.unsent) {
    return UsageError("--unsent and --all: choose one (--unsent takes the contacts not yet sent, --all every one)");
  }
  if (optind == argc) return UsageError("no log given");
  if (argc - optind > 1) return UsageError("one log only: '" + std::string(argv[optind + 1]) + "' is one too many");
  cmd.log_name = argv[optind];
  if (cmd.cty_name && !cmd.bureau_name) return UsageError("--cty belongs to --bureau FILE");
  if (cmd.out_name && cmd.qso_name) {
    return UsageError(
        "--qso-labels is a step of its own: write the QSO labels, then mark the log with --mark-sent "
        "(and --bureau FILE for the bureau's pile)");
  }
  if (cmd.out_name && cmd.cty_name) {
    return UsageError("--cty belongs to the card step: the mark step reads the pile --bureau names as it is");
  }
  if (!cmd.out_name && (cmd.qso_name || cmd.bureau_name)) {
    if (cmd.list_name) return UsageError("-o with --qso-labels or --bureau: the card step writes no call list");
    if (cmd.missing_name) return UsageError("--missing belongs to the mark step, --mark-sent OUT.adi");
    if (cmd.printed_elsewhere) {
      return UsageError("--printed-elsewhere belongs to the mark step, --mark-sent OUT.adi");
    }
    if (cmd.labels_names.size() > 1 && cmd.choice.part != 0) {
      return UsageError("--part with several --labels: each label file's part is found by the TOLV.LBL beside it");
    }
    return CardStep(cmd);
  }
  if (!cmd.out_name) {
    if (!cmd.labels_names.empty()) return UsageError("--labels belongs to the mark step, --mark-sent OUT.adi");
    if (cmd.missing_name) return UsageError("--missing belongs to the mark step, --mark-sent OUT.adi");
    if (cmd.printed_elsewhere) {
      return UsageError("--printed-elsewhere belongs to the mark step, --mark-sent OUT.adi");
    }
    return ListStep(cmd);
  }
  if (cmd.list_name) {
    return UsageError(
        "-o with --mark-sent: the mark step writes no call list; it checks the TOLV.LBL beside "
        "the label file (--labels)");
  }
  if (cmd.labels_names.size() > 1 && cmd.choice.part != 0) {
    return UsageError("--part with several --labels: each label file's part is found by the TOLV.LBL beside it");
  }
  return MarkStep(cmd);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory runs out only on a log near the bound on a small machine; no
  // file has been replaced by then.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A fixed text written directly, because building a string for Fail would need memory again.
    std::fputs("mkcalllist: out of memory; nothing written\n", stderr);
    return kBadLog;
  }
}
