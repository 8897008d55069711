#include "tools/calldb/recordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dos/names.h"
#include "qlook/calldb.h"
#include "tools/replacefile.h"

namespace {

struct Place {
  std::size_t offset;
  std::string Station::*field;
};

constexpr Place kPlaces[] = {
    {LastName.offset, &Station::last},          {NameSuffix.offset, &Station::suffix},
    {FirstName.offset, &Station::first},        {MiddleInitial.offset, &Station::middle},
    {Street.offset, &Station::street},          {City.offset, &Station::city},
    {State.offset, &Station::state},            {Zip.offset, &Station::zip},
    {CallLinePair.offset, &Station::line_pair}, {CallLineCode.offset, &Station::line_code},
    {CallLineChar.offset, &Station::line_char},
};

std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Makes `path` a directory, with its parents, unless it is one already.
bool MakeDirectory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  errno = error.value();
  return std::filesystem::is_directory(path, error);
}

// The names the disc folder already shows, case ignored (CDB0/QUORBIT.129).
std::string Resolved(const std::string& path) {
  char out[names::kPathMax];
  return names::Resolve(path.c_str(), out, sizeof out) ? std::string(out) : path;
}

}  // namespace

Record MakeRecord(const Station& station) {
  Record record;
  record.fill(' ');
  CallKey6 key;
  KeyOfCall(station.call, key);
  std::copy(key.begin(), key.end(), record.begin());
  for (const Place& place : kPlaces) {
    const std::string& text = station.*place.field;
    std::copy(text.begin(), text.end(), record.begin() + static_cast<long>(place.offset));
  }
  return record;
}

bool RecordBefore(const Record& a, const Record& b) { return CompareKey(a.data(), b.data()) < 0; }

void SortRecords(std::vector<Record>& records) {
  std::sort(records.begin(), records.end(), RecordBefore);
}

std::string WriteDisc(const std::string& disc, const std::vector<Record>& records) {
  if (!MakeDirectory(disc)) return Failure("cannot make the folder", disc);
  const std::string path = DefaultDatabasePath;
  const std::size_t slash = path.rfind('/');
  const std::string folder = Resolved(disc + "/" + path.substr(0, slash));
  if (!MakeDirectory(folder)) return Failure("cannot make the folder", folder);
  const std::string target = Resolved(disc + "/" + path);
  std::vector<char> bytes(records.size() * kRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::memcpy(bytes.data() + i * kRecordSize, records[i].data(), kRecordSize);
  }
  replacefile::File file;
  if (replacefile::Begin(file, target.c_str(), 0644)) {
    replacefile::Write(file, bytes.data(), bytes.size());
    if (replacefile::Commit(file)) return {};
  }
  errno = file.error;
  if (file.failed == replacefile::Failed::kFolder) return Failure("cannot create a file in", folder);
  return "cannot write " + target + ": " + replacefile::Why(file);
}
