// The prefix list read on any bytes: what it takes and refuses, the
// entities, and every prefix and exact call looked up, held to a plain
// reading of the format written out here.
#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calllist/prefixlist.h"

namespace {

struct RefEntity {
  std::string main_prefix;
  int dxcc;
  bool other_list;
};

// Both maps give an index into entities, so entities may only be appended to while the list is
// read.
struct Reference {
  bool ok = true;
  std::vector<RefEntity> entities;
  std::unordered_map<std::string, std::size_t> exact, prefixes;
};

// A text of blanks alone returns early, since substr from npos would throw.
std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\n\v\f\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\n\v\f\r") - b + 1);
}

std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) parts.push_back(part);
  // getline yields no part after a closing separator and none for an empty text, so the empty part
  // is added here: "a,b," gives "a", "b" and "".
  if (s.empty() || s.back() == by) parts.push_back("");
  return parts;
}

// The words between blanks (space, tab, CR, vertical tab, form feed).
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = s.find_first_not_of(" \t\n\v\f\r", at)) != std::string::npos) {
    const std::size_t end = s.find_first_of(" \t\n\v\f\r", at);
    // For the last word end is npos; substr stops at the end of the text, and the next search from
    // npos ends the loop.
    words.push_back(s.substr(at, end - at));
    at = end;
  }
  return words;
}

Reference Read(const std::string& bytes) {
  Reference ref;
  for (std::string line : Split(bytes, '\n')) {
    line = Trim(line);
    if (line.empty()) continue;
    std::vector<std::string> f = Split(line, ',');
    for (std::string& field : f) field = Trim(field);
    // Ten fields at least also keep the index f.size() - 8 below within range.
    ref.ok = f.size() >= 10;
    if (!ref.ok) return ref;
    RefEntity e{f[0], 0, !f[0].empty() && f[0][0] == '*'};
    if (e.other_list) e.main_prefix.erase(0, 1);
    // Counted from the end, so further commas near the start of the line do not shift it: of 10
    // fields it is f[2], of 11 it is f[3].
    const std::string& dxcc = f[f.size() - 8];
    const std::string list = f.back();
    // The limit of four digits keeps std::stoi from throwing.
    ref.ok = !e.main_prefix.empty() && !dxcc.empty() && dxcc.size() <= 4 &&
             dxcc.find_first_not_of("0123456789") == std::string::npos && !list.empty() && list.back() == ';';
    if (!ref.ok) return ref;
    e.dxcc = std::stoi(dxcc);
    ref.entities.push_back(e);
    for (const std::string& token : Words(list.substr(0, list.size() - 1))) {
      const bool exact = token[0] == '=';
      std::string item = token.substr(exact ? 1 : 0);
      // The item ends at its first bracket or mark: "=k1abc(5)[8]" is filed in exact as "K1ABC".
      item = item.substr(0, item.find_first_of("([<{~"));
      for (char& c : item) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      // emplace leaves an existing key alone, so a prefix listed twice stays with the first entity
      // that had it.
      if (!item.empty()) (exact ? ref.exact : ref.prefixes).emplace(item, ref.entities.size() - 1);
    }
  }
  // Input of blank lines alone gets here with ok still true, and is refused for having no entity.
  ref.ok = !ref.entities.empty();
  return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  calllist::PrefixList list;
  std::string why;
  const bool ok = calllist::ReadPrefixList(bytes.data(), bytes.size(), list, why);
  const Reference ref = Read(bytes);
  FUZZ_CHECK(ok == ref.ok, fuzz::Escape(bytes) + ": " + why);
  FUZZ_CHECK(ok == why.empty(), why);
  if (!ok) return 0;
  // The loop below indexes list.entities by the reference's count, so the sizes must agree first.
  FUZZ_CHECK(list.entities.size() == ref.entities.size());
  for (std::size_t i = 0; i < ref.entities.size(); ++i) {
    const calllist::Entity& e = list.entities[i];
    FUZZ_CHECK(e.main_prefix == ref.entities[i].main_prefix && e.dxcc == ref.entities[i].dxcc &&
                   e.other_list == ref.entities[i].other_list,
               e.main_prefix);
    // An entity marked with '*' may be filed under itself or under an unmarked one of the same
    // dxcc number, but not under another marked one.
    const calllist::Entity& filed = list.entities[e.filed_under];
    FUZZ_CHECK(filed.dxcc == e.dxcc && (!filed.other_list || e.filed_under == i), e.main_prefix);
  }
  FUZZ_CHECK(list.exact == ref.exact);
  FUZZ_CHECK(list.prefixes == ref.prefixes);
  // A call looked up finds its exact entry, else its longest prefix.
  for (const auto& [prefix, entity] : ref.prefixes) {
    std::size_t found = 0;
    const std::string call = prefix + "1AB";
    FUZZ_CHECK(calllist::EntityOf(list, call, found), call);
    // The prefix itself matches, so only longer ones are tried: for "K" the call is "K1AB", and
    // "K1AB", "K1A" and "K1" are looked up in that order.
    std::size_t want = entity;
    for (std::size_t n = call.size(); n > prefix.size(); --n) {
      const auto longer = ref.prefixes.find(call.substr(0, n));
      if (longer != ref.prefixes.end()) {
        want = longer->second;
        break;
      }
    }
    const auto exact = ref.exact.find(call);
    if (exact != ref.exact.end()) want = exact->second;
    FUZZ_CHECK(found == want, call);
  }
  return 0;
}
