// Texts from the file system as the screen shows them: names are UTF-8 on
// disk, the screen's character set is code page 437.
#pragma once

#include "dos/boundedtext.h"

namespace dos {

// `utf8` in code page 437: each character that the code page has as its
// byte, '?' for every other character and for each byte that is not part
// of a well-formed UTF-8 sequence.
void DisplayName(const char* utf8, PathText& shown);

}  // namespace dos
