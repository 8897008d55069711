/*
 * Turns the text of a prefix list into lookup tables and finds a call's entity in them. Each
 * non-blank line adds one entity and then its prefixes and exact calls; both maps hold indexes
 * into the entities vector, so its order must not change once lines are read. Entities marked '*'
 * are pointed at their DXCC entity only after the last line, since that entity may stand further
 * down. Lookups only read the finished list.
 */
#include "tools/calllist/prefixlist.h"

#include <algorithm>
#include <cstring>

#include "dos/ascii.h"

namespace calllist {
namespace {

constexpr std::size_t kFields = 10;      // main prefix ... prefixes
// With 10 fields the last index is 9, so the number is at 9 - 7 = 2; a comma in the name makes 11
// fields and the number moves to 3.
constexpr std::size_t kDxccFromEnd = 7;  // the DXCC number's field, counted back from the prefixes' field

using ascii::IsBlank;
using ascii::Upper;

std::string Trimmed(const char* text, std::size_t length) { return std::string(ascii::TrimBlanks({text, length})); }

// A line's fields between commas. A name may hold a comma, so the fields
// after it are counted from the end.
std::vector<std::string> Fields(const char* line, std::size_t length) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const void* comma = std::memchr(line + at, ',', length - at);
    const std::size_t end = comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - line) : length;
    // A trailing comma still gets its empty last field, because the loop goes round once more with
    // nothing left to search.
    fields.push_back(Trimmed(line + at, end - at));
    if (!comma) return fields;
    at = end + 1;
  }
}

bool Number(const std::string& text, int& number) {
  // Four digits at most, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 4) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

bool BeginsOverride(char c) { return c == '(' || c == '[' || c == '<' || c == '{' || c == '~'; }

// A prefix or an exact call of the list, its overrides dropped; empty for
// nothing left.
std::string Stripped(const std::string& token, bool& exact) {
  exact = !token.empty() && token[0] == '=';
  std::string out;
  // Stops at the first override, so "=w1aw(5)[8]" gives W1AW with exact set.
  for (std::size_t i = exact ? 1 : 0; i < token.size() && !BeginsOverride(token[i]); ++i) {
    out += Upper(token[i]);
  }
  return out;
}

void AddPrefixes(const std::string& list, std::size_t entity, PrefixList& out) {
  for (std::size_t at = 0; at < list.size();) {
    while (at < list.size() && IsBlank(list[at])) ++at;
    std::size_t end = at;
    while (end < list.size() && !IsBlank(list[end])) ++end;
    bool exact = false;
    const std::string item = Stripped(list.substr(at, end - at), exact);
    if (!item.empty()) {
      // A prefix listed twice keeps its first entity.
      (exact ? out.exact : out.prefixes).try_emplace(item, entity);
      // Bounds the lengths EntityOf tries. Exact calls do not count, as they are looked up whole.
      if (!exact && item.size() > out.longest_prefix) out.longest_prefix = item.size();
    }
    at = end;
  }
}

// One line of the file; empty, or what is wrong with it.
std::string ReadLine(const char* line, std::size_t length, PrefixList& out) {
  const std::vector<std::string> fields = Fields(line, length);
  // Also keeps the index counted back from the end from going below zero.
  if (fields.size() < kFields) return "not " + std::to_string(kFields) + " fields separated by commas";
  Entity entity;
  const std::string& head = fields.front();
  entity.other_list = !head.empty() && head[0] == '*';
  entity.main_prefix = head.substr(entity.other_list ? 1 : 0);
  if (entity.main_prefix.empty()) return "no main prefix";
  const std::string& dxcc = fields[fields.size() - 1 - kDxccFromEnd];
  if (!Number(dxcc, entity.dxcc)) return "the DXCC number '" + dxcc + "' is not a number";
  const std::string& list = fields.back();
  if (list.empty() || list.back() != ';') return "the prefixes do not end with ';'";
  // The index it is about to get: an entity stands under itself until FileUnderDxcc moves it.
  entity.filed_under = out.entities.size();
  out.entities.push_back(entity);
  AddPrefixes(list.substr(0, list.size() - 1), entity.filed_under, out);
  return {};
}

// An entity of another award list goes under the DXCC entity of its number.
void FileUnderDxcc(PrefixList& list) {
  std::unordered_map<int, std::size_t> dxcc;
  for (std::size_t i = 0; i < list.entities.size(); ++i) {
    if (!list.entities[i].other_list) dxcc.try_emplace(list.entities[i].dxcc, i);
  }
  for (Entity& e : list.entities) {
    const auto found = dxcc.find(e.dxcc);
    // A '*' entity whose number no DXCC entity has stays under itself.
    if (e.other_list && found != dxcc.end()) e.filed_under = found->second;
  }
}

}  // namespace

bool ReadPrefixList(const char* bytes, std::size_t size, PrefixList& list, std::string& why) {
  list = PrefixList{};
  why.clear();
  std::size_t number = 0;
  for (std::size_t at = 0; at < size;) {
    const void* lf = std::memchr(bytes + at, '\n', size - at);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : size;
    // Blank lines count too, so the number in `why` is the line's place in the file.
    ++number;
    const std::string line = Trimmed(bytes + at, end - at);
    // Without a last line feed this is size + 1, which ends the loop.
    at = end + 1;
    if (line.empty()) continue;
    const std::string wrong = ReadLine(line.data(), line.size(), list);
    if (!wrong.empty()) {
      why = "line " + std::to_string(number) + ": " + wrong;
      return false;
    }
  }
  if (list.entities.empty()) {
    why = "holds no entity";
    return false;
  }
  FileUnderDxcc(list);
  return true;
}

bool EntityOf(const PrefixList& list, const std::string& call, std::size_t& entity) {
  const auto exact = list.exact.find(call);
  if (exact != list.exact.end()) {
    entity = exact->second;
    return true;
  }
  // Longest first: with K and KH6 listed, KH6ABC meets KH6 before K is tried. On no match `entity`
  // is left as it was.
  for (std::size_t length = std::min(call.size(), list.longest_prefix); length > 0; --length) {
    const auto found = list.prefixes.find(call.substr(0, length));
    if (found == list.prefixes.end()) continue;
    entity = found->second;
    return true;
  }
  return false;
}

}  // namespace calllist
