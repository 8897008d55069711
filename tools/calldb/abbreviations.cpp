/*
 * Finds the short forms of words in street addresses and club names, and shortens a club name
 * until it fits a width. The constant lists are turned into sorted tables on first use, and
 * lookups search those by exact text, so a key must be in capitals with single spaces between its
 * words. ShortenClubName builds such keys from the text itself, while callers of StreetForm and
 * ClubForm bring their own. A result with an empty short form means that nothing was found.
 * InCaseOf then fits a found form to the case of the words it replaces.
 */
#include "tools/calldb/abbreviations.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <vector>

#include "dos/ascii.h"

namespace abbrev {
namespace {

// One long form and its short form, both in capitals. With capitals set, the short form stays in
// capitals even within small-letter text, as initials such as ARC do; without it, ASSN may become
// Assn.
struct Entry {
  std::string_view words;
  std::string_view short_form;
  bool capitals;
};

// Publication 28, Appendix C1: the primary street suffix names whose
// standard abbreviation is shorter than the name (ALLEY ALY ... WELLS WLS).
constexpr Entry kSuffixes[] = {
    {"ALLEY", "ALY", false},       {"ANNEX", "ANX", false},       {"ARCADE", "ARC", false},
    {"AVENUE", "AVE", false},      {"BAYOU", "BYU", false},       {"BEACH", "BCH", false},
    {"BEND", "BND", false},        {"BLUFF", "BLF", false},       {"BLUFFS", "BLFS", false},
    {"BOTTOM", "BTM", false},      {"BOULEVARD", "BLVD", false},  {"BRANCH", "BR", false},
    {"BRIDGE", "BRG", false},      {"BROOK", "BRK", false},       {"BROOKS", "BRKS", false},
    {"BURG", "BG", false},         {"BURGS", "BGS", false},       {"BYPASS", "BYP", false},
    {"CAMP", "CP", false},         {"CANYON", "CYN", false},      {"CAPE", "CPE", false},
    {"CAUSEWAY", "CSWY", false},   {"CENTER", "CTR", false},      {"CENTERS", "CTRS", false},
    {"CIRCLE", "CIR", false},      {"CIRCLES", "CIRS", false},    {"CLIFF", "CLF", false},
    {"CLIFFS", "CLFS", false},     {"CLUB", "CLB", false},        {"COMMON", "CMN", false},
    {"COMMONS", "CMNS", false},    {"CORNER", "COR", false},      {"CORNERS", "CORS", false},
    {"COURSE", "CRSE", false},     {"COURT", "CT", false},        {"COURTS", "CTS", false},
    {"COVE", "CV", false},         {"COVES", "CVS", false},       {"CREEK", "CRK", false},
    {"CRESCENT", "CRES", false},   {"CREST", "CRST", false},      {"CROSSING", "XING", false},
    {"CROSSROAD", "XRD", false},   {"CROSSROADS", "XRDS", false}, {"CURVE", "CURV", false},
    {"DALE", "DL", false},         {"DAM", "DM", false},          {"DIVIDE", "DV", false},
    {"DRIVE", "DR", false},        {"DRIVES", "DRS", false},      {"ESTATE", "EST", false},
    {"ESTATES", "ESTS", false},    {"EXPRESSWAY", "EXPY", false}, {"EXTENSION", "EXT", false},
    {"EXTENSIONS", "EXTS", false}, {"FALLS", "FLS", false},       {"FERRY", "FRY", false},
    {"FIELD", "FLD", false},       {"FIELDS", "FLDS", false},     {"FLAT", "FLT", false},
    {"FLATS", "FLTS", false},      {"FORD", "FRD", false},        {"FORDS", "FRDS", false},
    {"FOREST", "FRST", false},     {"FORGE", "FRG", false},       {"FORGES", "FRGS", false},
    {"FORK", "FRK", false},        {"FORKS", "FRKS", false},      {"FORT", "FT", false},
    {"FREEWAY", "FWY", false},     {"GARDEN", "GDN", false},      {"GARDENS", "GDNS", false},
    {"GATEWAY", "GTWY", false},    {"GLEN", "GLN", false},        {"GLENS", "GLNS", false},
    {"GREEN", "GRN", false},       {"GREENS", "GRNS", false},     {"GROVE", "GRV", false},
    {"GROVES", "GRVS", false},     {"HARBOR", "HBR", false},      {"HARBORS", "HBRS", false},
    {"HAVEN", "HVN", false},       {"HEIGHTS", "HTS", false},     {"HIGHWAY", "HWY", false},
    {"HILL", "HL", false},         {"HILLS", "HLS", false},       {"HOLLOW", "HOLW", false},
    {"INLET", "INLT", false},      {"ISLAND", "IS", false},       {"ISLANDS", "ISS", false},
    {"JUNCTION", "JCT", false},    {"JUNCTIONS", "JCTS", false},  {"KEY", "KY", false},
    {"KEYS", "KYS", false},        {"KNOLL", "KNL", false},       {"KNOLLS", "KNLS", false},
    {"LAKE", "LK", false},         {"LAKES", "LKS", false},       {"LANDING", "LNDG", false},
    {"LANE", "LN", false},         {"LIGHT", "LGT", false},       {"LIGHTS", "LGTS", false},
    {"LOAF", "LF", false},         {"LOCK", "LCK", false},        {"LOCKS", "LCKS", false},
    {"LODGE", "LDG", false},       {"MANOR", "MNR", false},       {"MANORS", "MNRS", false},
    {"MEADOW", "MDW", false},      {"MEADOWS", "MDWS", false},    {"MILL", "ML", false},
    {"MILLS", "MLS", false},       {"MISSION", "MSN", false},     {"MOTORWAY", "MTWY", false},
    {"MOUNT", "MT", false},        {"MOUNTAIN", "MTN", false},    {"MOUNTAINS", "MTNS", false},
    {"NECK", "NCK", false},        {"ORCHARD", "ORCH", false},    {"OVERPASS", "OPAS", false},
    {"PARKS", "PARK", false},      {"PARKWAY", "PKWY", false},    {"PARKWAYS", "PKWY", false},
    {"PASSAGE", "PSGE", false},    {"PINE", "PNE", false},        {"PINES", "PNES", false},
    {"PLACE", "PL", false},        {"PLAIN", "PLN", false},       {"PLAINS", "PLNS", false},
    {"PLAZA", "PLZ", false},       {"POINT", "PT", false},        {"POINTS", "PTS", false},
    {"PORT", "PRT", false},        {"PORTS", "PRTS", false},      {"PRAIRIE", "PR", false},
    {"RADIAL", "RADL", false},     {"RANCH", "RNCH", false},      {"RAPID", "RPD", false},
    {"RAPIDS", "RPDS", false},     {"REST", "RST", false},        {"RIDGE", "RDG", false},
    {"RIDGES", "RDGS", false},     {"RIVER", "RIV", false},       {"ROAD", "RD", false},
    {"ROADS", "RDS", false},       {"ROUTE", "RTE", false},       {"SHOAL", "SHL", false},
    {"SHOALS", "SHLS", false},     {"SHORE", "SHR", false},       {"SHORES", "SHRS", false},
    {"SKYWAY", "SKWY", false},     {"SPRING", "SPG", false},      {"SPRINGS", "SPGS", false},
    {"SPURS", "SPUR", false},      {"SQUARE", "SQ", false},       {"SQUARES", "SQS", false},
    {"STATION", "STA", false},     {"STRAVENUE", "STRA", false},  {"STREAM", "STRM", false},
    {"STREET", "ST", false},       {"STREETS", "STS", false},     {"SUMMIT", "SMT", false},
    {"TERRACE", "TER", false},     {"THROUGHWAY", "TRWY", false}, {"TRACE", "TRCE", false},
    {"TRACK", "TRAK", false},      {"TRAFFICWAY", "TRFY", false}, {"TRAIL", "TRL", false},
    {"TRAILER", "TRLR", false},    {"TUNNEL", "TUNL", false},     {"TURNPIKE", "TPKE", false},
    {"UNDERPASS", "UPAS", false},  {"UNION", "UN", false},        {"UNIONS", "UNS", false},
    {"VALLEY", "VLY", false},      {"VALLEYS", "VLYS", false},    {"VIADUCT", "VIA", false},
    {"VIEW", "VW", false},         {"VIEWS", "VWS", false},       {"VILLAGE", "VLG", false},
    {"VILLAGES", "VLGS", false},   {"VILLE", "VL", false},        {"VISTA", "VIS", false},
    {"WALKS", "WALK", false},      {"WELL", "WL", false},         {"WELLS", "WLS", false},
};

// Publication 28, Appendix C1: the primary street suffix names that are
// their own standard abbreviation.
constexpr Entry kSuffixesInFull[] = {
    {"FALL", "FALL", false}, {"ISLE", "ISLE", false}, {"LOOP", "LOOP", false}, {"MALL", "MALL", false},
    {"MEWS", "MEWS", false}, {"OVAL", "OVAL", false}, {"PARK", "PARK", false}, {"PASS", "PASS", false},
    {"PATH", "PATH", false}, {"PIKE", "PIKE", false}, {"ROW", "ROW", false},   {"RUE", "RUE", false},
    {"RUN", "RUN", false},   {"SPUR", "SPUR", false}, {"WALK", "WALK", false}, {"WAY", "WAY", false},
    {"WAYS", "WAYS", false},
};

// Publication 28, section 233 and Appendix B: the directionals.
constexpr Entry kDirectionals[] = {
    {"NORTH", "N", true},      {"SOUTH", "S", true},      {"EAST", "E", true},       {"WEST", "W", true},
    {"NORTHEAST", "NE", true}, {"NORTHWEST", "NW", true}, {"SOUTHEAST", "SE", true}, {"SOUTHWEST", "SW", true},
};

// Publication 28, Appendix C2: the secondary unit designators that require
// a secondary range (a number or letter after them) ...
constexpr Entry kUnits[] = {
    {"APARTMENT", "APT", false}, {"BUILDING", "BLDG", false}, {"DEPARTMENT", "DEPT", false}, {"FLOOR", "FL", false},
    {"HANGAR", "HNGR", false},   {"KEY", "KEY", false},       {"LOT", "LOT", false},         {"PIER", "PIER", false},
    {"ROOM", "RM", false},       {"SLIP", "SLIP", false},     {"SPACE", "SPC", false},       {"STOP", "STOP", false},
    {"SUITE", "STE", false},     {"TRAILER", "TRLR", false},  {"UNIT", "UNIT", false},
};

// ... and those that do not.
constexpr Entry kUnitsAlone[] = {
    {"BASEMENT", "BSMT", false}, {"FRONT", "FRNT", false}, {"LOBBY", "LBBY", false},
    {"LOWER", "LOWR", false},    {"OFFICE", "OFC", false}, {"PENTHOUSE", "PH", true},
    {"REAR", "REAR", false},     {"SIDE", "SIDE", false},  {"UPPER", "UPPR", false},
};

// Publication 28, chapter 2: post office boxes, rural routes and highway
// contract routes.
constexpr Entry kBoxesAndRoutes[] = {
    {"POST OFFICE BOX", "PO BOX", true}, {"P O BOX", "PO BOX", true},      {"BOX", "BOX", true},
    {"RURAL ROUTE", "RR", true},         {"HIGHWAY CONTRACT", "HC", true}, {"HIGHWAY CONTRACT ROUTE", "HC", true},
};

// Publication 28, chapter 2: Puerto Rico's urbanizations.
constexpr Entry kUrbanizations[] = {
    {"URBANIZACION", "URB", true},
};

// The words amateur radio clubs name themselves with, as clubs and the
// amateur press shorten them.
constexpr Entry kClubWords[] = {
    {"AMATEUR RADIO ASSOCIATION", "ARA", true},
    {"AMATEUR RADIO CLUB", "ARC", true},
    {"AMATEUR RADIO EMERGENCY SERVICE", "ARES", true},
    {"AMATEUR RADIO LEAGUE", "ARL", true},
    {"AMATEUR RADIO SOCIETY", "ARS", true},
    {"RADIO AMATEUR CIVIL EMERGENCY SERVICE", "RACES", true},
    {"ASSOCIATION", "ASSN", false},
    {"COUNTY", "CNTY", false},
    {"DEPARTMENT", "DEPT", false},
    {"INCORPORATED", "INC", false},
    {"INTERNATIONAL", "INTL", false},
    {"NATIONAL", "NATL", false},
    {"SOCIETY", "SOC", false},
    {"UNIVERSITY", "UNIV", false},
};

// The entries are in order of their words with no two alike, as Find's binary search needs.
// longest is the number of words in the longest entry, and at least 1.
struct Sorted {
  std::vector<Entry> entries;
  std::size_t longest = 1;
};

// Counts spaces, so it relies on words being parted by exactly one: POST OFFICE BOX gives 3. Empty
// text gives 1.
std::size_t WordCount(std::string_view words) { return 1 + std::count(words.begin(), words.end(), ' '); }

// The entries of `parts` by their words, with every short form also an
// entry of its own (it is the standard form already).
Sorted Sort(std::initializer_list<std::span<const Entry>> parts) {
  Sorted s;
  for (std::span<const Entry> part : parts) {
    for (const Entry& e : part) {
      s.entries.push_back(e);
      // The short form keeps its capitals flag, so N stays a capital just as NORTH does. This also
      // creates duplicates, such as PKWY from both PARKWAY and PARKWAYS, which are removed below.
      s.entries.push_back({e.short_form, e.short_form, e.capitals});
    }
  }
  auto by_words = [](const Entry& a, const Entry& b) { return a.words < b.words; };
  // Being stable, the sort leaves entries with the same words in the order they were added, so the
  // one from the earlier list or line is kept.
  std::stable_sort(s.entries.begin(), s.entries.end(), by_words);
  auto same = [](const Entry& a, const Entry& b) { return a.words == b.words; };
  // std::unique drops only neighbours that are alike, so this has to come after the sort.
  s.entries.erase(std::unique(s.entries.begin(), s.entries.end(), same), s.entries.end());
  for (const Entry& e : s.entries) s.longest = std::max(s.longest, WordCount(e.words));
  return s;
}

// The kind's numeric value is the index into the tables, so the Sort calls must stand in the order
// of Street's enumerators, counted from 0. A new kind needs its table at the same place and a
// larger array. The tables are built once, on the first call, and later calls return references to
// them.
const Sorted& Of(Street kind) {
  static const std::array<Sorted, 6> tables = {
      Sort({kSuffixes, kSuffixesInFull}),
      Sort({kDirectionals}),
      Sort({kUnits}),
      Sort({kUnitsAlone}),
      Sort({kBoxesAndRoutes}),
      Sort({kUrbanizations}),
  };
  return tables[static_cast<std::size_t>(kind)];
}

// The club words: only the long forms are entries.
const std::vector<Entry>& ClubEntries() {
  // Leaving out the short forms means that ARC or INC in a name is not found and so does not count
  // as something to shorten. Duplicates are not removed here, so each long form should stand only
  // once in kClubWords.
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> v(std::begin(kClubWords), std::end(kClubWords));
    // kClubWords is grouped by sense, not by alphabet, and Find needs the entries in order of
    // their words.
    std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.words < b.words; });
    return v;
  }();
  return entries;
}

// The most words worth joining into one key: 5, from RADIO AMATEUR CIVIL EMERGENCY SERVICE.
std::size_t LongestClubEntry() {
  static const std::size_t longest = [] {
    std::size_t n = 1;
    for (const Entry& e : kClubWords) n = std::max(n, WordCount(e.words));
    return n;
  }();
  return longest;
}

// The entries must be sorted by words. lower_bound gives the first entry not less than the key,
// which may be a different one or the end, so both are checked before it is used. The comparison
// is exact: Street in small letters does not find STREET.
Found Find(const std::vector<Entry>& entries, std::string_view words) {
  auto it = std::lower_bound(entries.begin(), entries.end(), words,
                             [](const Entry& e, std::string_view w) { return e.words < w; });
  if (it == entries.end() || it->words != words) return {};
  return {it->short_form, it->capitals};
}

// Only these marks are taken off the end of a word; an apostrophe, a hyphen or a bracket stays
// part of it.
bool IsTrailingMark(char c) { return c == '.' || c == ',' || c == ';' || c == ':'; }

// A word of the text: where it starts and ends, less its trailing marks.
struct Word {
  // Offsets into the text, with end just past the last character: in "CLUB, INC." the words are 0
  // to 4 and 6 to 9.
  std::size_t begin, end;
};

// Only spaces part words, and a run of them counts as one gap. Empty text, or text of spaces
// alone, gives no words.
std::vector<Word> Words(const std::string& text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    // The marks are taken off from the end but never the first character, so a word of marks alone
    // is still not empty.
    std::size_t end = j;
    while (end > i + 1 && IsTrailingMark(text[end - 1])) --end;
    words.push_back({i, end});
    // Goes on from the space, not from end, or the marks taken off would be read as a word of
    // their own.
    i = j;
  }
  return words;
}

}  // namespace

// Only the table of the given kind is searched, since the same word can differ between them: KEY
// is KY as a street suffix but stays KEY as a unit.
Found StreetForm(Street kind, std::string_view words) { return Find(Of(kind).entries, words); }

// Tells a caller how many words to try joining at most: 3 for the boxes and routes, 1 for the
// directionals.
std::size_t LongestStreetForm(Street kind) { return Of(kind).longest; }

// A form that is no shorter than its words counts as not found. ShortenClubName relies on this:
// each replacement it makes leaves the text shorter.
Found ClubForm(std::string_view words) {
  const Found found = Find(ClubEntries(), words);
  return found.short_form.size() < words.size() ? found : Found{};
}

// Text without any small letter gets the short form as it is listed. Otherwise Association becomes
// Assn and association becomes assn, while Amateur Radio Club becomes ARC because its entry is
// marked as capitals.
std::string InCaseOf(const Found& found, std::string_view replaced) {
  std::string out(found.short_form);
  const bool small = std::any_of(replaced.begin(), replaced.end(), ascii::IsLower);
  if (!small || found.capitals) return out;
  // replaced[0] exists here: a small letter was found in it, so it is not empty.
  const bool capital = ascii::IsUpper(replaced[0]);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i == 0 && capital ? out[i] : ascii::Lower(out[i]);
  return out;
}

// Works from the last word back and stops as soon as the text fits, so the front of the name is
// kept longest. With a width of 16, "National Radio Society" (22) becomes "National Radio Soc"
// (18) and then "Natl Radio Soc" (14). The result says whether anything was changed, not whether
// the text now fits.
bool ShortenClubName(std::string& text, std::size_t width) {
  bool shortened = false;
  // The words are split once, although the text changes below. That works because replacements go
  // from the end to the front: the offsets of the words before a replacement stay right, and the
  // later ones are not used again.
  std::vector<Word> words = Words(text);
  std::size_t last = words.size();  // words[0, last) may still be shortened
  while (text.size() > width && last > 0) {
    // The longest entry that ends with word last - 1.
    std::size_t taken = 0;
    Found found;
    // Longer runs come first, so that AMATEUR RADIO ASSOCIATION becomes ARA before ASSOCIATION
    // alone is tried. The run is capped at last, as last - n would otherwise wrap below zero.
    for (std::size_t n = std::min(LongestClubEntry(), last); n > 0 && taken == 0; --n) {
      std::string key;
      for (std::size_t k = last - n; k < last; ++k) {
        if (!key.empty()) key += ' ';
        // Raising the case and joining the bare words with one space lets "Amateur  Radio Club,"
        // match its entry whatever its case, spacing and trailing marks.
        for (std::size_t i = words[k].begin; i < words[k].end; ++i) key += ascii::Upper(text[i]);
      }
      found = ClubForm(key);
      if (!found.short_form.empty()) taken = n;
    }
    // No entry ends with this word, so it stays as it is and the search moves one word towards the
    // front.
    if (taken == 0) {
      --last;
      continue;
    }
    const Word first = words[last - taken], end = words[last - 1];
    // The replaced part ends before the last word's trailing marks, so "Association, Inc" keeps
    // its comma and becomes "Assn, Inc". InCaseOf returns a string of its own, so changing the
    // text afterwards does not disturb it.
    const std::string styled = InCaseOf(found, std::string_view(text).substr(first.begin, end.end - first.begin));
    text.replace(first.begin, end.end - first.begin, styled);
    shortened = true;
    // Steps over all the words just replaced, so the new short form is not looked at again.
    last -= taken;
  }
  return shortened;
}

}  // namespace abbrev
