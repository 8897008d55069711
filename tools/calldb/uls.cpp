#include "tools/calldb/uls.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "dos/ascii.h"
#include "host/writeall.h"
#include "qlook/calldb.h"
#include "tools/calldb/asciifold.h"
#include "tools/calldb/countsdate.h"
#include "tools/calldb/recordfile.h"
#include "tools/calldb/ulsfields.h"
#include "tools/calldb/ulsrows.h"

namespace uls {
namespace {

// Room for the fields a row of any table gives.
constexpr std::size_t kUsed = std::max({kEnLayout.used, kHdLayout.used, kAmLayout.used});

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

// Parses the identifier that joins the three files: a 32-bit decimal number.
bool ParseId(std::string_view s, std::uint32_t& id) {
  s = ascii::TrimBlanks(s);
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

bool Digits(std::string_view s) { return std::all_of(s.begin(), s.end(), ascii::IsDigit); }

// Expiry date mm/dd/yyyy as month and year; both 0 when it is not one.
void ParseExpiry(std::string_view s, std::uint8_t& month, std::uint16_t& year) {
  month = 0;
  year = 0;
  s = ascii::TrimBlanks(s);
  if (s.size() != 10 || s[2] != '/' || s[5] != '/') return;
  std::string_view mm = s.substr(0, 2), dd = s.substr(3, 2), yyyy = s.substr(6);
  if (!Digits(mm) || !Digits(dd) || !Digits(yyyy)) return;
  int m = (mm[0] - '0') * 10 + (mm[1] - '0');
  if (m < 1 || m > 12) return;
  month = static_cast<std::uint8_t>(m);
  for (char c : yyyy) year = static_cast<std::uint16_t>(year * 10 + (c - '0'));
}

// The whole of a field cleaned as Clean cleans it, however long.
std::string CleanText(std::string_view text) {
  std::string out(text.size() * 3, ' ');  // a byte spells as at most two letters
  out.resize(Clean(text, out.data(), out.size(), false));
  return out;
}

// Progress over all tables, as a percentage on one rewritten line.
class Progress {
 public:
  Progress(int fd, std::uint64_t total) : fd_(fd), total_(total ? total : 1) {}
  ~Progress() {
    if (fd_ >= 0 && shown_ >= 0) Write("\r\033[K");
  }

  void Show(const char* file, std::uint64_t done) {
    if (fd_ < 0) return;
    int pct = static_cast<int>(std::min(done, total_) * 100 / total_);
    if (pct == shown_ && file == file_) return;
    shown_ = pct;
    file_ = file;
    char text[96];
    std::snprintf(text, sizeof text, "\rreading %s %3d%%", file, pct);
    Write(text);
  }

 private:
  void Write(const char* text) { writeall::WriteAll(fd_, text, std::strlen(text)); }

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
// record's widths, blank padded; and where its fitting is told.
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
  std::uint8_t change_count;
  std::uint32_t change_at;  // in Dump::changes
};

std::string Text(const char* field, std::size_t width) {
  std::string_view s(field, width);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The rows the dailies hold, by table and identifier, the last one read of
// each: it replaces the rows of its identifier in that table of the weekly.
using Replacements = std::unordered_map<std::uint32_t, std::string>;

// The identifiers of replacements, asked of every row of the weekly: a bit
// per hash of an identifier answers most rows without the map.
class Replaced {
 public:
  explicit Replaced(const Replacements& rows) : rows_(rows), bits_(kBits / 64) {
    for (const auto& entry : rows) bits_[Bit(entry.first) / 64] |= std::uint64_t{1} << Bit(entry.first) % 64;
  }
  bool Has(std::uint32_t id) const {
    const std::uint32_t bit = Bit(id);
    return (bits_[bit / 64] >> bit % 64 & 1) != 0 && rows_.count(id) != 0;
  }

 private:
  static constexpr std::uint32_t kBits = 1u << 20;
  static std::uint32_t Bit(std::uint32_t id) { return (id * 2654435761u) >> 12; }
  const Replacements& rows_;
  std::vector<std::uint64_t> bits_;
};

struct Dump {
  std::vector<Licence> active;  // ascending identifiers
  std::vector<char> cls;        // operator class by index of `active`
  std::vector<Slot> slots;      // EN data by index of `active`
  std::vector<fit::Change> changes;
  Replacements replaced[kFileCount];
};

// Index of `id` in the active licences, or -1. `near` is where the last
// search ended: rows come mostly in the order of their identifiers, so the
// answer is mostly there or just after it.
long Find(const Dump& d, std::uint32_t id, std::size_t& near) {
  const std::vector<Licence>& a = d.active;
  if (near < a.size() && a[near].id <= id) {
    if (a[near].id == id) return static_cast<long>(near);
    if (near + 1 == a.size() || a[near + 1].id > id) return -1;
    if (a[near + 1].id == id) return static_cast<long>(++near);
  }
  auto it = std::lower_bound(a.begin(), a.end(), id, [](const Licence& l, std::uint32_t v) { return l.id < v; });
  near = static_cast<std::size_t>(it - a.begin());
  if (it == a.end() || it->id != id) return -1;
  return static_cast<long>(near);
}

using RowFn = std::function<void(std::uint32_t id, std::string_view* fields)>;

// The reading of all sources: what is counted, and how far it has come.
struct Reading {
  Reading(Summary& s, std::string& e, Progress& p) : summary(s), error(e), progress(p) {}
  Summary& summary;
  std::string& error;
  Progress& progress;
  std::uint64_t done = 0;
};

// The fields a row of `file` gives, by the table's layout.
RowShape Fields(File file, std::string_view row, std::string_view* fields) {
  if (file == kEn) return ReadEnRow(row, fields);
  return ReadRow(row, file == kHd ? kHdLayout : kAmLayout, fields);
}

std::size_t LayoutFields(File file) {
  return file == kEn ? kEnLayout.fields : file == kHd ? kHdLayout.fields : kAmLayout.fields;
}

// Splits a row and checks its shape; its identifier in `id`. Counts what
// is wrong with it, what was folded, and a field count other than the
// layout's.
bool RowFields(Reading& in, File file, std::string_view row, std::string_view* fields, std::uint32_t& id) {
  Summary& s = in.summary;
  const RowShape shape = Fields(file, row, fields);
  if (!shape.whole) {
    ++s.bad_fields[file];
    return false;
  }
  if (!ParseId(fields[1], id)) {
    ++s.bad_id[file];
    return false;
  }
  if (shape.folded) ++s.folded[file];
  if (shape.count != LayoutFields(file)) ++s.other_count[file][shape.count];
  if (file == kEn && ascii::TrimBlanks(fields[en::kEntityType]) != "L") {
    ++s.not_licensee;
    return false;
  }
  return true;
}

// Reads every row of one table of `source`, and calls `row` for each whole
// one whose identifier `skip` does not hold. Notes a table that holds fewer
// lines than the source's counts file states.
bool EachRow(Reading& in, Source& source, File file, const Replaced* skip,
             const std::function<void(std::uint32_t, std::string_view, std::string_view*)>& row) {
  ReadBytes read;
  if (!source.OpenTable(file, read, in.error)) return false;
  RowReader reader(read, FileCode(file));
  Summary& s = in.summary;
  std::string_view fields[kUsed];
  std::string_view text;
  const std::uint64_t base = in.done;
  while (true) {
    const RowReader::Result r = reader.Next(text);
    if (r == RowReader::kEnd) break;
    if (r == RowReader::kError) {
      in.error = source.read_error();
      return false;
    }
    in.done = base + reader.consumed();
    in.progress.Show(FileName(file), in.done);
    ++s.rows[file];
    s.joined[file] += reader.joined();
    if (r == RowReader::kOverlong) {
      ++s.bad_fields[file];
      continue;
    }
    std::uint32_t id;
    if (!RowFields(in, file, text, fields, id)) continue;
    if (skip && skip->Has(id)) {
      if (file == kEn) ++s.superseded;
      continue;
    }
    row(id, text, fields);
  }
  std::uint64_t stated;
  if (source.Stated(file, stated) && reader.lines() < stated) {
    s.cut_short.push_back(std::string(FileName(file)) + " in " + source.path() + " holds " +
                          std::to_string(reader.lines()) + " lines where its counts file states " +
                          std::to_string(stated));
  }
  return true;
}

// The dailies' rows, each row of an identifier replacing the one read
// before it, so that what is kept grows with the licences, not the rows.
bool ReadDailies(Reading& in, Plan& plan, Dump& d) {
  for (std::size_t k = 1; k < plan.applied.size(); ++k) {
    for (int f = 0; f < kFileCount; ++f) {
      const File file = static_cast<File>(f);
      Replacements& rows = d.replaced[file];
      bool ok =
          EachRow(in, *plan.applied[k], file, nullptr, [&](std::uint32_t id, std::string_view text, std::string_view*) {
            auto [it, fresh] = rows.try_emplace(id, text);
            if (fresh) return;
            if (file == kEn) ++in.summary.superseded;
            it->second.assign(text.data(), text.size());
          });
      if (!ok) return false;
    }
  }
  return true;
}

// One table: the weekly's rows but those the dailies replace, then the
// dailies' rows.
bool ReadTable(Reading& in, Plan& plan, Dump& d, File file, const RowFn& row) {
  const Replacements& replaced = d.replaced[file];
  const Replaced skip(replaced);
  bool ok = EachRow(in, *plan.applied[0], file, &skip,
                    [&](std::uint32_t id, std::string_view, std::string_view* f) { row(id, f); });
  if (!ok) return false;
  std::string_view fields[kUsed];
  for (const auto& [id, text] : replaced) {
    Fields(file, text, fields);
    row(id, fields);
  }
  return true;
}

// HD: the last row of each identifier stands; the licences whose status is A.
bool ReadHd(Reading& in, Plan& plan, Dump& d) {
  struct Row {
    Licence licence;
    bool active;
  };
  std::vector<Row> rows;
  // Sorts by identifier and keeps the last row of each, stable so that rows
  // of one identifier stay in file order.
  auto compact = [&] {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.licence.id < b.licence.id; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i + 1 == rows.size() || rows[i + 1].licence.id != rows[i].licence.id) rows[kept++] = rows[i];
    }
    rows.resize(kept);
  };
  std::size_t compacted = 0;  // rows left by the last compaction
  bool ok = ReadTable(in, plan, d, kHd, [&](std::uint32_t id, std::string_view* f) {
    Row r{};
    r.licence.id = id;
    r.active = ascii::TrimBlanks(f[5]) == "A";
    ParseExpiry(f[8], r.licence.month, r.licence.year);
    rows.push_back(r);
    // Many rows of few licences are kept to the licences.
    if (rows.size() >= 2 * compacted + (1u << 16)) {
      compact();
      compacted = rows.size();
    }
  });
  if (!ok) return false;
  compact();
  for (const Row& r : rows) {
    if (r.active) d.active.push_back(r.licence);
  }
  return true;
}

bool ReadAm(Reading& in, Plan& plan, Dump& d) {
  d.cls.assign(d.active.size(), ' ');
  std::size_t near = 0;
  return ReadTable(in, plan, d, kAm, [&](std::uint32_t id, std::string_view* f) {
    long i = Find(d, id, near);
    if (i < 0) return;
    Clean(f[5], &d.cls[static_cast<std::size_t>(i)], 1, true);
  });
}

// The call less quotes and the blanks around it, in upper case. Its other
// bytes stay as they are: a call is keyed as written, never made to fit.
void FillCall(Slot& slot, std::string_view text) {
  std::string call;
  for (char c : text) {
    if (c != '"') call += ascii::Upper(c);
  }
  std::string_view kept = ascii::TrimBlanks(call);
  slot.call_cut = kept.size() > kCallRoom;
  kept = kept.substr(0, kCallRoom);
  std::memset(slot.call, ' ', kCallRoom);
  std::memcpy(slot.call, kept.data(), kept.size());
}

// The name and address of an EN row, whole: a club's name (or, for any
// row without a last name, the entity name) as the last name; a street, or
// else the PO box.
Station WholeStation(std::string_view* f) {
  Station st;
  st.first = CleanText(f[en::kFirst]);
  st.middle = CleanText(f[en::kMiddle]);
  st.last = CleanText(f[en::kLast]);
  st.suffix = CleanText(f[en::kSuffix]);
  if (ascii::TrimBlanks(f[en::kApplicantType]) == "B" || st.last.empty()) {
    std::string entity = CleanText(f[en::kEntityName]);
    if (!entity.empty()) {
      st.last = std::move(entity);
      st.first.clear();
      st.middle.clear();
      st.suffix.clear();
    }
  }
  st.street = CleanText(f[en::kStreet]);
  if (st.street.empty()) {
    const std::string box = CleanText(f[en::kPoBox]);
    if (!box.empty()) st.street = "PO BOX " + box;
  }
  st.city = CleanText(f[en::kCity]);
  return st;
}

void Put(char* field, std::size_t width, const std::string& text) {
  std::memset(field, ' ', width);
  // A record field is blank-padded to its width, never a C string.
  std::memcpy(field, text.data(), std::min(width, text.size()));  // NOLINT(bugprone-not-null-terminated-result)
}

// Fills a slot from an EN row, fitted to the record and the label.
void FillSlot(Dump& d, Slot& slot, std::string_view* f) {
  // A slot filled again gives back the changes it had where they are the
  // last, as they are for the rows of one licence in a row.
  if (slot.filled && slot.change_at + slot.change_count == d.changes.size()) d.changes.resize(slot.change_at);
  FillCall(slot, f[en::kCall]);
  Station st = WholeStation(f);
  const std::size_t before = d.changes.size();
  fit::FitStation(st, true, d.changes);
  slot.change_at = static_cast<std::uint32_t>(before);
  slot.change_count = static_cast<std::uint8_t>(d.changes.size() - before);
  Put(slot.first, kFirstWidth, st.first);
  Put(slot.middle, kMiddleWidth, st.middle);
  Put(slot.last, kLastWidth, st.last);
  Put(slot.suffix, kSuffixWidth, st.suffix);
  Put(slot.street, kStreetWidth, st.street);
  Put(slot.city, kCityWidth, st.city);
  Clean(f[en::kState], slot.state, kStateWidth, true);
  Clean(f[en::kZip], slot.zip, kZipWidth, true);
  slot.filled = true;
}

bool ReadEn(Reading& in, Plan& plan, Dump& d) {
  Summary& s = in.summary;
  d.slots.assign(d.active.size(), Slot{});
  std::size_t near = 0;
  return ReadTable(in, plan, d, kEn, [&](std::uint32_t id, std::string_view* f) {
    long i = Find(d, id, near);
    if (i < 0) {
      ++s.not_active;
      return;
    }
    Slot& slot = d.slots[static_cast<std::size_t>(i)];
    if (slot.filled) ++s.superseded;
    FillSlot(d, slot, f);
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
void Emit(const Dump& d, Summary& s, std::FILE* warnings, const Sink& sink,
          const std::function<void(std::size_t)>& expect) {
  // A call as two numbers that order as its blank-padded bytes do, which
  // for a call that can be keyed is the order of the calls; then the index.
  struct Entry {
    std::uint64_t high, low;
    std::uint32_t index;
    bool operator<(const Entry& o) const {
      return high != o.high ? high < o.high : low != o.low ? low < o.low : index < o.index;
    }
    bool SameCall(const Entry& o) const { return high == o.high && low == o.low; }
  };
  static_assert(kCallRoom == 16);
  auto big_endian = [](const char* bytes) {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v = v << 8 | static_cast<unsigned char>(bytes[k]);
    return v;
  };
  std::vector<Entry> order;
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
                     static_cast<int>(n), shown, d.slots[i].call_cut ? "..." : "", d.active[i].id);
      }
      continue;
    }
    order.push_back({big_endian(d.slots[i].call), big_endian(d.slots[i].call + 8), static_cast<std::uint32_t>(i)});
  }
  // Indices ascend with identifiers, so the newest holder of a call comes
  // last in its group.
  std::sort(order.begin(), order.end());
  if (expect) expect(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + 1 < order.size() && order[k].SameCall(order[k + 1])) {
      ++s.duplicates;
      continue;
    }
    const std::uint32_t i = order[k].index;
    const Slot& slot = d.slots[i];
    sink(MakeStation(d, i), std::span<const fit::Change>(d.changes.data() + slot.change_at, slot.change_count));
    ++s.stations;
  }
}

std::string Undated(const Source& source, const char* what) {
  return source.path() + " (" + what + ") states no date (its counts file is missing or names no creation date); " +
         "--given-order applies the dailies in the order given";
}

}  // namespace

std::vector<std::string> Plan::Inputs() const {
  std::vector<std::string> inputs;
  for (const auto* list : {&applied, &older}) {
    for (const auto& source : *list) inputs.insert(inputs.end(), source->inputs().begin(), source->inputs().end());
  }
  return inputs;
}

bool Prepare(const std::vector<std::string>& paths, bool given_order, Plan& plan, std::string& error) {
  std::vector<std::unique_ptr<Source>> sources;
  for (const std::string& path : paths) {
    sources.push_back(std::make_unique<Source>());
    if (!sources.back()->Open(path, error)) return false;
  }
  if (sources.empty()) {
    error = "no licence archive given";
    return false;
  }
  const Source& weekly = *sources[0];
  if (!weekly.complete()) {
    error = weekly.NotLicences();
    return false;
  }
  if (!given_order) {
    for (std::size_t k = 1; k < sources.size(); ++k) {
      if (!sources[k]->dated()) {
        error = Undated(*sources[k], "a daily");
        return false;
      }
    }
    if (sources.size() > 1 && !weekly.dated()) {
      error = Undated(weekly, "the weekly");
      return false;
    }
    std::stable_sort(sources.begin() + 1, sources.end(),
                     [](const auto& a, const auto& b) { return a->date() < b->date(); });
  }
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const bool older = k > 0 && weekly.dated() && sources[k]->dated() && sources[k]->date() < weekly.date();
    (older ? plan.older : plan.applied).push_back(std::move(sources[k]));
  }
  return true;
}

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

bool Import(Plan& plan, const Sink& sink, Summary& summary, int progress_fd, std::FILE* warnings, std::string& error,
            const std::function<void(std::size_t)>& expect) {
  std::uint64_t total = 0;
  for (const auto& source : plan.applied) {
    for (int f = 0; f < kFileCount; ++f) total += source->size(static_cast<File>(f));
  }
  Dump d;
  {
    Progress progress(progress_fd, total);
    Reading in(summary, error, progress);
    if (!ReadDailies(in, plan, d) || !ReadHd(in, plan, d) || !ReadAm(in, plan, d) || !ReadEn(in, plan, d)) {
      return false;
    }
  }
  Emit(d, summary, warnings, sink, expect);
  return true;
}

std::vector<std::uint32_t> MissingDays(const Plan& plan) {
  using namespace std::chrono;
  auto day = [](std::uint32_t date) {
    return sys_days(
        year_month_day(year(static_cast<int>(date / 10000)), month(date / 100 % 100), std::chrono::day(date % 100)));
  };
  std::vector<std::uint32_t> missing;
  if (plan.applied.size() < 2) return missing;
  std::vector<sys_days> given;
  for (const auto& source : plan.applied) {
    if (!source->dated()) return missing;
    given.push_back(day(source->date()));
  }
  const sys_days newest = *std::max_element(given.begin() + 1, given.end());
  for (sys_days d = given[0] + days(1); d <= newest; d += days(1)) {
    if (std::find(given.begin() + 1, given.end(), d) != given.end()) continue;
    const year_month_day ymd(d);
    missing.push_back(static_cast<std::uint32_t>(static_cast<int>(ymd.year()) * 10000 +
                                                 static_cast<unsigned>(ymd.month()) * 100 +
                                                 static_cast<unsigned>(ymd.day())));
  }
  return missing;
}

std::string Refusal(const Summary& s) {
  if (!s.cut_short.empty()) {
    std::string text;
    for (const std::string& table : s.cut_short) text += (text.empty() ? "" : "; ") + table;
    return text + ": the download was cut short";
  }
  std::string text;
  for (File f : {kEn, kHd, kAm}) {
    const std::uint64_t odd = s.bad_fields[f] + s.bad_id[f] + s.folded[f];
    if (odd * 100 <= s.rows[f]) continue;
    text += (text.empty() ? "" : "; ") + std::to_string(odd) + " of " + std::to_string(s.rows[f]) + " " + FileName(f) +
            " rows rejected or folded, more than 1 %";
  }
  if (s.stations == 0) {
    text = "the import would write no station (" + std::to_string(s.rows[kEn]) + " EN.dat rows, " +
           std::to_string(s.rows[kHd]) + " HD.dat rows, " + std::to_string(s.rows[kAm]) + " AM.dat rows read)" +
           (text.empty() ? "" : "; " + text);
  }
  return text.empty() ? text : text + ": the layout of the licence files may have changed";
}

void PrintSummary(std::FILE* out, const Plan& plan, const Summary& s, bool written) {
  // "1 row", "2 rows": every noun here takes an s.
  auto counted = [](std::uint64_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); };
  auto dated = [](const Source& source) {
    return source.dated() ? " of " + ShowDate(source.date()) : std::string(", undated");
  };
  for (std::size_t k = 0; k < plan.applied.size(); ++k) {
    const Source& source = *plan.applied[k];
    std::fprintf(out, "%s %s%s%s\n", k == 0 ? "weekly" : "daily", source.path().c_str(), dated(source).c_str(),
                 k == 0           ? ""
                 : source.empty() ? ", applied: its counts file alone, no rows"
                                  : ", applied");
  }
  for (const auto& source : plan.older) {
    std::fprintf(out, "daily %s%s, older than the weekly: skipped\n", source->path().c_str(), dated(*source).c_str());
  }
  for (const auto* list : {&plan.applied, &plan.older}) {
    for (const auto& source : *list) {
      for (const std::string& member : source->ignored()) {
        std::fprintf(out, "ignored %s in %s: not at the archive's top level\n", member.c_str(), source->path().c_str());
      }
    }
  }
  std::fprintf(out, "read %s, %s, %s\n", counted(s.rows[kEn], "EN.dat row").c_str(),
               counted(s.rows[kHd], "HD.dat row").c_str(), counted(s.rows[kAm], "AM.dat row").c_str());
  for (File f : {kEn, kHd, kAm}) {
    for (const auto& [count, rows] : s.other_count[f]) {
      std::fprintf(out, "%s: %s of %zu fields, read by position\n", FileName(f), counted(rows, "row").c_str(), count);
    }
  }
  for (File f : {kEn, kHd, kAm}) {
    if (s.joined[f]) {
      std::fprintf(out, "joined %s broken across lines\n",
                   counted(s.joined[f], (std::string(FileName(f)) + " row").c_str()).c_str());
    }
  }
  if (s.folded[kEn]) {
    std::fprintf(out, "folded %s with a stray | in a name or street\n", counted(s.folded[kEn], "EN.dat row").c_str());
  }
  std::fprintf(out, "%s %s\n", written ? "wrote" : "would write", counted(s.stations, "station").c_str());
  auto line = [&](std::uint64_t n, const std::string& noun, const char* why) {
    if (n) std::fprintf(out, "skipped %s %s\n", counted(n, noun.c_str()).c_str(), why);
  };
  for (File f : {kEn, kHd, kAm}) {
    std::string row = std::string(FileName(f)) + " row";
    line(s.bad_fields[f], row, "with a wrong field count or cut short");
    line(s.bad_id[f], row, "without a numeric identifier");
  }
  line(s.not_licensee, "EN.dat row", "of another entity than the licensee (entity type not L)");
  line(s.not_active, "EN.dat row", "without an active licence");
  line(s.superseded, "EN.dat row", "replaced by a later row of the same licence");
  line(s.no_name, "active licence", "without an EN.dat row");
  line(s.unkeyable, "station", "whose call cannot be keyed");
  line(s.duplicates, "station", "whose call another active licence holds too");
}

int WriteDiscFromDump(const std::string& disc, Plan& plan, const std::string& report, bool force) {
  std::vector<Record> records;
  fit::Log log;
  Summary summary;
  std::string error;
  const Sink sink = [&](const Station& s, std::span<const fit::Change> changes) {
    records.push_back(MakeRecord(s));
    log.Add(s, changes);
  };
  const std::vector<std::uint32_t> missing = MissingDays(plan);
  if (!missing.empty()) {
    std::string days;
    for (std::uint32_t day : missing) days += (days.empty() ? "" : ", ") + ShowDate(day);
    std::fprintf(stderr, "mkcalldb: warning: no daily given for %s: licences changed %s may be stale\n", days.c_str(),
                 missing.size() == 1 ? "that day" : "those days");
  }
  // Room for every record at once, not grown by doubling.
  const auto expect = [&](std::size_t count) { records.reserve(count); };
  if (!Import(plan, sink, summary, isatty(STDERR_FILENO) ? STDERR_FILENO : -1, stderr, error, expect)) {
    std::fprintf(stderr, "mkcalldb: %s; nothing written\n", error.c_str());
    return 1;
  }
  const std::string refusal = Refusal(summary);
  if (!refusal.empty() && !force) {
    PrintSummary(stderr, plan, summary, false);
    std::fprintf(stderr, "mkcalldb: %s; nothing written, the disc is left as it was (--force writes it anyway)\n",
                 refusal.c_str());
    return 1;
  }
  SortRecords(records);
  const Companion companion{report, log.Report()};
  std::string failure = WriteDisc(disc, records, DiscKind::kStations, report.empty() ? nullptr : &companion);
  if (!failure.empty()) {
    std::fprintf(stderr, "mkcalldb: %s\n", failure.c_str());
    return 1;
  }
  PrintSummary(stderr, plan, summary);
  if (!refusal.empty()) std::fprintf(stderr, "mkcalldb: written as --force asks, though %s\n", refusal.c_str());
  log.PrintSummary(stderr, report);
  return 0;
}

}  // namespace uls
