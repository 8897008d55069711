// A station as the call database stores it, whatever source it comes from,
// and the rules a station must meet to become a record.
#pragma once

#include <array>
#include <string>

struct Station {
  std::string call;
  std::string first;
  std::string middle;
  std::string last;
  std::string suffix;
  std::string street;
  std::string city;
  std::string state;
  std::string zip;
  std::string line_char;  // the class letter shown on the call line
  std::string line_pair;  // shown in parentheses on the call line
  std::string line_code;  // last item of the call line
};

// Six key bytes: prefix right-justified in 2, digit, suffix left-justified in 3.
using CallKey6 = std::array<char, 6>;

// Keys a call of at most two letters, a digit and at most three letters or
// digits (lower case counts as upper case). Returns false when it cannot be
// keyed.
bool KeyOfCall(const std::string& call, CallKey6& key);

// Checks that the station can be stored: its call can be keyed, every field
// fits its width and holds no control character. Returns an empty text when
// it can, else why not.
std::string StationProblem(const Station& station);

// The key as the lookup shows it: the prefix field, digit and suffix with
// trailing blanks dropped (" K0AAA" for K0AAA).
std::string KeyText(const CallKey6& key);
