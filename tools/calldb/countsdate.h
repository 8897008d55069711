// When a licence archive was made, and how many lines its tables hold, as
// its `counts` file states them.
//
// The exact form of that file is not fixed here, so the date is read
// leniently: it is the first date on a line that names the file's creation
// (that holds "creat", in any case), written in one of the forms
//   06/02/2024                    month/day/year, as the licence files write dates
//   2024-06-02                    year-month-day
//   Jun 2 2024, June 2, 2024,     a month's name or its first three letters, the day,
//   Sun Jun  2 05:08:24 EDT 2024  and the first four-digit number after it as the year
//   2 Jun 2024, 02-JUN-2024       day, month's name, year
// A date that is no day of the calendar is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace uls {

// The date as yyyymmdd (20240602), or 0 when the text states none.
std::uint32_t CountsDate(std::string_view text);

// The lines the counts file states for the table `name` (EN.dat) on a line
// of two words, a number and a path whose last part is the name in any case
// ("   1512345 /data/l_amat/EN.dat"), the first such line. False when no line
// states it.
bool StatedLines(std::string_view text, std::string_view name, std::uint64_t& lines);

// A yyyymmdd date as 2024-06-02.
std::string ShowDate(std::uint32_t date);

}  // namespace uls
