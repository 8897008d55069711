// The binary search on a record file of any bytes and any length, with any
// key. The first input byte picks the form:
//  - odd: the rest is the record file as it is and the first 8 bytes of it
//    the key; the search must end within its read budget, give -1 or a
//    record that matches the key, and never touch memory it does not own;
//  - even: the rest is cut into 129-byte records that are put in the sort
//    order first; then the key of every record must be found, although the
//    file is far shorter than the 515,000 records the search assumes.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qlook/calldb.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int file_fd = -1;

// Digit and suffix first, then the prefix field, as unsigned bytes.
bool Below(const std::string& a, const std::string& b) {
  auto ua = reinterpret_cast<const unsigned char*>(a.data());
  auto ub = reinterpret_cast<const unsigned char*>(b.data());
  for (int i : {2, 3, 4, 5, 0, 1}) {
    if (ua[i] != ub[i]) return ua[i] < ub[i];
  }
  return false;
}

// The key matches the record as the search compares: bytes 2 to 5, then 0
// and 1, each run stopping after a NUL of the key.
bool Matches(const char* key, const char* record) {
  for (int from : {2, 0}) {
    int n = from == 2 ? 4 : 2;
    for (int i = from; i < from + n; ++i) {
      if (key[i] != record[i]) return false;
      if (key[i] == '\0') break;
    }
  }
  return true;
}

void UseFile(const std::string& bytes, TextFile& file) {
  if (ftruncate(file_fd, 0) != 0 ||
      pwrite(file_fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    fuzz::Fail("record file");
  }
  file = TextFile{};
  file.fd = file_fd;
  file.size = static_cast<std::int64_t>(bytes.size());
}

// At most 19 records for 515,000: the depth of the binary search.
constexpr std::uint32_t kReadBudget = 19;

std::int32_t Search(TextFile& file, char* record, const char* key) {
  file.reads = 0;
  std::int32_t found = FindCall(file, record, key, RecordCount);
  FUZZ_CHECK(file.reads <= kReadBudget, std::to_string(file.reads) + " reads");
  FUZZ_CHECK(found >= -1 && found < RecordCount, std::to_string(found));
  if (found >= 0) FUZZ_CHECK(Matches(key, record), "found a record that does not match");
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (file_fd < 0) file_fd = memfd_create("records", MFD_CLOEXEC);
  if (size < 1) return 0;
  const bool as_is = data[0] & 1;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  TextFile file;
  // The exact size the caller must give: a record buffer of 129 bytes.
  std::vector<char> record(RecordSize);

  if (as_is) {
    char key[9] = {};
    std::memcpy(key, rest.data(), std::min<std::size_t>(rest.size(), 8));
    UseFile(rest, file);
    Search(file, record.data(), key);
    return 0;
  }

  std::vector<std::string> records;
  for (std::size_t at = 0; at + RecordSize <= rest.size(); at += RecordSize) {
    std::string r = rest.substr(at, RecordSize);
    // Whole records as a disc holds them: a digit in byte 2, no NUL in the
    // key, and nothing that text mode changes among the bytes used.
    if (r[2] < '0' || r[2] > '9') r[2] = '0';
    for (std::size_t i = 0; i < RecordUsedSize; ++i) {
      if ((i < 6 && r[i] == '\0') || r[i] == '\r' || r[i] == '\x1A') r[i] = ' ';
    }
    records.push_back(r);
  }
  std::stable_sort(records.begin(), records.end(), Below);
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  UseFile(bytes, file);
  for (const std::string& r : records) {
    char key[9] = {};
    std::memcpy(key, r.data(), 6);
    FUZZ_CHECK(Search(file, record.data(), key) >= 0, "missed " + fuzz::Escape(r.substr(0, 6)));
  }
  // A key below every record is never found.
  FUZZ_CHECK(Search(file, record.data(), "  \x01   ") == -1);
  return 0;
}
