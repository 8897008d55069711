// The prefix list the loggers use (cty.csv): which entity a call belongs to,
// and the main prefix it is filed under.
//
// A line: the entity's main prefix (a leading '*' for an entity of another
// award list than DXCC), its name, its DXCC number, continent, CQ and ITU
// zones, latitude, longitude, UTC offset, and its prefixes and exact calls
// (=CALL) separated by blanks and ended by ';'. A prefix or call may carry
// overrides, (n) [n] <lat/lon> {continent} ~offset~, which say nothing of
// the entity and are dropped.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace calllist {

struct Entity {
  std::string main_prefix;  // as the file writes it, without the '*'
  int dxcc = 0;
  bool other_list = false;  // marked '*'
  std::size_t filed_under;  // the entity it sorts under: the DXCC entity of its number, or itself
};

struct PrefixList {
  std::vector<Entity> entities;
  std::unordered_map<std::string, std::size_t> exact;     // =CALL -> entity
  std::unordered_map<std::string, std::size_t> prefixes;  // prefix -> entity
  std::size_t longest_prefix = 0;
};

// Reads the file's bytes; false with `why` (the line and what is wrong with
// it) for bytes that are not such a list.
bool ReadPrefixList(const char* bytes, std::size_t size, PrefixList& list, std::string& why);

// The entity of `call` (upper case): an exact call first, else the longest
// prefix it begins with. False when none matches.
bool EntityOf(const PrefixList& list, const std::string& call, std::size_t& entity);

}  // namespace calllist
