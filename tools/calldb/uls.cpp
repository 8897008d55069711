#include "tools/calldb/uls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "dos/names.h"
#include "dos/writeall.h"
#include "qlook/calldb.h"
#include "tools/calldb/asciifold.h"
#include "tools/calldb/recordfile.h"

namespace uls {
namespace {

// Field counts of the dump's rows. HD rows have grown across versions of the
// format, so only a minimum holds for them.
constexpr std::size_t kEnFields = 30;
constexpr std::size_t kAmFields = 18;
constexpr std::size_t kHdMinFields = 10;
constexpr std::size_t kMaxFields = 128;

// Record widths of the fields a station fills.
constexpr std::size_t kFirstWidth = FirstName.width;
constexpr std::size_t kMiddleWidth = MiddleInitial.width;
constexpr std::size_t kLastWidth = LastName.width;
constexpr std::size_t kSuffixWidth = NameSuffix.width;
constexpr std::size_t kStreetWidth = Street.width;
constexpr std::size_t kCityWidth = City.width;
constexpr std::size_t kStateWidth = State.width;
constexpr std::size_t kZipWidth = Zip.width;
// Room for a call, enough to show one that cannot be keyed.
constexpr std::size_t kCallRoom = 16;

const char* const kFileNames[kFileCount] = {"HD.dat", "AM.dat", "EN.dat"};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits a row at '|'. Returns the number of fields; at most kMaxFields are
// stored, the rest only counted.
std::size_t Split(std::string_view line, std::string_view* fields) {
  std::size_t n = 0;
  while (true) {
    std::size_t bar = line.find('|');
    if (n < kMaxFields) fields[n] = line.substr(0, bar);
    ++n;
    if (bar == std::string_view::npos) return n;
    line.remove_prefix(bar + 1);
  }
}

// Parses the identifier that joins the three files: a 32-bit decimal number.
bool ParseId(std::string_view s, std::uint32_t& id) {
  s = Trimmed(s);
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  id = static_cast<std::uint32_t>(v);
  return true;
}

bool Digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expiry date mm/dd/yyyy as month and year; both 0 when it is not one.
void ParseExpiry(std::string_view s, std::uint8_t& month, std::uint16_t& year) {
  month = 0;
  year = 0;
  s = Trimmed(s);
  if (s.size() != 10 || s[2] != '/' || s[5] != '/') return;
  std::string_view mm = s.substr(0, 2), dd = s.substr(3, 2), yyyy = s.substr(6);
  if (!Digits(mm) || !Digits(dd) || !Digits(yyyy)) return;
  int m = (mm[0] - '0') * 10 + (mm[1] - '0');
  if (m < 1 || m > 12) return;
  month = static_cast<std::uint8_t>(m);
  for (char c : yyyy) year = static_cast<std::uint16_t>(year * 10 + (c - '0'));
}

// Reads a file line by line through one buffer, without holding more of it.
class LineReader {
 public:
  enum Result { kLine, kOverlong, kEnd, kError };

  explicit LineReader(int fd) : fd_(fd), buf_(new char[kSize]) {}

  // The next line without its LF and a CR before it. A line that does not
  // fit the buffer is skipped whole and reported as kOverlong.
  Result Next(std::string_view& line) {
    bool overlong = false;
    while (true) {
      const char* start = buf_.get() + begin_;
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      if (lf != nullptr) {
        std::size_t len = static_cast<std::size_t>(lf - start);
        begin_ += len + 1;
        consumed_ += len + 1;
        if (overlong) return kOverlong;
        line = std::string_view(start, len);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return kLine;
      }
      if (eof_) {
        if (begin_ == end_) return overlong ? kOverlong : kEnd;
        line = std::string_view(start, end_ - begin_);
        consumed_ += end_ - begin_;
        begin_ = end_;
        if (overlong) return kOverlong;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return kLine;
      }
      if (begin_ == 0 && end_ == kSize) {  // no line end in a full buffer
        overlong = true;
        consumed_ += end_;
        begin_ = end_ = 0;
      }
      if (!Fill()) return kError;
    }
  }

  std::uint64_t consumed() const { return consumed_; }

 private:
  static constexpr std::size_t kSize = 1 << 20;

  bool Fill() {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (true) {
      ssize_t n = read(fd_, buf_.get() + end_, kSize - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) eof_ = true;
      end_ += static_cast<std::size_t>(n);
      return true;
    }
  }

  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  std::uint64_t consumed_ = 0;
};

// Progress over all three files, as a percentage on one rewritten line.
class Progress {
 public:
  Progress(int fd, std::uint64_t total) : fd_(fd), total_(total ? total : 1) {}
  ~Progress() {
    if (fd_ >= 0 && shown_ >= 0) Write("\r\033[K");
  }

  void Show(const char* file, std::uint64_t done) {
    if (fd_ < 0) return;
    int pct = static_cast<int>(done * 100 / total_);
    if (pct == shown_ && file == file_) return;
    shown_ = pct;
    file_ = file;
    char text[96];
    std::snprintf(text, sizeof text, "\rreading %s %3d%%", file, pct);
    Write(text);
  }

 private:
  void Write(const char* text) { dos::WriteAll(fd_, text, std::strlen(text)); }

  int fd_;
  std::uint64_t total_;
  int shown_ = -1;
  const char* file_ = nullptr;
};

// An active licence: its identifier and expiry.
struct Licence {
  std::uint32_t id;
  std::uint16_t year;
  std::uint8_t month;
};

// The name and address of one active licence, from its last EN row, in the
// record's widths, blank padded.
struct Slot {
  char call[kCallRoom];
  bool call_cut;  // the call was longer than kCallRoom
  char first[kFirstWidth];
  char middle[kMiddleWidth];
  char last[kLastWidth];
  char suffix[kSuffixWidth];
  char street[kStreetWidth];
  char city[kCityWidth];
  char state[kStateWidth];
  char zip[kZipWidth];
  bool filled;
};

std::string Text(const char* field, std::size_t width) {
  std::string_view s(field, width);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

struct Dump {
  std::vector<Licence> active;  // ascending identifiers
  std::vector<char> cls;        // operator class by index of `active`
  std::vector<Slot> slots;      // EN data by index of `active`
};

// Index of `id` in the active licences, or -1.
long Find(const Dump& d, std::uint32_t id) {
  auto it = std::lower_bound(d.active.begin(), d.active.end(), id,
                             [](const Licence& l, std::uint32_t v) { return l.id < v; });
  if (it == d.active.end() || it->id != id) return -1;
  return it - d.active.begin();
}

// The three files of a dump, all opened before any is read, and how far
// reading has come.
struct Reading {
  Reading(Summary& s, std::string& e) : summary(s), error(e) {}
  ~Reading() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  bool Open(const char* folder) {
    for (int file = 0; file < kFileCount; ++file) {
      char wanted[names::kPathMax], resolved[names::kPathMax];
      std::snprintf(wanted, sizeof wanted, "%s/%s", folder, kFileNames[file]);
      if (!names::Resolve(wanted, resolved, sizeof resolved)) {
        error = std::string("path too long: ") + wanted;
        return false;
      }
      path[file] = resolved;
      fd[file] = open(resolved, O_RDONLY | O_CLOEXEC);
      struct stat st;
      if (fd[file] < 0 || fstat(fd[file], &st) != 0) {
        error = "cannot open " + path[file] + ": " + std::strerror(errno);
        return false;
      }
      total += static_cast<std::uint64_t>(st.st_size);
    }
    return true;
  }

  int fd[kFileCount] = {-1, -1, -1};
  std::string path[kFileCount];
  std::uint64_t total = 0, done = 0;
  Summary& summary;
  std::string& error;
};

// Runs `row` on every line of one file; counts rows and wrong field counts.
bool EachRow(Reading& in, Progress& progress, File file,
             const std::function<void(std::string_view*)>& row) {
  LineReader reader(in.fd[file]);
  Summary& s = in.summary;
  std::string_view fields[kMaxFields];
  std::string_view line;
  std::uint64_t base = in.done;
  while (true) {
    LineReader::Result r = reader.Next(line);
    if (r == LineReader::kEnd) return true;
    if (r == LineReader::kError) {
      in.error = "cannot read " + in.path[file] + ": " + std::strerror(errno);
      return false;
    }
    in.done = base + reader.consumed();
    progress.Show(kFileNames[file], in.done);
    if (r == LineReader::kLine && line.empty()) continue;
    ++s.rows[file];
    std::size_t n = r == LineReader::kOverlong ? 0 : Split(line, fields);
    bool fits = file == kHd ? n >= kHdMinFields : n == (file == kEn ? kEnFields : kAmFields);
    if (!fits) {
      ++s.bad_fields[file];
      continue;
    }
    row(fields);
  }
}

// HD: the last row of each identifier stands; the licences whose status is A.
bool ReadHd(Reading& in, Progress& p, Dump& d) {
  Summary& s = in.summary;
  struct Row {
    Licence licence;
    bool active;
  };
  std::vector<Row> rows;
  bool ok = EachRow(in, p, kHd, [&](std::string_view* f) {
    Row r{};
    if (!ParseId(f[1], r.licence.id)) {
      ++s.bad_id[kHd];
      return;
    }
    r.active = Trimmed(f[5]) == "A";
    ParseExpiry(f[8], r.licence.month, r.licence.year);
    rows.push_back(r);
  });
  if (!ok) return false;
  // Stable, so rows of one identifier stay in file order and the last wins.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.licence.id < b.licence.id; });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bool last = i + 1 == rows.size() || rows[i + 1].licence.id != rows[i].licence.id;
    if (last && rows[i].active) d.active.push_back(rows[i].licence);
  }
  return true;
}

bool ReadAm(Reading& in, Progress& p, Dump& d) {
  Summary& s = in.summary;
  d.cls.assign(d.active.size(), ' ');
  return EachRow(in, p, kAm, [&](std::string_view* f) {
    std::uint32_t id;
    if (!ParseId(f[1], id)) {
      ++s.bad_id[kAm];
      return;
    }
    long i = Find(d, id);
    if (i < 0) return;
    Clean(f[5], &d.cls[static_cast<std::size_t>(i)], 1, true);
  });
}

// The call less quotes and the blanks around it, in upper case. Its other
// bytes stay as they are: a call is keyed as written, never made to fit.
void FillCall(Slot& slot, std::string_view text) {
  std::string call;
  for (char c : text) {
    if (c != '"') call += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  std::string_view kept = Trimmed(call);
  slot.call_cut = kept.size() > kCallRoom;
  kept = kept.substr(0, kCallRoom);
  std::memset(slot.call, ' ', kCallRoom);
  std::memcpy(slot.call, kept.data(), kept.size());
}

// Fills a slot from an EN row: a club's name (or any row without a last name)
// from the entity name; a street, or else the PO box.
void FillSlot(Slot& slot, std::string_view* f) {
  FillCall(slot, f[4]);
  Clean(f[8], slot.first, kFirstWidth, true);
  Clean(f[9], slot.middle, kMiddleWidth, true);
  std::size_t last = Clean(f[10], slot.last, kLastWidth, true);
  Clean(f[11], slot.suffix, kSuffixWidth, true);
  bool club = Trimmed(f[23]) == "B";
  if (club || last == 0) {
    char entity[kLastWidth];
    if (Clean(f[7], entity, kLastWidth, true) > 0) {
      std::memcpy(slot.last, entity, kLastWidth);
      std::memset(slot.first, ' ', kFirstWidth);
      std::memset(slot.middle, ' ', kMiddleWidth);
      std::memset(slot.suffix, ' ', kSuffixWidth);
    }
  }
  if (Clean(f[15], slot.street, kStreetWidth, true) == 0) {
    char box[kStreetWidth];
    std::size_t n = Clean(f[19], box, kStreetWidth, false);
    if (n > 0) Clean("PO BOX " + std::string(box, n), slot.street, kStreetWidth, true);
  }
  Clean(f[16], slot.city, kCityWidth, true);
  Clean(f[17], slot.state, kStateWidth, true);
  Clean(f[18], slot.zip, kZipWidth, true);
  slot.filled = true;
}

bool ReadEn(Reading& in, Progress& p, Dump& d) {
  Summary& s = in.summary;
  d.slots.assign(d.active.size(), Slot{});
  return EachRow(in, p, kEn, [&](std::string_view* f) {
    std::uint32_t id;
    if (!ParseId(f[1], id)) {
      ++s.bad_id[kEn];
      return;
    }
    long i = Find(d, id);
    if (i < 0) {
      ++s.not_active;
      return;
    }
    Slot& slot = d.slots[static_cast<std::size_t>(i)];
    if (slot.filled) ++s.superseded;
    FillSlot(slot, f);
  });
}

std::string_view CallOf(const Slot& slot) {
  std::string_view c(slot.call, kCallRoom);
  while (!c.empty() && c.back() == ' ') c.remove_suffix(1);
  return c;
}

Station MakeStation(const Dump& d, std::size_t i) {
  const Slot& slot = d.slots[i];
  const Licence& lic = d.active[i];
  Station st;
  st.call = std::string(CallOf(slot));
  st.first = Text(slot.first, kFirstWidth);
  st.middle = Text(slot.middle, kMiddleWidth);
  st.last = Text(slot.last, kLastWidth);
  st.suffix = Text(slot.suffix, kSuffixWidth);
  st.street = Text(slot.street, kStreetWidth);
  st.city = Text(slot.city, kCityWidth);
  st.state = Text(slot.state, kStateWidth);
  st.zip = Text(slot.zip, kZipWidth);
  st.line_char = Text(&d.cls[i], 1);
  if (lic.month != 0) {
    char pair[8], code[8];
    std::snprintf(pair, sizeof pair, "%02u", static_cast<unsigned>(lic.month));
    std::snprintf(code, sizeof code, "%04u", static_cast<unsigned>(lic.year));
    st.line_pair = pair;
    st.line_code = code;
  }
  return st;
}

// Hands on every filled slot whose call can be keyed. A call held by more
// than one active licence goes out once, from the newest (highest) identifier.
void Emit(const Dump& d, Summary& s, std::FILE* warnings,
          const std::function<void(const Station&)>& sink) {
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < d.slots.size(); ++i) {
    if (!d.slots[i].filled) {
      ++s.no_name;
      continue;
    }
    std::string_view call = CallOf(d.slots[i]);
    CallKey6 key;
    if (d.slots[i].call_cut || !KeyOfCall(std::string(call), key)) {
      ++s.unkeyable;
      if (warnings) {
        char shown[2 * kCallRoom];
        std::size_t n = Clean(call, shown, sizeof shown, false);
        std::fprintf(warnings, "mkcalldb: call \"%.*s%s\" (identifier %u) cannot be keyed: skipped\n",
                     static_cast<int>(n), shown, d.slots[i].call_cut ? "..." : "",
                     d.active[i].id);
      }
      continue;
    }
    order.push_back(static_cast<std::uint32_t>(i));
  }
  // Indices ascend with identifiers, so a stable sort by call keeps the
  // newest holder of a call last in its group.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return CallOf(d.slots[a]) < CallOf(d.slots[b]);
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + 1 < order.size() && CallOf(d.slots[order[k]]) == CallOf(d.slots[order[k + 1]])) {
      ++s.duplicates;
      continue;
    }
    sink(MakeStation(d, order[k]));
    ++s.stations;
  }
}

}  // namespace

std::size_t Clean(std::string_view text, char* out, std::size_t width, bool pad) {
  std::size_t n = 0;
  auto put = [&](char c) {
    if (c == ' ' && n == 0) return;  // leading blanks
    if (n < width) out[n++] = c;
  };
  while (!text.empty() && n < width) {
    char one;
    for (const char b : NextAscii(text, one)) {
      const unsigned char c = static_cast<unsigned char>(b);
      if (c == '"') continue;
      put(c >= 0x20 && c < 0x7F ? b : '?');
    }
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  if (pad) std::memset(out + n, ' ', width - n);
  return n;
}

bool Import(const char* folder, const std::function<void(const Station&)>& sink,
            Summary& summary, int progress_fd, std::FILE* warnings, std::string& error) {
  Dump d;
  {
    Reading in(summary, error);
    if (!in.Open(folder)) return false;
    Progress progress(progress_fd, in.total);
    if (!ReadHd(in, progress, d) || !ReadAm(in, progress, d) || !ReadEn(in, progress, d)) {
      return false;
    }
  }
  Emit(d, summary, warnings, sink);
  return true;
}

void PrintSummary(std::FILE* out, const Summary& s) {
  // "1 row", "2 rows": every noun here takes an s.
  auto counted = [](std::uint64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  std::fprintf(out, "read %s, %s, %s\n", counted(s.rows[kEn], "EN.dat row").c_str(),
               counted(s.rows[kHd], "HD.dat row").c_str(),
               counted(s.rows[kAm], "AM.dat row").c_str());
  std::fprintf(out, "wrote %s\n", counted(s.stations, "station").c_str());
  auto line = [&](std::uint64_t n, const std::string& noun, const char* why) {
    if (n) std::fprintf(out, "skipped %s %s\n", counted(n, noun.c_str()).c_str(), why);
  };
  for (File f : {kEn, kHd, kAm}) {
    std::string row = std::string(kFileNames[f]) + " row";
    line(s.bad_fields[f], row, "with a wrong field count or cut short");
    line(s.bad_id[f], row, "without a numeric identifier");
  }
  line(s.not_active, "EN.dat row", "without an active licence");
  line(s.superseded, "EN.dat row", "replaced by a later row of the same licence");
  line(s.no_name, "active licence", "without an EN.dat row");
  line(s.unkeyable, "station", "whose call cannot be keyed");
  line(s.duplicates, "station", "whose call another active licence holds too");
}

int WriteDiscFromDump(const std::string& disc, const std::string& folder) {
  std::vector<Record> records;
  Summary summary;
  std::string error;
  bool ok = Import(
      folder.c_str(), [&](const Station& s) { records.push_back(MakeRecord(s)); }, summary,
      isatty(STDERR_FILENO) ? STDERR_FILENO : -1, stderr, error);
  if (!ok) {
    std::fprintf(stderr, "mkcalldb: %s; nothing written\n", error.c_str());
    return 1;
  }
  SortRecords(records);
  std::string failure = WriteDisc(disc, records);
  if (!failure.empty()) {
    std::fprintf(stderr, "mkcalldb: %s\n", failure.c_str());
    return 1;
  }
  PrintSummary(stdout, summary);
  return 0;
}

}  // namespace uls
