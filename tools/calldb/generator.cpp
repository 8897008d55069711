/*
 * Derives every field of a station from its number by division and remainder, with no random
 * source or stored state, so the same number gives the same station in each run. The call uses up
 * the number digit by digit and is therefore different for each number in range, while the other
 * fields repeat.
 */
#include "tools/calldb/generator.h"

#include <cstdio>
#include <string>

namespace {

// Order and length are part of the numbering: the division by 10 below and kGeneratedMax count on
// ten entries.
const char* const kPrefixes[] = {"K", "N", "W", "AA", "KA", "KB", "KC", "KD", "NA", "WA"};

const char* const kFirst[] = {"ADA",  "BERT",   "CORA",  "DELMAR", "EDNA",  "FLOYD", "GRETA", "HOMER",
                              "IRMA", "JASPER", "KAREN", "LLOYD",  "MABEL", "NED",   "OPAL",  "PERCY"};
const char* const kLast[] = {"ABERNATHY",  "BRIGHTWATER", "COLDFIELD", "DUNMORE",    "ELDERBERRY", "FARNSWORTH",
                             "GOLDSPRING", "HOLLOWAY",    "IVERSTONE", "JUNIPERSON", "KETTLEWELL", "LONGACRE",
                             "MARBLEHEAD", "NETHERBY",    "OAKENSHAW", "PENROSE"};
const char* const kStreets[] = {"MAPLE ST", "ANTENNA RD",  "CEDAR AVE", "RIDGE LN",
                                "TOWER DR", "ORCHARD WAY", "MILL RD",   "LAKESHORE BLVD"};
struct Town {
  const char* city;
  const char* state;
};
const Town kTowns[] = {{"SPRINGDALE", "OH"}, {"FAIRVIEW", "TX"},  {"LAKEWOOD", "CO"},   {"RIVERTON", "WY"},
                       {"GREENVILLE", "SC"}, {"MILLBROOK", "NY"}, {"OAK HARBOR", "WA"}, {"CEDAR FALLS", "IA"}};
const char kClasses[] = "EGTAN";

template <typename T, std::size_t N>
const T& Pick(const T (&list)[N], std::uint32_t n) {
  return list[n % N];
}

// Pads with zeros but does not shorten, so callers reduce the value first.
std::string Number(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*u", digits, value);
  return text;
}

}  // namespace

Station GeneratedStation(std::uint32_t n) {
  // Station 1234567 takes prefix 7 (KD), then 8 (I), 16 (Q), 0 (A) and digit 7: KD7AQI.
  std::uint32_t rest = n;
  std::string prefix = Pick(kPrefixes, rest);
  rest /= 10;
  char s3 = static_cast<char>('A' + rest % 26);
  rest /= 26;
  char s2 = static_cast<char>('A' + rest % 26);
  rest /= 26;
  char s1 = static_cast<char>('A' + rest % 26);
  rest /= 26;
  char digit = static_cast<char>('0' + rest % 10);

  Station s;
  s.call = prefix + digit + s1 + s2 + s3;
  s.first = Pick(kFirst, n / 3);
  s.middle = n % 7 == 0 ? "" : std::string(1, static_cast<char>('A' + n % 26));
  s.last = Pick(kLast, n / 5);
  s.suffix = n % 11 == 0 ? "JR" : "";
  s.street = std::to_string(1 + n % 9973) + " " + Pick(kStreets, n / 2);
  const Town& town = Pick(kTowns, n / 13);
  s.city = town.city;
  s.state = town.state;
  s.zip = Number(n % 100000, 5);
  // Not Pick, which would count the string's closing NUL as a sixth class.
  s.line_char = std::string(1, kClasses[n % 5]);
  s.line_pair = Number(n % 100, 2);
  // From n = 542,363 the product wraps at 32 bits, which unsigned arithmetic defines, so the code
  // stays repeatable.
  s.line_code = Number((n * 7919u) % 100000, 5);
  return s;
}
