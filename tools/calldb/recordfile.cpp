#include "tools/calldb/recordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "dos/discmark.h"
#include "dos/names.h"
#include "qlook/calldb.h"
#include "tools/replacefile.h"

namespace {

struct Place {
  std::size_t offset;
  std::string Station::*field;
};

// Holds offsets but no widths, so MakeRecord relies on texts that fit. The order of the rows does
// not matter.
constexpr Place kPlaces[] = {
    {LastName.offset, &Station::last},
    {NameSuffix.offset, &Station::suffix},
    {FirstName.offset, &Station::first},
    {MiddleInitial.offset, &Station::middle},
    {Street.offset, &Station::street},
    {City.offset, &Station::city},
    {State.offset, &Station::state},
    {Zip.offset, &Station::zip},
    {CallLinePair.offset, &Station::line_pair},
    {CallLineCode.offset, &Station::line_code},
    {CallLineChar.offset, &Station::line_char},
};

// Reads errno, so callers set it or come straight from the call that did.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Makes `path` a directory, with its parents, unless it is one already.
// The reason told is the making's: the check after it would say only that
// nothing is there (a read-only file system, a link to nowhere).
bool MakeDirectory(const std::string& path) {
  std::error_code error, checked;
  std::filesystem::create_directories(path, error);
  // This check decides, because create_directories also returns false for a folder that was there
  // before.
  const bool made = std::filesystem::is_directory(path, checked);
  // Set last, as is_directory may change errno itself.
  errno = error.value();
  return made;
}

// The names the disc folder already shows, case ignored (CDB0/QUORBIT.129).
std::string Resolved(const std::string& path) {
  char out[names::kPathMax];
  // A path that cannot be resolved is used as it was given.
  return names::Resolve(path.c_str(), out, sizeof out) ? std::string(out) : path;
}

// The folder a file is in: "a" for "a/b", "." for "b", "/" for "/b".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

constexpr char kSampleMarkText[] =
    "This disc folder holds fictional sample stations written by mkcalldb.\n"
    "No log is marked sent from labels found on it.\n";

}  // namespace

Record MakeRecord(const Station& station) {
  Record record;
  // Blanks first, so that short and empty fields come out padded.
  record.fill(' ');
  CallKey6 key;
  KeyOfCall(station.call, key);
  std::copy(key.begin(), key.end(), record.begin());
  for (const Place& place : kPlaces) {
    const std::string& text = station.*place.field;
    // Copies the full text without looking at a width: one that is too long would run into the
    // neighbouring field or past the record. Stations must be fitted and checked before.
    std::copy(text.begin(), text.end(), record.begin() + static_cast<long>(place.offset));
  }
  return record;
}

// Looks at the key alone, and std::sort does not keep the order of equal keys, so duplicates have
// to be dealt with before sorting.
bool RecordBefore(const Record& a, const Record& b) { return CompareKey(a.data(), b.data()) < 0; }

void SortRecords(std::vector<Record>& records) { std::sort(records.begin(), records.end(), RecordBefore); }

std::string DatabasePath(const std::string& disc) { return Resolved(disc + "/" + DefaultDatabasePath); }

std::string SampleMarkPath(const std::string& disc) { return Resolved(disc + "/" + dos::kSampleMarkPath); }

bool NamesDatabase(const std::string& disc, const std::string& path) {
  const std::string database = DatabasePath(disc), other = Resolved(path);
  if (names::SameTarget(database.c_str(), other.c_str())) return true;
  // Neither exists yet: the names as the disc compares them.
  std::error_code error;
  const std::filesystem::path a = std::filesystem::absolute(database, error).lexically_normal();
  const std::filesystem::path b = std::filesystem::absolute(other, error).lexically_normal();
  return !error && names::SameButCase(a.c_str(), b.c_str());
}

std::string WriteDisc(const std::string& disc, const std::vector<Record>& records, DiscKind kind,
                      const Companion* companion) {
  static_assert(sizeof(Record) == kRecordSize, "records lie back to back");
  if (!MakeDirectory(disc)) return Failure("cannot make the folder", disc);
  const std::string path = DefaultDatabasePath;
  const std::string folder = Resolved(disc + "/" + path.substr(0, path.rfind('/')));
  if (!MakeDirectory(folder)) return Failure("cannot make the folder", folder);
  const std::string target = DatabasePath(disc);
  const std::string mark = SampleMarkPath(disc);
  replacefile::File file, other, marked;
  auto failed = [&](const replacefile::File& f) {
    errno = f.error;
    if (f.failed == replacefile::Failed::kFolder) return Failure("cannot create a file in", FolderOf(f.path));
    return "cannot write " + std::string(f.path) + ": " + replacefile::Why(f);
  };
  if (!replacefile::Begin(file, target.c_str(), 0644)) return failed(file);
  replacefile::Write(file, records.data(), records.size() * kRecordSize);
  if (companion) {
    if (!replacefile::Begin(other, companion->path.c_str(), 0644)) {
      replacefile::Discard(file);
      return failed(other);
    }
    replacefile::Write(other, companion->bytes.data(), companion->bytes.size());
    if (!replacefile::Close(other)) {
      replacefile::Discard(file);
      return failed(other);
    }
  }
  // The sample's mark is in place before its database, so that no moment
  // shows fictional stations as a real disc; another database's mark goes
  // only once that database is in place.
  struct stat st;
  const bool was_marked = lstat(mark.c_str(), &st) == 0;
  if (kind == DiscKind::kSample) {
    if (!replacefile::Begin(marked, mark.c_str(), 0644)) {
      replacefile::Discard(file);
      return failed(marked);
    }
    replacefile::Write(marked, kSampleMarkText, sizeof kSampleMarkText - 1);
    if (!replacefile::Commit(marked)) {
      replacefile::Discard(file);
      return failed(marked);
    }
  }
  if (!replacefile::Commit(file)) {
    if (kind == DiscKind::kSample && !was_marked) unlink(mark.c_str());  // the old database stays
    if (companion) replacefile::Discard(other);
    return failed(file);
  }
  if (companion && !replacefile::Commit(other)) return failed(other);
  if (kind != DiscKind::kSample && was_marked && unlink(mark.c_str()) != 0) {
    return Failure("the stations are written, but cannot remove the sample disc's mark", mark);
  }
  return {};
}
