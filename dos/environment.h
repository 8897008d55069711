// The DOS environment service: the environment variables the label program
// takes, read here and nowhere else. One table holds each one's name, the
// value that stands when it is unset or empty, and the most bytes it may
// take; a new setting is a row of it. The lookup program takes none. The
// libraries below the programs read their own (the terminal type and the
// locale, the print server's address).
#pragma once

#include <cstddef>

#include "dos/names.h"

namespace dos {

enum class Setting {
  kPath,     // where the lookup and label-sheet programs are searched
  kPrinter,  // the printer LPT1
  kSheet,    // the label-sheet options of the pdf: printer
};

struct SettingRule {
  Setting setting;
  const char* name;
  const char* fallback;  // the value when the variable is unset or empty
  // The most bytes a value takes, its NUL included; 0 for any length.
  std::size_t size;
};

// A printer name longer than a path is kept cut, for showing it, and fails
// as a name too long at its first use.
inline constexpr SettingRule kSettings[] = {
    {Setting::kPath, "PATH", "", 0},
    {Setting::kPrinter, "LABRIX_PRINTER", "/dev/lp0", names::kPathMax},
    {Setting::kSheet, "LABRIX_SHEET", "", 1024},
};

constexpr bool InSettingOrder() {
  int row = 0;
  for (const SettingRule& rule : kSettings) {
    if (static_cast<int>(rule.setting) != row++) return false;
  }
  return true;
}
static_assert(InSettingOrder(), "a setting's row is found by its number");

constexpr const SettingRule& RuleOf(Setting setting) { return kSettings[static_cast<int>(setting)]; }

// The setting's value: the environment's, or the fallback. Read anew at each
// call; the programs never set one, so a run sees one value throughout.
const char* GetEnv(Setting setting);

// Checked: the value copied into out[0..out_size), a buffer of the rule's
// size. False, with out holding as much as fits and `reason` (unless null)
// saying "NAME is too long", when the value takes more than the rule's size.
bool CopyEnv(Setting setting, char* out, std::size_t out_size, char* reason, std::size_t reason_size);

}  // namespace dos
