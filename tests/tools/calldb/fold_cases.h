// Letters outside ASCII as every input of mkcalldb writes them: the import of
// the licence data takes them in-process, the CSV input through the real
// mkcalldb.
#pragma once

namespace calldb_cases {

struct FoldCase {
  const char* in;
  const char* out;
};

inline const FoldCase kFoldCases[] = {
    {"MAIN ST", "MAIN ST"},
    {"JOS\xC3\x89", "JOSE"},         // UTF-8
    {"SAN JOS\xC9", "SAN JOSE"},     // Latin-1
    {"M\xDCLLER", "MULLER"},         // Latin-1
    {"\xC5\x81UKASZ", "LUKASZ"},     // UTF-8, Latin Extended-A
    {"\xC3\xB1o\xC3\xB1o", "nono"},  // case kept
    {"\xC6SIR STRA\xDF"
     "E",
     "AESIR STRAssE"},                // two base letters
    {"5 \xE2\x82\xAC ST", "5 ? ST"},  // no base letter: one '?'
    {"A\xD7"
     "B",
     "A?B"},  // Latin-1 sign
    {"A\x80\xBF"
     "B",
     "A??B"},             // stray continuation bytes
    {"JOS\xC3", "JOSA"},  // cut UTF-8 falls back to Latin-1
};

}  // namespace calldb_cases
