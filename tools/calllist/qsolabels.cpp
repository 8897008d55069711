#include "tools/calllist/qsolabels.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "dos/ascii.h"
#include "tools/calllist/adif.h"
#include "tools/calllist/labels.h"
#include "tools/calllist/listcall.h"

namespace calllist {
namespace {

constexpr std::size_t kWidth = 31;            // the label's line
constexpr std::size_t kPerLabel = 3;          // contact lines on a label
constexpr int kCanada = 1, kAustralia = 150;  // DXCC numbers
constexpr const char* kColumns = "DATE    UTC  BAND  MODE     RST";

using ascii::IsDigit;
using ascii::Upper;

std::string Trimmed(const char* text, std::size_t length) { return std::string(ascii::TrimBlanks({text, length})); }

std::string Upcased(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

// Text for a label line: a byte outside printable ASCII (a line end, the
// end-of-file byte, a printer's control) shown as '?'.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

// `text` cut or padded with blanks to `width`.
std::string Column(const std::string& text, std::size_t width) {
  std::string out = Printable(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

int Two(const std::string& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// The days of `month` (1 to 12) in `year`.
int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// YYYYMMDD as DDMMMYY, which no reader takes for another day; empty for
// anything else, a day the calendar does not have (20240230) too.
std::string LabelDate(const std::string& date) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (date.size() != 8 || !AllDigits(date, 0, 8)) return {};
  const int year = Two(date, 0) * 100 + Two(date, 2), month = Two(date, 4), day = Two(date, 6);
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return {};
  return date.substr(6, 2) + kMonths[month - 1] + date.substr(2, 2);
}

// HHMM or HHMMSS as HHMM; empty for anything else.
std::string LabelTime(const std::string& time) {
  if ((time.size() != 4 && time.size() != 6) || !AllDigits(time, 0, time.size())) return {};
  if (Two(time, 0) > 23 || Two(time, 2) > 59) return {};
  return time.substr(0, 4);
}

struct Band {
  const char* name;
  double lower, upper;  // MHz, both edges in the band
};

// The bands of ADIF's Band enumeration.
constexpr Band kBands[] = {
    {"2190M", 0.1357, 0.1378},   {"630M", 0.472, 0.479},      {"560M", 0.501, 0.504},
    {"160M", 1.8, 2.0},          {"80M", 3.5, 4.0},           {"60M", 5.06, 5.45},
    {"40M", 7.0, 7.3},           {"30M", 10.1, 10.15},        {"20M", 14.0, 14.35},
    {"17M", 18.068, 18.168},     {"15M", 21.0, 21.45},        {"12M", 24.89, 24.99},
    {"10M", 28.0, 29.7},         {"8M", 40.0, 45.0},          {"6M", 50.0, 54.0},
    {"5M", 54.000001, 69.9},     {"4M", 70.0, 71.0},          {"2M", 144.0, 148.0},
    {"1.25M", 222.0, 225.0},     {"70CM", 420.0, 450.0},      {"33CM", 902.0, 928.0},
    {"23CM", 1240.0, 1300.0},    {"13CM", 2300.0, 2450.0},    {"9CM", 3300.0, 3500.0},
    {"6CM", 5650.0, 5925.0},     {"3CM", 10000.0, 10500.0},   {"1.25CM", 24000.0, 24250.0},
    {"6MM", 47000.0, 47200.0},   {"4MM", 75500.0, 81000.0},   {"2.5MM", 119980.0, 123000.0},
    {"2MM", 134000.0, 149000.0}, {"1MM", 241000.0, 250000.0}, {"SUBMM", 300000.0, 7500000.0},
};

// The band of a FREQ in MHz; empty for a text that is no frequency in one.
std::string BandOf(const std::string& freq) {
  double mhz = 0;
  const char* end = freq.data() + freq.size();
  const auto [ptr, ec] = std::from_chars(freq.data(), end, mhz, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return {};
  for (const Band& b : kBands) {
    if (mhz >= b.lower && mhz <= b.upper) return b.name;
  }
  return {};
}

// The fields of the record at [begin, end) of the log: the first of each name.
QsoFields ReadFields(const char* log, const CardContact& c, std::string& qsl_via) {
  struct Slot {
    const char* name;
    std::string* value;
    bool seen;
  };
  QsoFields q;
  std::string received;
  Slot slots[] = {{"CALL", &q.call, false},       {"QSO_DATE", &q.date, false},     {"TIME_ON", &q.time, false},
                  {"BAND", &q.band, false},       {"FREQ", &q.freq, false},         {"MODE", &q.mode, false},
                  {"SUBMODE", &q.submode, false}, {"RST_SENT", &q.rst_sent, false}, {"QSL_RCVD", &received, false},
                  {"QSL_VIA", &qsl_via, false}};
  adif::Reader reader;
  adif::Start(reader, log + c.begin, c.end - c.begin);
  for (adif::Item item = adif::Next(reader); item.kind == adif::FieldItem || item.kind == adif::BrokenTag;
       item = adif::Next(reader)) {
    if (item.kind != adif::FieldItem) continue;
    for (Slot& s : slots) {
      if (s.seen || !adif::NameIs(item, s.name)) continue;
      s.seen = true;
      *s.value = Trimmed(log + c.begin + item.data_offset, item.data_length);
    }
  }
  q.call = Upcased(q.call);
  q.card_received = received.size() == 1 && Upper(received[0]) == 'Y';
  return q;
}

// The order of contacts in time: the day, then the time; a contact without
// a valid day first.
std::string TimeKey(const QsoFields& q) {
  if (LabelDate(q.date).empty()) return {};
  return q.date + LabelTime(q.time);
}

std::string Heading(const std::string& call, const std::string& manager, std::size_t k, std::size_t n) {
  const std::string count = n > 1 ? " " + std::to_string(k) + "/" + std::to_string(n) : std::string();
  const std::string via = manager.empty() || manager == call ? std::string() : " via " + manager;
  if (call.size() + via.size() + count.size() <= kWidth) return Printable(call + via + count);
  if (call.size() + count.size() <= kWidth) return Printable(call + count);
  return Printable(call.substr(0, kWidth - count.size()) + count);
}

// The contacts of one call that go to one route, in the log's order.
struct Card {
  std::string call, manager;
  std::vector<QsoFields> contacts;
  std::vector<std::size_t> indexes;  // of each contact in list.cards
  // The bureau's order.
  std::string filed, area, route;
  bool unfiled = false;

  void Add(QsoFields q, std::size_t index) {
    contacts.push_back(std::move(q));
    indexes.push_back(index);
  }

  // The contacts in time order, as the labels show them.
  void TimeOrder() {
    std::vector<std::size_t> order(contacts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return TimeKey(contacts[a]) < TimeKey(contacts[b]); });
    std::vector<QsoFields> sorted;
    std::vector<std::size_t> sorted_indexes;
    for (std::size_t i : order) {
      sorted.push_back(std::move(contacts[i]));
      sorted_indexes.push_back(indexes[i]);
    }
    contacts = std::move(sorted);
    indexes = std::move(sorted_indexes);
  }
};

// Cards kept by call and route, in the order they first come.
struct Cards {
  std::vector<Card> cards;
  std::unordered_map<std::string, std::size_t> index;

  Card& For(const std::string& call, const std::string& manager) {
    const auto [at, added] = index.try_emplace(call + '\n' + manager, cards.size());
    if (added) cards.push_back({call, manager, {}, {}, {}, {}, {}, false});
    return cards[at->second];
  }
};

// The part of a home call the bureau sorts a country's calls by: for
// Canada the prefix and digit (VA filed with VE), for Australia the digit.
std::string Area(int dxcc, const std::string& home) {
  if (dxcc != kCanada && dxcc != kAustralia) return {};
  std::size_t digit = 0;
  while (digit < home.size() && !IsDigit(home[digit])) ++digit;
  if (digit == home.size()) return {};
  if (dxcc == kAustralia) return home.substr(digit, 1);
  std::string prefix = home.substr(0, digit);
  if (prefix == "VA") prefix = "VE";
  return prefix + home[digit];
}

// Where the bureau files the card: under the entity of its route's home call.
void FileCard(const PrefixList& prefixes, Card& card) {
  const std::string home = HomeCall(card.route.data(), card.route.size());
  std::size_t entity = 0;
  if (!EntityOf(prefixes, home, entity)) {
    card.unfiled = true;
    return;
  }
  const Entity& filed = prefixes.entities[prefixes.entities[entity].filed_under];
  card.filed = filed.main_prefix;
  card.area = Area(filed.dxcc, home);
}

bool BureauOrder(const Card& a, const Card& b) {
  if (a.unfiled != b.unfiled) return b.unfiled;
  if (a.filed != b.filed) return a.filed < b.filed;
  if (a.area != b.area) return a.area < b.area;
  if (a.route != b.route) return a.route < b.route;
  return a.call < b.call;
}

std::string Labels(const Card& card, std::size_t& labels, std::size_t& calls) {
  ++calls;
  return CallLabels(card.call, card.manager, card.contacts, labels);
}

}  // namespace

std::string ContactLine(const QsoFields& q) {
  const std::string band = q.band.empty() ? BandOf(q.freq) : Upcased(q.band);
  const std::string mode = Upcased(q.submode.empty() ? q.mode : q.submode);
  std::string line = Column(LabelDate(q.date), 7) + " " + Column(LabelTime(q.time), 4) + " " + Column(band, 5) + " " +
                     Column(mode, 8) + " " + Column(q.rst_sent, 3);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string CallLabels(const std::string& call, const std::string& manager, std::vector<QsoFields> contacts,
                       std::size_t& labels) {
  std::stable_sort(contacts.begin(), contacts.end(),
                   [](const QsoFields& a, const QsoFields& b) { return TimeKey(a) < TimeKey(b); });
  const std::size_t n = (contacts.size() + kPerLabel - 1) / kPerLabel;
  std::string out;
  for (std::size_t k = 0; k < n; ++k) {
    out += Heading(call, manager, k + 1, n) + "\r\n" + kColumns + "\r\n";
    bool received = false;
    for (std::size_t i = k * kPerLabel; i < (k + 1) * kPerLabel; ++i) {
      if (i < contacts.size()) {
        out += ContactLine(contacts[i]);
        received = received || contacts[i].card_received;
      }
      out += "\r\n";
    }
    out += received ? "TNX QSL 73\r\n" : "PSE QSL TNX 73\r\n";
  }
  labels += n;
  return out;
}

namespace {

// The chosen contacts sorted onto cards: those of the stations with an
// address label by their line, and, when `pile`, the bureau's.
struct Gathered {
  std::vector<std::unordered_map<std::string, std::size_t>> heading_line;  // per part: heading -> line
  std::unordered_map<std::size_t, Cards> direct;                           // line -> its cards
  Cards bureau;
  std::unordered_set<std::string> us;  // calls without an address label whose card goes to a US call
};

void Gather(const char* log, const ListResult& list, const LabelParts& parts, bool pile, Gathered& g) {
  const auto given = [&](std::size_t part) { return part <= parts.size() && parts[part - 1] != nullptr; };
  // Each part's headings of address labels; the line of each labelled
  // station.
  std::vector<std::unordered_set<std::string>> headings(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!parts[k]) continue;
    for (const LabelBlock& b : *parts[k]) {
      if (!b.call.empty() && b.address) headings[k].insert(b.call);
    }
  }
  g.heading_line.assign(parts.size(), {});
  std::vector<bool> line_labelled(list.lines + 1, false);
  for (const Station& s : list.stations) {
    if (s.line == 0 || !given(s.part) || headings[s.part - 1].count(s.heading) == 0) continue;
    line_labelled[s.line] = true;
    g.heading_line[s.part - 1].emplace(s.heading, s.line);
  }
  for (std::size_t index = 0; index < list.cards.size(); ++index) {
    const CardContact& c = list.cards[index];
    if (!given(c.part)) continue;
    std::string qsl_via;
    QsoFields q = ReadFields(log, c, qsl_via);
    if (q.call.empty()) continue;
    if (c.line != 0 && line_labelled[c.line]) {
      Card& card = g.direct[c.line].For(q.call, c.manager);
      card.Add(std::move(q), index);
      continue;
    }
    if (!pile) continue;
    std::string route;
    const bool managed = RouteCall(qsl_via.data(), qsl_via.size(), route);
    if (!managed) route = q.call;
    if (IsUsCall(HomeCall(route.data(), route.size()))) {
      g.us.insert(q.call);
      continue;
    }
    Card& card = g.bureau.For(q.call, managed ? route : std::string());
    card.route = route;
    card.Add(std::move(q), index);
  }
}

}  // namespace

void MakeCardLabels(const char* log, const ListResult& list, const LabelParts& parts, const PrefixList* prefixes,
                    CardLabels& out) {
  out = CardLabels{};
  Gathered g;
  Gather(log, list, parts, prefixes != nullptr, g);
  out.us_unlabelled = g.us.size();
  // The address labels' order, part by part: a station's first label block.
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!parts[k]) continue;
    for (const LabelBlock& b : *parts[k]) {
      const auto line = g.heading_line[k].find(b.call);
      if (line == g.heading_line[k].end()) continue;
      for (const Card& card : g.direct[line->second].cards) {
        out.direct += Labels(card, out.direct_labels, out.direct_calls);
      }
      g.heading_line[k].erase(line);
    }
  }
  if (!prefixes) return;
  for (Card& card : g.bureau.cards) FileCard(*prefixes, card);
  std::stable_sort(g.bureau.cards.begin(), g.bureau.cards.end(), BureauOrder);
  for (const Card& card : g.bureau.cards) {
    out.bureau += Labels(card, out.bureau_labels, out.bureau_calls);
    if (card.unfiled && (out.unfiled.empty() || out.unfiled.back() != card.route)) out.unfiled.push_back(card.route);
  }
}

void BureauPile(const char* log, const ListResult& list, const LabelParts& parts, Pile& pile) {
  pile = Pile{};
  Gathered g;
  Gather(log, list, parts, true, g);
  pile.cards = g.bureau.cards.size();
  for (std::size_t n = 0; n < g.bureau.cards.size(); ++n) {
    Card& card = g.bureau.cards[n];
    card.TimeOrder();
    std::size_t labels = 0;
    const std::string text = CallLabels(card.call, card.manager, card.contacts, labels);
    // Each label is six lines; its heading the first.
    std::vector<std::string> headings;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = at;
      for (int line = 0; line < 6; ++line) end = text.find("\r\n", end) + 2;
      const std::string block = text.substr(at, end - at);
      headings.push_back(block.substr(0, block.find("\r\n")));
      pile.labels.emplace(headings.back(), block);
      at = end;
    }
    for (std::size_t i = 0; i < card.indexes.size(); ++i) {
      pile.contacts.push_back({card.indexes[i], n, headings[i / kPerLabel]});
    }
  }
}

}  // namespace calllist
