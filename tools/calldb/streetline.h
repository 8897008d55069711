// A street line made to fit the label by the Postal Service's addressing
// standards (Publication 28), keeping what the carrier needs: every house,
// unit, box and route number. A line that fits is left as it is; one that
// does not is shortened in this order, each step from the end of the line
// backwards and only as far as needed:
// 1. periods and commas are removed (a period between two digits stays;
//    one joining single letters, as in P.O., joins them) and runs of
//    blanks become one;
// 2. the standard abbreviations, only where the Publication puts them: the
//    street suffix that ends the street's name, the directionals before and
//    after the name, the secondary unit designators, the box, route and
//    urbanization words; never a word inside the street's name;
// then, where words may be given up:
// 3. a unit before the last one that holds no digit (a building's letter, a
//    unit that stands alone), the first one first, whole;
// 4. the last unit's designator, where it takes a number and stands before
//    it, written "#" (APT 12: # 12);
// 5. words of the names (the street's, the urbanization's, one after a box
//    or route) from the end of the line; never a name's first word, a
//    single letter, a word holding a digit or one that names the number
//    after it (CALLE 45, KM 2.5); in a line with URB, the urbanization's
//    name ends before CALLE, AVE or the like, and the words from there up
//    to the number stay (CALLE ROSA 12);
// 6. where the last unit has a number, a unit before it that holds a digit,
//    whole: rather that than the last unit's number;
// 7. the line is cut after its last whole word that fits, and a unit, box
//    or route left without its number goes with it (a first word longer
//    than the line is cut at the width).
// A unit is its designator with its number or letter (SUITE 300, BLDG B,
// 17TH FLOOR, #12) or a designator that stands alone (REAR, PH); a
// directional after the units is the street's (APT 12B NE).
#pragma once

#include <cstddef>
#include <string>

namespace streetline {

struct Fitted {
  bool abbreviated = false;  // marks removed or standard forms written: nothing lost
  bool gave_up = false;      // words given up by steps 3 to 6 ("#" for a designator too)
  bool cut = false;          // cut by step 7
};

// What a line may lose to fit.
enum class Loses {
  kNothing,     // steps 1 and 2 only
  kDesignator,  // and step 4: the last unit's designator, its number kept
  kWords,       // steps 3 to 7
};

// Fits `line` within `width` characters: steps 1 and 2 always, then what
// `loses` allows. Short of kWords a line may stay longer than `width`.
Fitted Fit(std::string& line, std::size_t width, Loses loses);

}  // namespace streetline
