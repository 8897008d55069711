// The lenient readers of the archives' counts files on any text: a date it
// reads is a day of the calendar on a line that names the creation, and it
// is found again on that line alone; the lines it states for a table are
// those of the first line of two words, a number and a path ending in the
// table's name.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calldb/countsdate.h"

namespace {

bool NamesCreation(const std::string& line) {
  for (std::size_t i = 0; i + 5 <= line.size(); ++i) {
    std::string word = line.substr(i, 5);
    for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (word == "CREAT") return true;
  }
  return false;
}

bool CalendarDay(std::uint32_t date) {
  const unsigned year = date / 10000, month = date / 100 % 100, day = date % 100;
  static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day < 29 || leap;
}

// The count of the first line stating one for `name`, or -1.
long long Stated(const std::string& text, const std::string& name) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = begin; i <= end; ++i) {
      if (i == end || text[i] == ' ' || text[i] == '\t') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += text[i];
      }
    }
    begin = end + 1;
    if (words.size() != 2 || words[0].size() > 18 || words[0].find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::string last =
        words[1].substr(words[1].find_last_of("/\\") == std::string::npos ? 0 : words[1].find_last_of("/\\") + 1);
    for (char& c : last) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (last == name) return std::stoll(words[0]);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::uint64_t lines = 0;
  const bool stated = uls::StatedLines(text, "EN.dat", lines);
  const long long want = Stated(text, "EN.DAT");
  FUZZ_CHECK(stated == (want >= 0) && (!stated || lines == static_cast<std::uint64_t>(want)), fuzz::Escape(text));
  const std::uint32_t date = uls::CountsDate(text);
  if (date == 0) return 0;
  FUZZ_CHECK(CalendarDay(date), std::to_string(date));
  FUZZ_CHECK(uls::ShowDate(date).size() == 10, uls::ShowDate(date));
  // The line it came from: the first naming the creation that holds a date.
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    if (NamesCreation(line) && uls::CountsDate(line) != 0) {
      FUZZ_CHECK(uls::CountsDate(line) == date, fuzz::Escape(line));
      return 0;
    }
    begin = end + 1;
  }
  FUZZ_CHECK(false, "no line gives the date");
  return 0;
}
