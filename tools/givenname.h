// Names the user gives the tools: POSIX paths, taken as written. Only the
// label program's own files (LABRIX.LBL, TOLV.LBL, TEMP.DAT and LABRIX.PRT,
// whatever their case) keep its rule wherever they are named: such a name is
// the existing file in the folder as written that equals it but for case.
#pragma once

#include <string>

namespace givenname {

// The file `path` names, as the tool is to open or replace it.
std::string Resolve(const std::string& path);

// The label program's own name that `path`'s last component is, whatever its
// case ("LABRIX.LBL"), or null.
const char* OwnName(const std::string& path);

}  // namespace givenname
