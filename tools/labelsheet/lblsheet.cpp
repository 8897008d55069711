// lblsheet: lays the label printer's byte stream out on label sheets as a
// PDF, with a PNG preview of the first page, and prints it through CUPS.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dos/names.h"
#include "host/cupsjob.h"
#include "host/filekind.h"
#include "host/infoword.h"
#include "tools/givenname.h"
#include "tools/labelsheet/sheetdrawing.h"
#include "tools/labelsheet/sheettable.h"
#include "tools/replacefile.h"
#include "tools/wholefile.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr int kNotPrinted = 3;  // the PDF is written, the print job failed
// In points, so one inch either way; the message in Run spells out the same bound.
constexpr double kMaxOffset = 72;
constexpr const char* kDefaultSheet = "5160";
constexpr const char* kNoMemory = "out of memory";

// The command line.
const char* label_path;
const char* pdf_path;
const char* png_path;
const char* print_queue;  // null: not printed; empty: the default destination
const char* sheet_name = kDefaultSheet;
const char* start_text = "1";
const char* offset_text = "0,0";
bool outline;
bool list_sheets;
bool check_only;  // --check: the options are checked, nothing is read or written

// LoadTables fills this from up to three sources; the listing and the lookup of the chosen sheet
// read it afterwards.
sheets::Table table;
// The outputs while they are written, for the last resort to remove.
replacefile::File pdf_file, png_file;

// The help, made once: the default sheet is named from its constant.
const infoword::ProgramHelp& Help() {
  static const std::string sheet =
      std::string("the label sheet (") + kDefaultSheet + " by default; --list-sheets shows them)";
  static const infoword::OptionLine options[] = {
      {"--sheet NAME", sheet.c_str()},
      {"--start N", "the first cell to use on the first page, from 1"},
      {"--offset DX,DY", "moves everything DX points right and DY points down"},
      {"--outline", "draws every cell's edge, for lining the sheet up"},
      {"--png OUT.png", "also writes the first page as a 96 dpi picture"},
      {"--print QUEUE", "also prints the PDF on that CUPS queue ('' for the default)"},
      {"--list-sheets", "prints the sheets with their sizes"},
      {"--check", "only checks the options, reading and writing nothing (the files may be left out)"},
      infoword::kHelpLine,
      infoword::kVersionLine,
  };
  static const infoword::ExitLine exits[] = {
      {0, "written, or the help, version or sheets printed, or --check found the options good"},
      {kFailure, "the label file or a sheet table unreadable or wrong, an output not written, no font, no memory"},
      {kUsage,
       "a wrong command line (an unknown sheet, a start past the sheet, two files that are one, an output of another "
       "kind)"},
      {kNotPrinted, "the PDF is written but CUPS refused the job (--print)"},
      infoword::kUnwrittenLine,
      {128, "ended by signal N, nothing written", "128+N"},
  };
  static const infoword::ProgramHelp help{
      "lblsheet",
      "usage: lblsheet LABRIX.LBL OUT.pdf [--sheet NAME] [--start N] [--offset DX,DY]\n"
      "                [--outline] [--png OUT.png] [--print QUEUE]\n"
      "       lblsheet --check [--sheet NAME] [--start N] [--offset DX,DY] [...]\n"
      "       lblsheet --list-sheets\n"
      "       lblsheet --help | --version\n"
      "\n"
      "Lays out the bytes sent to the label printer (LABRIX.LBL, or a print run kept\n"
      "in a file) on a sheet of labels, one printer label (six lines) to a cell, row\n"
      "by row, and writes them to OUT.pdf.\n",
      options,
      exits,
      "Further sheets go in ~/.config/labrix/sheets, in the form of the installed\n"
      "table (see lblsheet(1)).\n",
  };
  return help;
}

// Takes a format with at most two %s; fprintf ignores arguments the format does not use. The
// failure status is handed back so that a caller can report and return in one statement.
int Fail(const char* format, const char* a = "", const char* b = "") {
  std::fprintf(stderr, "lblsheet: ");
  std::fprintf(stderr, format, a, b);
  std::fprintf(stderr, "\n");
  return kFailure;
}

// For a mistake in the command line: it prints through Fail but returns kUsage, so a script can
// tell a bad call (2) from a failed run (1).
int UsageError(const char* format, const char* a = "", const char* b = "") {
  Fail(format, a, b);
  std::fprintf(stderr, "Try 'lblsheet --help'.\n");
  return kUsage;
}

// Parses the options; -1 to go on, else the exit status. Words are taken in
// their order ("-" first in the option string), so that a message names the
// very word at fault, whatever stands before it.
int ParseOptions(int argc, char** argv) {
  enum { kSheet = 256, kStart, kOffset, kOutline, kPng, kPrint, kList, kCheck, kHelp, kVersion };
  static const option options[] = {{"sheet", required_argument, nullptr, kSheet},
                                   {"start", required_argument, nullptr, kStart},
                                   {"offset", required_argument, nullptr, kOffset},
                                   {"outline", no_argument, nullptr, kOutline},
                                   {"png", required_argument, nullptr, kPng},
                                   {"print", required_argument, nullptr, kPrint},
                                   {"list-sheets", no_argument, nullptr, kList},
                                   {"check", no_argument, nullptr, kCheck},
                                   {"help", no_argument, nullptr, kHelp},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
  const char* files[2];
  int positional = 0;
  opterr = 0;
  for (;;) {
    const int word = optind;
    const int c = getopt_long(argc, argv, "-:", options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 1:
        if (positional < 2) files[positional] = optarg;
        ++positional;
        break;
      case kSheet:
        sheet_name = optarg;
        break;
      case kStart:
        start_text = optarg;
        break;
      case kOffset:
        offset_text = optarg;
        break;
      case kOutline:
        outline = true;
        break;
      case kPng:
        png_path = optarg;
        break;
      case kPrint:
        print_queue = optarg;
        break;
      case kList:
        list_sheets = true;
        break;
      case kCheck:
        check_only = true;
        break;
      case kHelp:
        return infoword::Answer(infoword::Word::kHelp, Help());
      case kVersion:
        return infoword::Answer(infoword::Word::kVersion, Help());
      case ':':
        return UsageError("%s needs a value", argv[word]);
      default:
        return UsageError("unknown option %s", argv[word]);
    }
  }
  for (; optind < argc; ++optind, ++positional) {
    if (positional < 2) files[positional] = argv[optind];
  }
  if (list_sheets || (check_only && positional == 0)) return -1;
  if (positional != 2) return UsageError("give the label file and the PDF file to write");
  // The files as the user named them; the label program's own by its case rule.
  static std::string label_name, pdf_name, png_name;
  label_name = givenname::Resolve(files[0]);
  pdf_name = givenname::Resolve(files[1]);
  label_path = label_name.c_str();
  pdf_path = pdf_name.c_str();
  if (png_path) {
    png_name = givenname::Resolve(png_path);
    png_path = png_name.c_str();
  }
  return -1;
}

// The label file or a sheet table read whole: a pipe too, such as the print
// run the label program hands over.
wholefile::Result ReadAll(const char* path, std::string& bytes) {
  return wholefile::Read(path, wholefile::Takes::kAnyReadable, bytes);
}

std::string ReadError(const wholefile::Result& read) { return wholefile::Why(read, "lblsheet"); }

// Parses `text` into the shared table. A bad entry is reported as name:line: reason, and the false
// result ends the run through LoadTables.
bool AddTable(const char* name, const char* text, std::size_t size) {
  int line;
  char reason[160];
  if (sheets::Parse(table, text, size, line, reason, sizeof reason)) return true;
  std::fprintf(stderr, "lblsheet: %s:%d: %s\n", name, line, reason);
  return false;
}

// A table file that may be missing; false when it is there and bad.
bool AddTableFile(const std::string& path) {
  std::string text;
  const wholefile::Result read = ReadAll(path.c_str(), text);
  if (!read) {
    // A missing file, or a path that leads through something other than a folder, is normal here.
    // Any other failure, such as a lack of permission, stops the program rather than leaving
    // sheets out unnoticed.
    if (read.failed == wholefile::Failed::kSystem && (read.error == ENOENT || read.error == ENOTDIR)) return true;
    Fail("cannot read the sheet table %s: %s", path.c_str(), ReadError(read).c_str());
    return false;
  }
  return AddTable(path.c_str(), text.data(), text.size());
}

// The installed table lies beside the program's own folder, wherever it was installed.
std::string InstalledTable() {
  char exe[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for the one set below.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // An empty result makes LoadTables go on without an installed table.
  if (n <= 0) return "";
  exe[n] = '\0';
  char* slash = std::strrchr(exe, '/');
  if (!slash) return "";
  *slash = '\0';
  return std::string(exe) + "/" + LBLSHEET_TABLE_FROM_BIN;
}

std::string UserTable() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A value that is unset, empty or relative is passed over and HOME is tried; without that
  // either, the result is empty and no user table is looked for.
  if (config && config[0] == '/') return std::string(config) + "/labrix/sheets";
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return "";
  return std::string(home) + "/.config/labrix/sheets";
}

// Reads the built-in table, then the installed one, then the user's, all into the one table. The
// built-in text must parse; the other two may be absent, but one that is there and bad fails the
// whole load.
bool LoadTables() {
  if (!AddTable("the built-in sheet table", sheets::kBuiltinTable, std::strlen(sheets::kBuiltinTable))) return false;
  const std::string installed = InstalledTable();
  if (!installed.empty() && !AddTableFile(installed)) return false;
  const std::string user = UserTable();
  return user.empty() || AddTableFile(user);
}

void ListSheets() {
  for (int i = 0; i < table.count; ++i) {
    const sheets::Sheet& s = table.sheets[i];
    char size[64];
    // The size is put together first so that all of it can be padded to one column of 18
    // characters; %g drops trailing zeros, so 4.0 shows as 4.
    std::snprintf(size, sizeof size, "%g x %g %s", s.label_w, s.label_h, s.unit);
    if (s.columns * s.rows == 1) {
      std::printf("%-10s %-18s one a page\n", s.name, size);
    } else {
      std::printf("%-10s %-18s %d x %d on %s\n", s.name, size, s.columns, s.rows, s.paper);
    }
  }
}

bool ParseStart(const char* text, int cells, int& start) {
  double value;
  // ParseDecimal takes fractions, so a point is refused separately: '3.0' is not a cell number.
  if (!sheets::ParseDecimal(text, std::strlen(text), value) || std::strchr(text, '.')) return false;
  // Compared as a double before the cast, so a huge number is refused rather than overflowing int.
  // On a sheet of 30 cells '30' gives start 29 and '31' fails.
  if (value < 1 || value > cells) return false;
  start = static_cast<int>(value) - 1;
  return true;
}

// Handles the sign itself and leaves the digits to ParseDecimal: '-1.5' is parsed as 1.5 and then
// negated. The bound is tested before the sign is put back, so it holds both ways, and 72 itself
// is allowed.
bool ParseSigned(const char* text, std::size_t size, double& value) {
  const bool negative = size > 0 && text[0] == '-';
  const std::size_t skip = size > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (!sheets::ParseDecimal(text + skip, size - skip, value) || value > kMaxOffset) return false;
  if (negative) value = -value;
  return true;
}

// Splits at the first comma, so '-1.5,2' hands over four characters and then one. dx may already
// be set when dy fails, so the values count only when the result is true.
bool ParseOffset(const char* text, double& dx, double& dy) {
  const char* comma = std::strchr(text, ',');
  if (!comma) return false;
  return ParseSigned(text, static_cast<std::size_t>(comma - text), dx) &&
         ParseSigned(comma + 1, std::strlen(comma + 1), dy);
}

// Where cairo's bytes go: the pending file, and a copy for the print job.
struct Sink {
  replacefile::File* file;
  // Null when nothing is to be printed.
  std::string* copy;
  // Kept apart from the file's error so that Render can tell the two causes apart.
  bool out_of_memory;
};

// Called from within cairo, which no exception may cross: a copy that finds
// no memory fails the write instead.
cairo_status_t ToFile(void* closure, const unsigned char* data, unsigned int length) {
  Sink& sink = *static_cast<Sink*>(closure);
  replacefile::Write(*sink.file, data, length);
  try {
    if (sink.copy) sink.copy->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    sink.out_of_memory = true;
  }
  // An error status makes cairo give up. It carries no cause beyond a failed write, so Render
  // looks into the sink for that.
  return sink.file->error == 0 && !sink.out_of_memory ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Draws the run into one output; false with the message given.
bool Render(const drawing::Job& job, const char* path, replacefile::File& file, bool png, std::string* copy) {
  if (!replacefile::Begin(file, path, 0666)) {
    Fail("cannot write %s: %s", path, replacefile::Why(file));
    return false;
  }
  char why[160];
  Sink sink{&file, copy, false};
  const bool drawn = png ? drawing::WritePng(job, ToFile, &sink, why, sizeof why)
                         : drawing::WritePdf(job, ToFile, &sink, why, sizeof why);
  if (!drawn) {
    // The file's error and the lack of memory come before cairo's text, which for both would say
    // no more than that a write failed.
    Fail("cannot write %s: %s", path, file.error ? replacefile::Why(file) : sink.out_of_memory ? kNoMemory : why);
    replacefile::Discard(file);
    return false;
  }
  // The file is still pending here; Run commits or discards it.
  return true;
}

int Print(const drawing::Job& job, const std::string& pdf) {
  char reason[512];
  const cupsjob::Paper paper{job.sheet->page_w, job.sheet->page_h};
  cupsjob::Accepted accepted;
  if (cupsjob::Submit(print_queue, BaseName(pdf_path), "application/pdf", pdf.data(), pdf.size(), reason, sizeof reason,
                      &paper, &accepted)) {
    // The job by the id CUPS's own tools take (lpstat, cancel).
    std::printf("lblsheet: %s sent to the CUPS queue %s as job %s-%d\n", pdf_path, accepted.queue, accepted.queue,
                accepted.id);
    return 0;
  }
  const char* queue = print_queue[0] ? print_queue : "the default destination";
  std::fprintf(stderr, "lblsheet: %s is written but not printed on %s: %s\n", pdf_path, queue, reason);
  return kNotPrinted;
}

// An output that exists as a file of another kind than it is to be (the
// call list, a text) is never replaced: the status to end with, or 0. What is
// no regular file is left to the replacing, which refuses it.
int RefuseOtherKind(const char* path, filekind::Kind wanted, const char* kind_name) {
  int error = 0;
  const filekind::Kind found = filekind::Of(path, error);
  if (found == filekind::Kind::kNotRegular || filekind::MayReplace(found, wanted)) return 0;
  if (found == filekind::Kind::kUnknown) return Fail("cannot look at %s: %s", path, std::strerror(error));
  Fail("%s exists and is not a %s; it is not replaced: name a new file", path, kind_name);
  return kUsage;
}

int RefuseOtherKinds() {
  const int pdf = RefuseOtherKind(pdf_path, filekind::Kind::kPdf, "PDF");
  if (pdf != 0 || !png_path) return pdf;
  return RefuseOtherKind(png_path, filekind::Kind::kPng, "PNG");
}

int Run(int argc, char** argv) {
  const int parsed = ParseOptions(argc, argv);
  if (parsed >= 0) return parsed;
  if (!LoadTables()) return kFailure;
  if (list_sheets) {
    ListSheets();
    return 0;
  }

  const sheets::Sheet* sheet = sheets::Find(table, sheet_name);
  if (!sheet) return UsageError("unknown sheet '%s' (lblsheet --list-sheets shows the sheets)", sheet_name);
  const int cells = sheet->columns * sheet->rows;
  drawing::Job job{};
  if (!ParseStart(start_text, cells, job.start)) {
    char range[64];
    std::snprintf(range, sizeof range, "from 1 to %d on sheet %s", cells, sheet->name);
    return UsageError("--start %s is not a cell of the sheet: give a number %s", start_text, range);
  }
  if (!ParseOffset(offset_text, job.dx, job.dy)) {
    return UsageError("--offset %s is not DX,DY in points, each from -72 to 72 (such as -1.5,2)", offset_text);
  }
  if (check_only) return 0;
  if (names::SameTarget(label_path, pdf_path) ||
      (png_path && (names::SameTarget(label_path, png_path) || names::SameTarget(png_path, pdf_path)))) {
    return UsageError("the label file, the PDF and the PNG must be three different files");
  }

  const int kinds = RefuseOtherKinds();
  if (kinds != 0) return kinds;

  std::string bytes;
  const wholefile::Result read = ReadAll(label_path, bytes);
  if (!read) return Fail("cannot read %s: %s", label_path, ReadError(read).c_str());
  char reason[256];
  if (!drawing::LoadFont(job.font, reason, sizeof reason)) return Fail("%s", reason);

  job.data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  job.size = bytes.size();
  job.sheet = sheet;
  job.outline = outline;
  job.title = BaseName(pdf_path);
  drawing::Prepare(job);

  replacefile::CatchSignals();
  std::string printed;
  if (!Render(job, pdf_path, pdf_file, false, print_queue ? &printed : nullptr)) return kFailure;
  if (png_path && !Render(job, png_path, png_file, true, nullptr)) {
    replacefile::Discard(pdf_file);
    return kFailure;
  }
  if (png_path && !replacefile::Commit(png_file)) {
    replacefile::Discard(pdf_file);
    return Fail("cannot write %s: %s", png_path, replacefile::Why(png_file));
  }
  if (!replacefile::Commit(pdf_file)) return Fail("cannot write %s: %s", pdf_path, replacefile::Why(pdf_file));
  return print_queue ? Print(job, printed) : 0;
}

}  // namespace

#ifdef __SANITIZE_ADDRESS__
// fontconfig keeps its font sets to the end; that is not this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Keeps the sanitizer from listing the suppressions it matched.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A run larger than the memory there is: the old outputs stay as they were.
    replacefile::Discard(pdf_file);
    replacefile::Discard(png_file);
    return Fail("%s; nothing was written", kNoMemory);
  }
}
