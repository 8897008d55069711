// The QSO labels: each line of a label for its contacts, the labels of a
// mailing in the order of its address labels, and the outgoing bureau's
// pile in the order of the prefix list, the installed one and a small one
// of the same form.
#include "tools/calllist/qsolabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/labelblocks.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/prefixlist.h"

namespace calllist {
namespace {

// The heading line is exactly 31 characters, the widest a label line may be. It also fixes where
// the columns start: date at 0, time at 8, band at 13, mode at 19 and report at 28. The contact
// lines expected below are spaced to match, so moving a column means changing them all.
constexpr const char* kColumns = "DATE    UTC  BAND  MODE     RST";

// Sets just the five fields that most cases vary. Submode, frequency and the card-received mark
// keep their defaults, and a case that needs one of them adds it through With.
QsoFields Qso(const char* date, const char* time, const char* band, const char* mode, const char* rst) {
  QsoFields q;
  q.date = date, q.time = time, q.band = band, q.mode = mode, q.rst_sent = rst;
  return q;
}

// Takes the contact by value, so changing a shared one such as k4 for a single case leaves it as
// it was for the others. The change is a plain function pointer, so the lambda passed in must
// capture nothing.
QsoFields With(QsoFields q, void (*change)(QsoFields&)) {
  change(q);
  return q;
}

// A label as its six lines give it.
std::string Label(const std::string& heading, const std::vector<std::string>& contacts, const char* closing) {
  // Every line ends in CR LF, the last one too, so the labels of one call can be joined by simple
  // concatenation.
  std::string label = heading + "\r\n" + kColumns + "\r\n";
  // A label has three contact slots whatever it holds. Slots without a contact become empty lines,
  // which keeps the label at six lines: heading, columns, three slots, closing.
  for (std::size_t i = 0; i < 3; ++i) label += (i < contacts.size() ? contacts[i] : "") + "\r\n";
  return label + closing + "\r\n";
}

// Closes a label for contacts whose card has not come in yet. kTnx closes one for contacts whose
// card was received, so the two kinds cannot share a label.
constexpr const char* kPse = "PSE QSL TNX 73";
constexpr const char* kTnx = "TNX QSL 73";

// The contacts are given in the order the log would have them, not the order expected on the
// label. The expected text holds all labels of the call, one after the other.
struct LabelCase {
  const char* what;
  std::string call, manager;
  std::vector<QsoFields> contacts;
  std::string labels;
};

// gtest accepts only letters, digits and underscores in a parameter's name and wants each name
// unique, so the free wording of a case goes through CaseName together with its index.
std::string LabelCaseName(const testing::TestParamInfo<LabelCase>& info) {
  return testsupport::CaseName(info.index, info.param.what);
}

class QsoLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(QsoLabel, HasItsLinesInTheirColumns) {
  const LabelCase& c = GetParam();
  std::size_t labels = 0;
  EXPECT_EQ(CallLabels(c.call, c.manager, c.contacts, labels), c.labels) << c.what;
  // The count handed back must agree with the text: six line ends to a label, so the seven
  // contacts of W1AW on three labels make 18.
  EXPECT_EQ(labels * 6, static_cast<std::size_t>(std::count(c.labels.begin(), c.labels.end(), '\n')));
  // Walks the expected text, which the first check has already compared with the real one, so a
  // case written too wide is caught here as well. It steps over CR LF and therefore relies on
  // Label ending each line with it.
  for (std::size_t at = 0; at < c.labels.size();) {
    const std::size_t end = c.labels.find("\r\n", at);
    EXPECT_LE(end - at, 31u) << c.labels.substr(at, end - at);
    at = end + 2;
  }
}

// The contacts differ in form on purpose. k1 has its band in lower case and must come out as 20M;
// k2 has a time with seconds, 150000, of which only 1500 is shown. k1 to k4 are also in time
// order, so cases that list them shuffled show the sorting.
const QsoFields k1 = Qso("20240602", "1423", "20m", "SSB", "59");
const QsoFields k2 = Qso("20240602", "150000", "40M", "CW", "599");
const QsoFields k3 = Qso("20240603", "0001", "15M", "FT8", "-12");
const QsoFields k4 = Qso("20240701", "2359", "10M", "FM", "5/9");
// The contact lines for k1 to k4, padded to the columns of kColumns. A line ends with its last
// filled field, without trailing blanks.
const std::string l1 = "02JUN24 1423 20M   SSB      59";
const std::string l2 = "02JUN24 1500 40M   CW       599";
const std::string l3 = "03JUN24 0001 15M   FT8      -12";
const std::string l4 = "01JUL24 2359 10M   FM       5/9";

// Some widths worked out: "VP2E/WA2YET/QRP via VE3ABCDEFGHIJ 1/2" would be 37 characters, so the
// manager goes and 19 remain. The 33-character KH6 call is cut to 27, leaving room for " 1/2" at
// exactly 31. A mode gets 8 characters, so "OLIVIA 16/500" ends as "OLIVIA 1", and a report gets
// 3. A contact with an impossible date, such as 30 February, sorts ahead of the dated ones. The
// two UTF-8 bytes of an accented letter give two question marks.
INSTANTIATE_TEST_SUITE_P(
    Contacts, QsoLabel,
    testing::Values(
        LabelCase{"one contact", "K0AAA", "", {k1}, Label("K0AAA", {l1}, kPse)},
        LabelCase{"three contacts in time order", "K0AAA", "", {k3, k2, k1}, Label("K0AAA", {l1, l2, l3}, kPse)},
        LabelCase{"four contacts",
                  "K0AAA",
                  "",
                  {k4, k1, k2, k3},
                  Label("K0AAA 1/2", {l1, l2, l3}, kPse) + Label("K0AAA 2/2", {l4}, kPse)},
        LabelCase{"seven contacts",
                  "W1AW",
                  "",
                  {k1, k2, k3, k4, Qso("20240801", "0000", "6M", "SSB", "57"), Qso("20240802", "0100", "2M", "FM", ""),
                   Qso("20240803", "0200", "70CM", "FM", "")},
                  Label("W1AW 1/3", {l1, l2, l3}, kPse) +
                      Label("W1AW 2/3", {l4, "01AUG24 0000 6M    SSB      57", "02AUG24 0100 2M    FM"}, kPse) +
                      Label("W1AW 3/3", {"03AUG24 0200 70CM  FM"}, kPse)},
        LabelCase{"a manager", "3B8XX", "W3HNK", {k1}, Label("3B8XX via W3HNK", {l1}, kPse)},
        LabelCase{"a manager on several labels",
                  "3B8XX",
                  "W3HNK",
                  {k1, k2, k3, k4},
                  Label("3B8XX via W3HNK 1/2", {l1, l2, l3}, kPse) + Label("3B8XX via W3HNK 2/2", {l4}, kPse)},
        LabelCase{"a manager that is the call itself", "DL1ABC", "DL1ABC", {k1}, Label("DL1ABC", {l1}, kPse)},
        LabelCase{"a heading past 31 loses the manager first",
                  "VP2E/WA2YET/QRP",
                  "VE3ABCDEFGHIJ",
                  {k1, k2, k3, k4},
                  Label("VP2E/WA2YET/QRP 1/2", {l1, l2, l3}, kPse) + Label("VP2E/WA2YET/QRP 2/2", {l4}, kPse)},
        LabelCase{"a call past 31 is cut before its count",
                  "KH6/ABCDEFGHIJKLMNOPQRSTUVWXYZ012",
                  "",
                  {k1, k2, k3, k4},
                  Label("KH6/ABCDEFGHIJKLMNOPQRSTUVW 1/2", {l1, l2, l3}, kPse) +
                      Label("KH6/ABCDEFGHIJKLMNOPQRSTUVW 2/2", {l4}, kPse)},
        LabelCase{
            "a submode",
            "K0AAA",
            "",
            {With(Qso("20240602", "1423", "20M", "MFSK", "-12"), [](QsoFields& q) { q.submode = "FT4"; }),
             Qso("20240602", "1424", "20M", "mfsk", "-10"), Qso("20240602", "1425", "20M", "OLIVIA 16/500", "")},
            Label("K0AAA",
                  {"02JUN24 1423 20M   FT4      -12", "02JUN24 1424 20M   MFSK     -10", "02JUN24 1425 20M   OLIVIA 1"},
                  kPse)},
        LabelCase{"a card received thanks on its own label",
                  "K0AAA",
                  "",
                  {k1, k2, k3, With(k4, [](QsoFields& q) { q.card_received = true; })},
                  Label("K0AAA 1/2", {l1, l2, l3}, kPse) + Label("K0AAA 2/2", {l4}, kTnx)},
        LabelCase{"fields missing or not what they say are blank, the band from FREQ",
                  "K0AAA",
                  "",
                  {With(Qso("2024-06-02", "9", "", "", "5999"), [](QsoFields& q) { q.freq = "14.074"; }),
                   With(Qso("20241302", "2460", "", "SSB", ""), [](QsoFields& q) { q.freq = "14.5"; }),
                   With(Qso("", "", "", "CW", ""), [](QsoFields& q) { q.freq = "3.5x"; })},
                  Label("K0AAA", {"             20M            599", "                   SSB", "                   CW"},
                        kPse)},
        LabelCase{"a day the calendar does not have is blank; a leap day is a day",
                  "K0AAA",
                  "",
                  {Qso("20240229", "1100", "80M", "CW", "599"), Qso("20240230", "1000", "80M", "CW", "5NN")},
                  Label("K0AAA", {"        1000 80M   CW       5NN", "29FEB24 1100 80M   CW       599"}, kPse)},
        LabelCase{"bytes a label line cannot hold are shown as '?'",
                  "K0AAA",
                  "",
                  {Qso("20240602", "1423", "2\r\x1A", "S\xC3\xA9", "59")},
                  Label("K0AAA", {"02JUN24 1423 2??   S??      59"}, kPse)}),
    LabelCaseName);

// A log in the shapes loggers write: a contact per entry, fields given as
// NAME=value.
std::string Log(const std::vector<std::vector<std::pair<std::string, std::string>>>& contacts) {
  // The header up to EOH comes before the first contact, as ADIF has it for a file that does not
  // start with a tag.
  std::string log = "made for the test <EOH>\n";
  for (const auto& fields : contacts) {
    // The length is counted in bytes from the value itself, so a case cannot give a length that
    // disagrees with its value.
    for (const auto& [name, value] : fields) log += "<" + name + ":" + std::to_string(value.size()) + ">" + value;
    // QSL_SENT R is ADIF's mark for a card that is requested. Every contact gets it, so the cases
    // differ by call, date and route alone.
    log += "<QSL_SENT:1>R<EOR>\n";
  }
  return log;
}

std::vector<std::pair<std::string, std::string>> Worked(const std::string& call, const std::string& date,
                                                        const std::string& via = "") {
  // Time, band and mode are the same throughout, so contacts of one call are told apart by their
  // date.
  std::vector<std::pair<std::string, std::string>> fields{
      {"CALL", call}, {"QSO_DATE", date}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "SSB"}};
  // Without a route the field is left out altogether rather than written empty.
  if (!via.empty()) fields.push_back({"QSL_VIA", via});
  return fields;
}

// Runs the steps in the order they depend on: the list is made from the log, then the labels from
// the list and the same log bytes, so both calls must get the same log. The labelled calls stand
// for the address labels, in that order, and a null prefix list leaves the bureau's pile empty.
CardLabels Cards(const std::string& log, const std::vector<std::string>& labelled, const PrefixList* prefixes) {
  Choice choice;
  choice.cards = true;
  ListResult list;
  MakeList(log.data(), log.size(), choice, list);
  std::vector<LabelBlock> blocks;
  for (const std::string& call : labelled) blocks.push_back({call, true, true});
  CardLabels cards;
  MakeCardLabels(log.data(), list, {&blocks}, prefixes, cards);
  return cards;
}

// K0AAA has four contacts and so two labels, which stay together ahead of K0AAA/VY2, a call of its
// own under the same address label. 3B8XX goes with its manager W1AW. That gives five labels for
// four calls.
TEST(QsoLabels, ComeInTheOrderOfTheAddressLabelsACallsFurtherLabelsRightAfterItsFirst) {
  const std::string log = Log({Worked("K0AAA", "20240601"), Worked("3B8XX", "20240601", "VIA W1AW"),
                               Worked("K0AAA/VY2", "20240602"), Worked("W1AW", "20240603"), Worked("K0AAA", "20240603"),
                               Worked("N0ZZZ", "20240603"), Worked("K0AAA", "20240604"), Worked("K0AAA", "20240605")});
  // N0ZZZ was not found on the disc: it has no address label.
  const CardLabels cards = Cards(log, {"W1AW", "K0AAA"}, nullptr);
  EXPECT_EQ(testsupport::LabelHeadings(cards.direct),
            (std::vector<std::string>{"3B8XX via W1AW", "W1AW", "K0AAA 1/2", "K0AAA 2/2", "K0AAA/VY2"}));
  EXPECT_EQ(cards.direct_labels, 5u);
  EXPECT_EQ(cards.direct_calls, 4u);
  EXPECT_EQ(cards.bureau, "");
}

// A refused list fails the test with its reason but does not stop it, so the checks that follow
// then run on whatever was read.
PrefixList Read(const std::string& bytes) {
  PrefixList list;
  std::string why;
  EXPECT_TRUE(ReadPrefixList(bytes.data(), bytes.size(), list, why)) << why;
  return list;
}

// The pile's headings for contacts of the calls given, none with an
// address label.
std::vector<std::string> Pile(const std::vector<std::vector<std::pair<std::string, std::string>>>& contacts,
                              const PrefixList& prefixes, CardLabels& cards) {
  // No call is given an address label, so nothing is taken out of the pile for direct mailing. The
  // whole result goes back through cards so that a test can also check its counts.
  cards = Cards(Log(contacts), {}, &prefixes);
  return testsupport::LabelHeadings(cards.bureau);
}

TEST(BureauPile, IsSortedByTheEntitysMainPrefixThenCallAreaThenRoute) {
  // Reads the list installed on the machine, so this test needs that file in place and depends on
  // its contents.
  const PrefixList installed = Read(testsupport::ReadFile("/usr/share/hamradio-files/cty.csv"));
  CardLabels cards;
  const std::vector<std::string> pile = Pile({Worked("VK4XYZ", "20240601"),
                                              Worked("VE3ABC", "20240601"),
                                              Worked("JA1ABC", "20240601"),
                                              Worked("IT9ABC", "20240601"),
                                              Worked("I2ABC", "20240601"),
                                              Worked("IZ1ABC", "20240601"),
                                              Worked("VY2ZZ", "20240601"),
                                              Worked("M0ABC", "20240601"),
                                              Worked("G4ABC", "20240601"),
                                              Worked("F5XYZ", "20240601"),
                                              Worked("VA3XYZ", "20240601"),
                                              Worked("VO1AA", "20240601"),
                                              Worked("VE1AA", "20240601"),
                                              Worked("3B8XX", "20240601", "VIA DL9ZZZ"),
                                              Worked("DL1ABC", "20240601"),
                                              Worked("EA8/DL1AA/P", "20240601"),
                                              Worked("W1XYZ", "20240601", "DL2ABC"),
                                              Worked("AM70A", "20240601"),
                                              Worked("K1ABC", "20240601"),
                                              Worked("KH6ABC", "20240601"),
                                              Worked("VK2ABC", "20240601"),
                                              Worked("9A1A", "20240601"),
                                              Worked("4X6TT", "20240601"),
                                              Worked("VK3AA", "20240601"),
                                              Worked("VE7AB", "20240601"),
                                              Worked("VY0AB", "20240601"),
                                              Worked("AL7AB", "20240601")},
                                             installed, cards);
  // A card with a manager is filed by the manager's call, so 3B8XX via DL9ZZZ lies with the German
  // ones. In Canada VA3XYZ shares an area with VE3ABC and comes before VE7AB, though VA sorts
  // before VE1 as text.
  EXPECT_EQ(pile, (std::vector<std::string>{"4X6TT",
                                            "9A1A",
                                            "DL1ABC",
                                            "W1XYZ via DL2ABC",
                                            "3B8XX via DL9ZZZ",
                                            "EA8/DL1AA/P",
                                            "AM70A",
                                            "F5XYZ",
                                            "G4ABC",
                                            "M0ABC",
                                            "I2ABC",
                                            "IT9ABC",
                                            "IZ1ABC",
                                            "JA1ABC",
                                            "VE1AA",
                                            "VA3XYZ",
                                            "VE3ABC",
                                            "VE7AB",
                                            "VO1AA",
                                            "VY0AB",
                                            "VY2ZZ",
                                            "VK2ABC",
                                            "VK3AA",
                                            "VK4XYZ"}));
  // Each call here has one contact and so one label, which is why the headings can be compared
  // with the number of calls.
  EXPECT_EQ(cards.bureau_calls, pile.size());
  EXPECT_TRUE(cards.unfiled.empty());
  // K1ABC, KH6ABC, AL7AB and W1XYZ's card through its manager are not
  // for the bureau; W1XYZ's goes through it.
  EXPECT_EQ(cards.us_unlabelled, 3u);
}

TEST(BureauPile, TakesAnExactCallFirstAndSortsAnEntityOfAnotherListUnderItsDxccEntity) {
  const PrefixList fixture = Read(testsupport::ReadFile(std::string(CALLLIST_DATA) + "/cty-fixture.csv"));
  CardLabels cards;
  const std::vector<std::string> pile =
      Pile({Worked("VK2EXACT", "20240601"), Worked("VK2ABC", "20240601"), Worked("4U1A", "20240601"),
            Worked("OE1XYZ", "20240601"), Worked("VE3EXACT", "20240601"), Worked("VO1AB", "20240601"),
            Worked("Q1ABC", "20240601"), Worked("DL1ABC", "20240601"), Worked("4U1ABC", "20240601")},
           fixture, cards);
  // 4U1A is filed beside OE1XYZ, under Austria. The longer 4U1ABC does not match that entry, and
  // like Q1ABC it finds no entity. Both still get a label, at the end of the pile.
  EXPECT_EQ(pile, (std::vector<std::string>{"DL1ABC", "4U1A", "OE1XYZ", "VE3EXACT", "VO1AB", "VK2ABC", "VK2EXACT",
                                            "4U1ABC", "Q1ABC"}));
  // Calls without an entity are also named here, besides having their labels in the pile.
  EXPECT_EQ(cards.unfiled, (std::vector<std::string>{"4U1ABC", "Q1ABC"}));
}

// The bytes are a C string measured with strlen, so a case cannot contain a zero byte.
struct ListCase {
  const char* what;
  const char* bytes;
  const char* why;
};

std::string ListCaseName(const testing::TestParamInfo<ListCase>& info) {
  return testsupport::CaseName(info.index, info.param.what);
}

class BadPrefixList : public testing::TestWithParam<ListCase> {};

// The message is compared whole, so a change of its wording has to be made in the cases too.
TEST_P(BadPrefixList, IsRefusedWithTheLineAndWhy) {
  PrefixList list;
  std::string why;
  EXPECT_FALSE(ReadPrefixList(GetParam().bytes, std::strlen(GetParam().bytes), list, why));
  EXPECT_EQ(why, GetParam().why);
}

// Blank lines are passed over, which leaves the first case with no entity rather than a bad line.
// The German line has 9 fields, one short. In the third case the '*' does not count as part of the
// main prefix, so nothing is left of it, and the good line before it shows that lines are counted
// from 1. The number 2O6 has a letter O in it.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadPrefixList,
    testing::Values(ListCase{"empty", "\n\r\n", "holds no entity"},
                    ListCase{"too few fields", "DL,Germany,230,EU,14,28,51.00,-10.00,DL;\n",
                             "line 1: not 10 fields separated by commas"},
                    ListCase{"no main prefix",
                             "OE,Austria,206,EU,15,28,47.33,-13.33,-1.0,OE;\r\n*,X,1,EU,1,1,0,0,0,X;\r\n",
                             "line 2: no main prefix"},
                    ListCase{"a DXCC number that is none", "OE,Austria,2O6,EU,15,28,47.33,-13.33,-1.0,OE;",
                             "line 1: the DXCC number '2O6' is not a number"},
                    ListCase{"prefixes not ended", "OE,Austria,206,EU,15,28,47.33,-13.33,-1.0,OE OF\n",
                             "line 1: the prefixes do not end with ';'"}),
    ListCaseName);

// The comma in the name makes 11 pieces of the 10 fields, and the extra one must go to the name
// for 35 to be read as the DXCC number. With the bracketed overrides dropped, the prefix VK9X and
// the exact call VK9ABC remain. VK9XY matches by prefix and VK9ABC as a whole call, while VK9ABD
// is neither.
TEST(PrefixList, ReadsANameWithACommaAndDropsEveryOverride) {
  const std::string bytes =
      "VK9X,Christmas Island, the,35,OC,29,54,-10.50,-105.63,-7.0,VK9X(29)[54]<1/2>{OC}~-7~ =VK9ABC(1);\n";
  const PrefixList list = Read(bytes);
  // Stops the test here if the count is wrong, since the next lines index the first entity.
  ASSERT_EQ(list.entities.size(), 1u);
  EXPECT_EQ(list.entities[0].main_prefix, "VK9X");
  EXPECT_EQ(list.entities[0].dxcc, 35);
  std::size_t entity = 9;
  EXPECT_TRUE(EntityOf(list, "VK9XY", entity));
  EXPECT_TRUE(EntityOf(list, "VK9ABC", entity));
  EXPECT_FALSE(EntityOf(list, "VK9ABD", entity));
}

}  // namespace
}  // namespace calllist
