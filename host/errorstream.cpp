#include "host/errorstream.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/writeall.h"

namespace errorstream {

void Write(std::string_view text) { writeall::WriteAll(STDERR_FILENO, text.data(), text.size()); }

bool IsTerminal() { return isatty(STDERR_FILENO) == 1; }

void HoldStandardFiles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // The lower ones are open by now, so the open takes this number.
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

}  // namespace errorstream
