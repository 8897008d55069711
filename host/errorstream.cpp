#include "host/errorstream.h"

#include <unistd.h>

#include "host/writeall.h"

namespace errorstream {

void Write(std::string_view text) { dos::WriteAll(STDERR_FILENO, text.data(), text.size()); }

bool IsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace errorstream
