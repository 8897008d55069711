/*
 * Entry point of the command: the shared info-word handler sees the arguments first, and the
 * lookup runs only when that handler declines them.
 */
#include "host/infoword.h"
#include "qlook/lookup.h"

namespace {

constexpr const char* kUsage =
    "usage: qlook CALL [WORD...]  looks CALL up; further words are ignored\n"
    "       qlook                 prompts \"call?> \" for calls until an empty line\n"
    "       qlook --help | --version\n"
    "\n"
    "Prints a US amateur radio station's name and mailing address from the call\n"
    "database cdb0/quorbit.129 under the current folder: run it in the callbook\n"
    "disc's top folder. See man qlook.\n";

}  // namespace

int main(int argc, char** argv) {
  const int answered = infoword::AnswerInfoWord(argc, argv, "qlook", kUsage);
  // Zero is an answer too, so only a negative value lets the lookup start.
  if (answered >= 0) return answered;
  return QLook(argc, argv);
}
