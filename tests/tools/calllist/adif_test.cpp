// The ADI reader item by item: tags in their forms, the header, text
// between fields, and every kind of damage with its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/calllist/adif.h"

namespace {

// Items as short texts: "CALL=W1AW@0", "eor@12", "eoh@30", "damaged 1@4".
std::vector<std::string> Items(const std::string& log) {
  std::vector<std::string> items;
  adif::Reader reader;
  adif::Start(reader, log.data(), log.size());
  for (;;) {
    const adif::Item it = adif::Next(reader);
    std::string at = "@";
    at += std::to_string(it.offset);
    switch (it.kind) {
      case adif::FieldItem:
        items.push_back(std::string(it.name, it.name_length) + "=" + log.substr(it.data_offset, it.data_length) + at);
        break;
      case adif::RecordEnd: items.push_back("eor" + at); break;
      case adif::HeaderEnd: items.push_back("eoh" + at); break;
      case adif::DamagedRecord: items.push_back("damaged " + std::to_string(it.damage) + at); break;
      case adif::LogEnd: return items;
    }
  }
}

struct Case {
  const char* what;
  std::string log;
  std::vector<std::string> items;
};

class AdiReader : public testing::TestWithParam<Case> {};

TEST_P(AdiReader, GivesTheItems) { EXPECT_EQ(Items(GetParam().log), GetParam().items) << GetParam().what; }

const std::string kDamagedThenGood = "<CALL:4 W1AW<EOR>\n<CALL:4>K1AB<EOR>";

INSTANTIATE_TEST_SUITE_P(
    Logs, AdiReader,
    testing::Values(
        Case{"a header with its own fields and text",
             "made by hand <ADIF_VER:5>3.1.4 <PROGRAMID:2>XY\r\n<EOH>\r\n<CALL:4>W1AW<EOR>\r\n",
             {"ADIF_VER=3.1.4@13", "PROGRAMID=XY@31", "eoh@48", "CALL=W1AW@55", "eor@67"}},
        Case{"without <EOH> the fields before the first <EOR> are a record",
             "<ADIF_VER:5>3.1.0<CALL:4>W1AW<EOR>",
             {"ADIF_VER=3.1.0@0", "CALL=W1AW@17", "eor@29"}},
        Case{"an <EOH> after the first <EOR> is text",
             "<CALL:4>W1AW<EOR><EOH><CALL:4>K1AB<EOR>",
             {"CALL=W1AW@0", "eor@12", "CALL=K1AB@22", "eor@34"}},
        Case{"names, EOR and EOH in any case; type indicators",
             "<eoh><call:4:s>W1AW<Qso_Date:8:D>20240101<eOr>",
             {"eoh@0", "call=W1AW@5", "Qso_Date=20240101@19", "eor@41"}},
        Case{"a length counts bytes",
             "<NAME:5>J\xc3\xb6rg<CALL:4>W1AW<EOR>",
             {"NAME=J\xc3\xb6rg@0", "CALL=W1AW@13", "eor@25"}},
        Case{"the data may hold '<' and <EOR>",
             "<COMMENT:7>a<EOR>b<CALL:4>W1AW<EOR>",
             {"COMMENT=a<EOR>b@0", "CALL=W1AW@18", "eor@30"}},
        Case{"stray '<' and markup between fields are text",
             "<<CALL:4>W1AW 5<9 <b>x</b> <:4>ab <EOR>",
             {"CALL=W1AW@1", "eor@34"}},
        Case{"an empty field, and a record of no field is none",
             "<EOR><QSL_VIA:0><EOR>\n<EOR>",
             {"QSL_VIA=@5", "eor@16"}},
        Case{"a tag not closed by '>' damages its record; the next is read",
             kDamagedThenGood,
             {"damaged 1@0", "CALL=K1AB@18", "eor@30"}},
        Case{"a length that is not digits", "<CALL:4>W1AW<MODE:x>CW<EOR><CALL:4>K1AB<EOR>",
             {"CALL=W1AW@0", "damaged 1@12", "CALL=K1AB@27", "eor@39"}},
        Case{"a bad type indicator", "<CALL:4:s x>W1AW<EOR>", {"damaged 1@0"}},
        Case{"a length past the end of the file", "<CALL:4>W1AW<EOR><CALL:99>K1AB<EOR>",
             {"CALL=W1AW@0", "eor@12", "damaged 2@17"}},
        Case{"a length of many digits", "<CALL:99999999999999999999999>K1AB<EOR>", {"damaged 2@0"}},
        Case{"a record with no <EOR> at the end", "<CALL:4>W1AW<EOR>\n<CALL:4>K1AB <MODE:2>CW\n",
             {"CALL=W1AW@0", "eor@12", "CALL=K1AB@18", "MODE=CW@31", "damaged 3@18"}},
        Case{"a tag cut by the end of the file", "<CALL:4>W1AW<EOR><CALL:4", {"CALL=W1AW@0", "eor@12", "damaged 1@17"}},
        Case{"damage in the header ends at its <EOH>", "<PROGRAMID:x>a<EOH><CALL:4>W1AW<EOR>",
             {"eoh@14", "CALL=W1AW@19", "eor@31"}},
        Case{"binary bytes", std::string("\x7f" "ELF\0\x01<\0\xff<EO\0R>", 14), {}}));

TEST(AdiReader, KnowsAnAdxFile) {
  EXPECT_TRUE(adif::IsAdx("<?xml version=\"1.0\"?>\n<ADX>", 27));
  EXPECT_TRUE(adif::IsAdx("\xEF\xBB\xBF\r\n  <adx>", 12));
  EXPECT_FALSE(adif::IsAdx("<ADIF_VER:5>3.1.0<EOH>", 22));
  EXPECT_FALSE(adif::IsAdx("", 0));
}

}  // namespace
