// The ADI reader item by item: tags in their forms, the header, text
// between fields, broken tags, and every kind of damage with its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/casename.h"
#include "tools/calllist/adif.h"

namespace {

// Items as short texts: "CALL=W1AW@0", "eor@12", "eoh@30", "damaged 1@4",
// "broken 4 '<NAME: 3>'@7".
std::vector<std::string> Items(const std::string& log) {
  // Reads the log to its end and turns each item into one text, so a whole run can be compared at
  // once and a failure prints readably.
  std::vector<std::string> items;
  adif::Reader reader;
  // The reader works on the bytes of `log`, and the offsets in its items are positions in that
  // same string.
  adif::Start(reader, log.data(), log.size());
  for (;;) {
    const adif::Item it = adif::Next(reader);
    std::string at = "@";
    // For a field the offset is that of the tag's '<', not of its data: in "<CALL:4>W1AW<EOR>" the
    // field is at 0, its data at 8 and the record end at 12.
    at += std::to_string(it.offset);
    switch (it.kind) {
      case adif::FieldItem:
        items.push_back(std::string(it.name, it.name_length) + "=" + log.substr(it.data_offset, it.data_length) + at);
        break;
      case adif::RecordEnd:
        items.push_back("eor" + at);
        break;
      case adif::HeaderEnd:
        items.push_back("eoh" + at);
        break;
      case adif::DamagedRecord:
        // Fields given earlier in the same record have already been handed out, so a caller must
        // discard them when this arrives. No "eor" follows for the damaged record. Damage 1 and 2
        // give the offset of the tag with the bad length, damage 3 that of the start of the
        // unfinished record.
        items.push_back("damaged " + std::to_string(it.damage) + at);
        break;
      case adif::BrokenTag:
        // The tag's own text is cut out by tag_length, which checks where the reader takes a
        // broken tag to end, also when it has no '>'.
        items.push_back("broken " + std::to_string(it.flaw) + " '" + log.substr(it.offset, it.tag_length) + "'" + at);
        break;
      // The loop ends here; a log without any tags gives an empty list.
      case adif::LogEnd:
        return items;
    }
  }
}

struct Case {
  const char* what;
  // A std::string and not a C string, because the binary case holds NUL bytes and passes its
  // length. That case also splits its literal after \x7f, since the E of ELF would otherwise be
  // read as a further hex digit.
  std::string log;
  std::vector<std::string> items;
};

class AdiReader : public testing::TestWithParam<Case> {};

// Compares the full list, so an extra item, a lost one or a shifted offset fails as surely as
// wrong data.
TEST_P(AdiReader, GivesTheItems) { EXPECT_EQ(Items(GetParam().log), GetParam().items) << GetParam().what; }

// The hardest cases are lengths that run over an <EOR>. NAME:40 has its data at 21 and would reach
// 61, past the <EOR> at 24 and the whole record of K1AB; the reader reports damage and goes on at
// 30, right after that <EOR>, so K1AB is kept. COMMENT:27 also holds an <EOR>, but no well-formed
// field follows it inside the data, so the field stands. A broken tag counts as content: a record
// with nothing else still gives its "eor", while an <EOR> after no tag gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Logs, AdiReader,
    testing::Values(Case{"a header with its own fields and text",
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
                    Case{"the data may hold '<' and <EOR>, and text that mentions a call",
                         "<COMMENT:27>a<EOR>b <call: me> <call:x><CALL:4>W1AW<EOR>",
                         {"COMMENT=a<EOR>b <call: me> <call:x>@0", "CALL=W1AW@39", "eor@51"}},
                    Case{"stray '<' and markup between fields are text",
                         "<<CALL:4>W1AW 5<9 <b>x</b> <a href=x> <EOR>",
                         {"CALL=W1AW@1", "eor@38"}},
                    Case{"an empty field, and a record of no field is none",
                         "<EOR><QSL_VIA:0><EOR>\n<EOR>",
                         {"QSL_VIA=@5", "eor@16"}},
                    // A tag with a ':' that is no field tag is text; the record keeps
                    // its other fields.
                    Case{"a length that is not a number",
                         "<CALL:4>W1AW<COMMENT: 12>nice QSO <3 <QSL_SENT:1>R<EOR><MODE:x>CW<EOR>",
                         {"CALL=W1AW@0", "broken 4 '<COMMENT: 12>'@12", "QSL_SENT=R@37", "eor@50",
                          "broken 4 '<MODE:x>'@55", "eor@65"}},
                    Case{"a name with a blank, no name, a bad type indicator",
                         "<MY NAME:3>JOE<:4>abcd<CALL:4:s x>W1AW<CALL:4>K1AB<EOR>",
                         {"broken 3 '<MY NAME:3>'@0", "broken 2 '<:4>'@14", "broken 5 '<CALL:4:s x>'@22",
                          "CALL=K1AB@38", "eor@50"}},
                    Case{"a tag not closed by '>' ends before a '<' or a line end",
                         "<CALL:4 W1AW<EOR>\n<CALL:4>K1AB<MODE:2\r\n<EOR>",
                         {"broken 1 '<CALL:4 W1AW'@0", "eor@12", "CALL=K1AB@18", "broken 1 '<MODE:2'@30", "eor@39"}},
                    Case{"a broken tag in the header",
                         "<PROGRAMID:x>a<EOH><CALL:4>W1AW<EOR>",
                         {"broken 4 '<PROGRAMID:x>'@0", "eoh@14", "CALL=W1AW@19", "eor@31"}},
                    // Damaged records are skipped; reading goes on after them.
                    Case{"a length past the end of the file skips to the next <EOR>",
                         "<CALL:4>W1AW<EOR><NAME:9999>JOE<EOR><CALL:4>K1AB<EOR>",
                         {"CALL=W1AW@0", "eor@12", "damaged 1@17", "CALL=K1AB@36", "eor@48"}},
                    Case{"a length of many digits", "<CALL:99999999999999999999999>K1AB<EOR>", {"damaged 1@0"}},
                    Case{"a length that takes in the <EOR> and the next record's call",
                         "<CALL:4>W1AW<NAME:40>JOE<EOR>\n<CALL:4>K1AB<QSL_SENT:1>R<EOR>\n<CALL:4>N1XY<EOR>",
                         {"CALL=W1AW@0", "damaged 2@12", "CALL=K1AB@30", "QSL_SENT=R@42", "eor@55", "CALL=N1XY@61",
                          "eor@73"}},
                    Case{"a length that takes in the <EOR> and the next record's fields before its call",
                         "<CALL:4>W1AW<NAME:25>JOE<EOR>\n<QSL_SENT:1>R<BAND:3>20M<CALL:4>K1AB<EOR>",
                         {"CALL=W1AW@0", "damaged 2@12", "QSL_SENT=R@30", "BAND=20M@43", "CALL=K1AB@54", "eor@66"}},
                    Case{"a record with no <EOR> at the end",
                         "<CALL:4>W1AW<EOR>\n<CALL:4>K1AB <MODE:2>CW\n",
                         {"CALL=W1AW@0", "eor@12", "CALL=K1AB@18", "MODE=CW@31", "damaged 3@18"}},
                    Case{"a tag cut by the end of the file",
                         "<CALL:4>W1AW<EOR><CALL:4",
                         {"CALL=W1AW@0", "eor@12", "broken 1 '<CALL:4'@17", "damaged 3@17"}},
                    Case{"binary bytes",
                         std::string("\x7f"
                                     "ELF\0\x01<\0\xff<EO\0R>",
                                     14),
                         {}}),
    [](const testing::TestParamInfo<Case>& info) { return testsupport::CaseName(info.index, info.param.what); });

// The sizes are the byte lengths of the literals and must change with them. A byte order mark (3
// bytes), line breaks and blanks before the first tag are passed over, and <adx> counts in either
// case. An ADI header and empty input are not ADX.
TEST(AdiReader, KnowsAnAdxFile) {
  EXPECT_TRUE(adif::IsAdx("<?xml version=\"1.0\"?>\n<ADX>", 27));
  EXPECT_TRUE(adif::IsAdx("\xEF\xBB\xBF\r\n  <adx>", 12));
  EXPECT_FALSE(adif::IsAdx("<ADIF_VER:5>3.1.0<EOH>", 22));
  EXPECT_FALSE(adif::IsAdx("", 0));
}

}  // namespace
