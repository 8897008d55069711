// ulsgen: writes synthetic amateur licence files (EN.dat, HD.dat, AM.dat
// and counts) of the real layouts and about the real size, as untidy as the
// real ones, for timing mkcalldb --uls: a weekly, a daily of changes to it
// (or, of a day without changes, its counts file alone), or a daily of many
// rows of one licence; and the zip archive of any. The counts file states
// the creation date and each table's lines as the publisher writes them.
// The same arguments give the same files.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/calldb/generator.h"
#include "tools/calldb/zipwriter.h"

namespace {

constexpr std::uint32_t kDefaultActive = 770000;

const char* const kFirst[] = {"JOHN",        "MARY",      "ROBERT", "PATRICIA", "MICHAEL", "JENNIFER",
                              "WILLIAM",     "ELIZABETH", "DAVID",  "BARBARA",  "RICHARD", "SUSAN",
                              "CHRISTOPHER", "JESSICA",   "THOMAS", "MARGARET", "KENNETH"};
const char* const kLast[] = {"SMITH",     "JOHNSON",    "WILLIAMS",  "BROWN",     "JONES",     "GARCIA",
                             "MILLER",    "DAVIS",      "RODRIGUEZ", "MARTINEZ",  "HERNANDEZ", "LOPEZ",
                             "WILKINSON", "VANDERBILT", "OCONNOR",   "FITZGERALD"};
const char* const kSuffix[] = {"", "", "", "", "", "", "", "", "JR", "SR", "II", "III"};
const char* const kStreet[] = {
    "MAIN ST",   "OAK AVE",     "MAPLE GROVE AVENUE", "ELM ST",  "WASHINGTON BLVD", "LAKE SHORE DRIVE",
    "CHERRY LN", "COUNTY ROAD", "PARK PLACE APT 12B", "RIVER RD"};
const char* const kCity[][2] = {
    {"SPRINGFIELD", "IL"},      {"PORTLAND", "OR"}, {"AUSTIN", "TX"},    {"COLUMBUS", "OH"},  {"SAN FRANCISCO", "CA"},
    {"RANCHO CUCAMONGA", "CA"}, {"BOISE", "ID"},    {"NASHVILLE", "TN"}, {"ANCHORAGE", "AK"}, {"HONOLULU", "HI"}};
// Untidy names: Latin-1 and UTF-8 letters.
const char* const kOddLast[] = {"M\xDCLLER",
                                "NU\xD1"
                                "EZ",
                                "M\xC3\xBCLLER",
                                "NU\xC3\x91"
                                "EZ",
                                "KA\xCA\xBB"
                                "AHUMANU",
                                "BJ\xD8RN"};

// A fixed sequence of pseudo-random numbers (splitmix64).
std::uint64_t state = 0x5DEECE66DULL;
// Each call moves `state` on by one step, and the choices in the files come from here in call
// order. One draw more or fewer changes what is written after it.
std::uint64_t Next() {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

// For kCity an element is a pair, and the reference returned keeps a city together with its own
// state.
template <typename T, std::size_t N>
const T& Pick(T (&list)[N]) {
  return list[Below(N)];
}

struct Out {
  std::FILE* file;
  std::string line;
  std::uint64_t lines = 0;
  void Field(const std::string& text) {
    if (!line.empty()) line += '|';
    line += text;
  }
  void Empty(int n) { line.append(static_cast<std::size_t>(n), '|'); }
  void End() {
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    last.swap(line);
    line.clear();
    ++lines;
  }
  // The row written last, once more.
  void Again() {
    std::fwrite(last.data(), 1, last.size(), file);
    ++lines;
  }
  std::string last = {};
};

// Days stop at 28, so that the date exists in every month.
std::string Date(std::uint32_t year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04u", 1 + Below(12), 1 + Below(28), year);
  return text;
}

void WriteEn(Out& en, std::uint32_t id, const std::string& call, bool club) {
  char num[32];
  en.Field("EN");
  en.Field(std::to_string(id));
  // Padded to ten digits here, while WriteHd and WriteAm write the same number bare: licence
  // 1000001 has 0003000003 in EN.dat and 3000003 in the other two.
  std::snprintf(num, sizeof num, "%010u", id * 3u);
  en.Field(num);
  en.Field("");
  en.Field(call);
  en.Field("L");
  std::snprintf(num, sizeof num, "L%08u", id);
  en.Field(num);
  // Names are drawn for a club too, since its e-mail field is built from them.
  std::string first = Pick(kFirst), last = Below(50) == 0 ? Pick(kOddLast) : Pick(kLast);
  std::string middle(1, static_cast<char>('A' + Below(26)));
  if (Below(200) == 0) first = "\"" + first + "\"";
  if (club) {
    en.Field(std::string(Pick(kCity)[0]) + " AMATEUR RADIO CLUB");
    // Four empty fields for first name, initial, surname and suffix keep the rest of a club's row
    // in the places it has for a person.
    en.Empty(4);
  } else {
    // Now and then a '|' inside a name, as the real dump has.
    en.Field(last + (Below(20000) == 0 ? ",|" : ", ") + first + " " + middle);
    // When the name above held a '|', this field and those after it stand one place further on for
    // a reader that splits at bars.
    en.Field(first);
    en.Field(middle);
    en.Field(last);
    en.Field(Pick(kSuffix));
  }
  en.Field("");  // phone
  en.Field("");  // fax
  en.Field(Below(3) == 0 ? "" : first + "." + last + "@example.org");
  // One address in ten has a box number instead of a street; exactly one of the two fields is
  // filled.
  bool box = Below(10) == 0;
  en.Field(box ? "" : std::to_string(1 + Below(9999)) + " " + Pick(kStreet));
  const auto& city = Pick(kCity);
  en.Field(city[0]);
  en.Field(city[1]);
  std::snprintf(num, sizeof num, "%05u%04u", Below(100000), Below(10000));
  en.Field(num);
  en.Field(box ? std::to_string(1 + Below(99999)) : "");
  en.Field("");  // attention
  en.Field("");  // sgin
  std::snprintf(num, sizeof num, "%010u", id * 7u);
  en.Field(num);
  en.Field(club ? "B" : "I");
  en.Empty(6);
  en.End();
}

void WriteHd(Out& hd, std::uint32_t id, const std::string& call, char status) {
  hd.Field("HD");
  hd.Field(std::to_string(id));
  hd.Field(std::to_string(id * 3u));
  hd.Field("");
  hd.Field(call);
  hd.Field(std::string(1, status));
  hd.Field(Below(20) == 0 ? "HV" : "HA");
  std::uint32_t granted = 2015 + Below(10);
  hd.Field(Date(granted));
  hd.Field(Date(granted + 10));
  hd.Field(status == 'A' ? "" : Date(granted + 2));
  hd.Empty(9);
  hd.Field("N");
  hd.Empty(5);
  hd.Field("N");
  hd.Empty(14);
  hd.Field(Date(granted));
  hd.Empty(18);
  hd.End();
}

void WriteAm(Out& am, std::uint32_t id, const std::string& call, bool club) {
  // Nine letters for Below(9), so the ending NUL is never picked: T comes up three times in nine,
  // G and E twice, A and N once.
  static const char kClass[] = "TTTGGEEAN";
  am.Field("AM");
  am.Field(std::to_string(id));
  am.Field(std::to_string(id * 3u));
  am.Field("");
  am.Field(call);
  am.Field(club ? "" : std::string(1, kClass[Below(9)]));
  am.Field("D");
  am.Field(std::to_string(1 + Below(13)));
  am.Empty(10);
  am.End();
}

// Empties a file that is already there. On failure it ends the program, so callers need not test
// for null.
std::FILE* Create(const std::string& folder, const char* name) {
  std::string path = folder + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return f;
}

// An odd stride below n with no factor in common with it, to spread calls.
std::uint32_t Stride(std::uint32_t n) {
  auto gcd = [](std::uint32_t a, std::uint32_t b) {
    while (b) {
      std::uint32_t t = a % b;
      a = b;
      b = t;
    }
    return a;
  };
  // 7919 is prime, so only a multiple of it needs another stride: 15838 is 2 * 7919 and gets 7921.
  // Steps of 2 keep it odd.
  std::uint32_t s = 7919;
  while (n > 1 && gcd(s, n) != 1) s += 2;
  return s;
}

// A daily of `count` licences: address changes and renewals of licences
// of the weekly's range, cancellations, and new grants above it.
void WriteDaily(Out& en, Out& hd, Out& am, std::uint32_t count, std::uint32_t active) {
  const std::uint32_t span = active * 3;  // the weekly's identifiers lie below 1000000 + span
  for (std::uint32_t n = 0; n < count; ++n) {
    const std::uint32_t kind = Below(6);
    const bool fresh = kind == 5;
    const std::uint32_t id = fresh ? 1000000 + span + n : 1000000 + Below(span);
    const std::string call = GeneratedStation(fresh ? active + n % active : Below(active)).call;
    const bool club = Below(33) == 0;
    // Every table's rows of a licence it changes, a renewal's too.
    WriteEn(en, id, call, club);
    WriteHd(hd, id, call, kind == 4 ? 'C' : 'A');
    WriteAm(am, id, call, club);
  }
}

// A daily of `rows` rows of one licence in each table, each the same row
// again, as a daily that repeats a licence's rows holds them: its archive
// is small, its tables are not.
void WriteRepeated(Out& en, Out& hd, Out& am, std::uint32_t rows) {
  const std::string call = GeneratedStation(0).call;
  WriteEn(en, 1000003, call, false);
  WriteHd(hd, 1000003, call, 'A');
  WriteAm(am, 1000003, call, false);
  for (std::uint32_t n = 1; n < rows; ++n) {
    for (Out* out : {&en, &hd, &am}) out->Again();
  }
}

// The counts file's first line, "File Creation Date: Sun Jun  2 05:00:00 EDT
// 2024", of the MM/DD/YYYY `date`.
std::string CreationLine(const std::string& date) {
  using namespace std::chrono;
  const auto number = [&](std::size_t at, std::size_t n) {
    return static_cast<int>(std::strtol(date.substr(at, n).c_str(), nullptr, 10));
  };
  const auto m = static_cast<unsigned>(number(0, 2));
  const auto d = static_cast<unsigned>(number(3, 2));
  const int y = number(6, 4);
  const weekday wd{sys_days(year_month_day(year(y), month(m), day(d)))};
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "File Creation Date: %s %s %2u 05:00:00 EDT %d", kDays[wd.c_encoding()],
                kMonths[(m - 1) % 12], d, y);
  return text;
}

// Runs until `active` live licences are written. Lapsed ones fall in between by chance, four to
// every five live on average, so the number of rows is not fixed. Identifiers rise by 1 to 3,
// which leaves each file in ascending order with gaps.
void WriteWeekly(Out& en, Out& hd, Out& am, std::uint32_t active) {
  std::uint32_t stride = Stride(active);
  std::uint32_t id = 1000000, made = 0, old = 0;
  while (made < active) {
    id += 1 + Below(3);
    bool live = Below(9) < 5;
    std::string call;
    char status = 'A';
    if (live) {
      // The stride shares no factor with `active`, so made = 0 to active - 1 reaches each index
      // once, in scattered order: with 770000 and 7919, made = 100 gives 791900 % 770000 = 21900.
      // The product needs 64 bits, as it passes six thousand million near the end.
      call = GeneratedStation(static_cast<std::uint32_t>(std::uint64_t{made} * stride % active)).call;
      ++made;
    } else {
      // A licence that has lapsed: a call now held by someone else, or none.
      std::uint32_t n = Below(2) ? Below(active) : active + (old++ % active);
      call = GeneratedStation(n).call;
      status = "EECT"[Below(4)];
    }
    bool club = Below(33) == 0;
    // Both calls draw afresh, so the two rows share identifier and call but mostly differ in name
    // and address.
    if (live && Below(20) == 0) WriteEn(en, id, call, club);  // an older row of the licence
    WriteEn(en, id, call, club);
    WriteHd(hd, id, call, status);
    WriteAm(am, id, call, club);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: ulsgen FOLDER [--active N] [--daily N | --repeat N] [--date MM/DD/YYYY] [--zip FILE]\n"
               "Writes EN.dat, HD.dat, AM.dat and counts of a synthetic weekly with N active\n"
               "licences (%u by default), four fifths as many lapsed ones, history rows and\n"
               "untidy rows, into the existing FOLDER; with --daily, a daily of N licences\n"
               "changed, renewed, cancelled and granted among the weekly's, each with its rows\n"
               "of all three tables (--daily 0: a day without changes, its counts file alone);\n"
               "with --repeat, a daily of N rows of one licence in each table. The counts file\n"
               "states the date (06/02/2024 by default) and the lines of each table; --zip also\n"
               "writes the zip archive of the files.\n",
               kDefaultActive);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  std::string folder = argv[1], date = "06/02/2024", zip;
  std::uint32_t active = kDefaultActive, daily = 0, repeat = 0;
  bool is_daily = false;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    const std::string option = argv[i], value = argv[i + 1];
    const auto number = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    if (option == "--active") {
      active = number;
    } else if (option == "--daily") {
      daily = number;
      is_daily = true;
    } else if (option == "--repeat") {
      repeat = number;
      is_daily = true;
    } else if (option == "--date") {
      date = value;
    } else if (option == "--zip") {
      zip = value;
    } else {
      return Usage();
    }
  }
  if (active == 0 || active > kGeneratedMax / 2) {
    std::fprintf(stderr, "ulsgen: N must be from 1 to %u\n", kGeneratedMax / 2);
    return 2;
  }
  if (date.size() != 10 || date[2] != '/' || date[5] != '/') return Usage();
  // Each daily its own sequence, so that dailies of other dates differ.
  if (is_daily) {
    for (char c : date) state = state * 31 + static_cast<unsigned char>(c);
  }
  const bool tables = !is_daily || daily > 0 || repeat > 0;
  Out counts{Create(folder, "counts"), {}};
  std::fprintf(counts.file, "%s\r\n", CreationLine(date).c_str());
  std::vector<const char*> names = {"counts"};
  if (tables) {
    Out en{Create(folder, "EN.dat"), {}}, hd{Create(folder, "HD.dat"), {}}, am{Create(folder, "AM.dat"), {}};
    if (repeat) {
      WriteRepeated(en, hd, am, repeat);
    } else if (is_daily) {
      WriteDaily(en, hd, am, daily, active);
    } else {
      WriteWeekly(en, hd, am, active);
    }
    const char* where = is_daily ? "/ulsdata/l_am" : "/ulsdata/l_amat";
    for (const auto& [name, out] : {std::pair{"AM.dat", &am}, {"EN.dat", &en}, {"HD.dat", &hd}}) {
      std::fprintf(counts.file, "%10llu %s/%s\r\n", static_cast<unsigned long long>(out->lines), where, name);
      if (std::fclose(out->file) != 0) {
        std::perror("ulsgen");
        return 1;
      }
      names.push_back(name);
    }
  }
  if (std::fclose(counts.file) != 0) {
    std::perror("ulsgen");
    return 1;
  }
  if (zip.empty()) return 0;
  std::vector<zipwriter::Member> members;
  members.reserve(std::size(names));
  for (const char* name : names) members.push_back({name, {}, folder + "/" + name, {}});
  unlink(zip.c_str());
  const std::string failure = zipwriter::Write(zip, members);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "ulsgen: %s\n", failure.c_str());
  return 1;
}
