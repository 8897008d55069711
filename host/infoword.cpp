/*
 * Matches a lone argument against the two words and writes the chosen text in one call, whose
 * count decides the status.
 */
#include "host/infoword.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/writeall.h"

namespace infoword {

int AnswerInfoWord(int argc, char** argv, const char* program, const char* usage) {
  if (argc != 2) return -1;
  char version[80];
  const char* text = usage;
  if (std::strcmp(argv[1], "--version") == 0) {
    // A line over 79 characters is cut, losing its newline.
    std::snprintf(version, sizeof version, "%s %s\n", program, LABRIX_VERSION);
    text = version;
  } else if (std::strcmp(argv[1], "--help") != 0) {
    return -1;
  }
  const std::size_t len = std::strlen(text);
  return writeall::WriteAll(STDOUT_FILENO, text, len) == len ? 0 : 2;
}

}  // namespace infoword
