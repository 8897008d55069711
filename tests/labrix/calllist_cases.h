// The call-field rules of the call-list reader as worked examples, one line
// each: the rules test takes them one at a time, the reading test as one list.
#pragma once

namespace labrix_cases {

struct LineCase {
  const char* line;
  bool accepted;
  const char* call;
  const char* full_call;
};

// The line as the reader holds it: only the first 40 characters reach here.
inline const LineCase kLineCases[] = {
    {"12$K0TEST$rest", true, "K0TEST", "K0TEST"},
    {"12$W0TEST/4$rest", true, "W0TEST", "W0TEST/4"},
    {"12$A0ZZ/P$rest", true, "A0ZZ", "A0ZZ/P"},
    {"12$KH6/A0ZZ$rest", true, "KH6", "KH6/A0ZZ"},
    {"12$QQ1/A0ZZ$rest", true, "A0ZZ", "QQ1/A0ZZ"},
    {"12$QQ123456789/N0CALL$rest", true, "N0CA", "QQ123456789/N0CA"},
    {"12$K0TESTLONGERCALLSIGN$rest", true, "K0TEST", "K0TESTLONGERCALL"},
    {"12$QQ1/QQ2AB$rest", false, "", ""},
    {"12$QQ1AB$rest", false, "", ""},
    {"12$k0test$rest", false, "", ""},
    {"12$$rest", false, "", ""},
    {"12$ N0CALL$rest", false, "", ""},
    {"12$N0CALL", true, "", ""},
    {"N0CALL", true, "", ""},
    {"N0CALL$rest", false, "", ""},
    // A '/' past the 16th character of a foreign field is not seen.
    {"12$QQ1234567890123/N0CALL$r", false, "", ""},
    // A blank inside the field stays in the entry.
    {"12$N0 CALL$rest", true, "N0 CAL", "N0 CALL"},
    // Lower case after the '/' does not make a US call.
    {"12$QQ1/k0test$rest", false, "", ""},
    {"", false, "", ""},
};

}  // namespace labrix_cases
