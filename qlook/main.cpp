/*
 * Lets the information words answer first and runs the lookup only when none of them did; the
 * tables here supply the usage, option and exit status texts.
 */
#include "host/infoword.h"
#include "qlook/lookup.h"

namespace {

constexpr infoword::OptionLine kOptions[] = {infoword::kHelpLine, infoword::kVersionLine};

// The texts for 0, 1 and 2 describe what QLook returns, so a status changed there needs its line
// changed here.
constexpr infoword::ExitLine kExits[] = {
    {0, "the lookup ran (found, not found or improper format included); --help, --version"},
    {1, "the call database cannot be opened"},
    {2, "writing the output failed (a full disk): no label is taken from it"},
    infoword::kUnwrittenLine,
};

constexpr infoword::ProgramHelp kHelp{
    "qlook",
    "usage: qlook CALL [WORD...]  looks CALL up; further words are ignored\n"
    "       qlook                 prompts \"call?> \" for calls until an empty line\n"
    "       qlook --help | --version\n"
    "\n"
    "Prints a US amateur radio station's name and mailing address from the call\n"
    "database cdb0/quorbit.129 under the current folder: run it in the callbook\n"
    "disc's top folder. See man qlook.\n",
    kOptions,
    kExits,
};

}  // namespace

int main(int argc, char** argv) {
  // A result of 0 or more is already the exit status, so neither banner nor database is touched.
  const int answered = infoword::AnswerInfoWord(argc, argv, kHelp);
  if (answered >= 0) return answered;
  return QLook(argc, argv);
}
