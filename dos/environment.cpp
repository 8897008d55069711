/*
 * Looks settings up in the rule table and applies their fallback and size limit. The size counts
 * the NUL, so a rule of 1024 accepts at most 1023 characters; a longer value is still copied, cut
 * to the buffer.
 */
#include "dos/environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dos {

const char* GetEnv(Setting setting) {
  const SettingRule& rule = RuleOf(setting);
  const char* value = std::getenv(rule.name);
  return value == nullptr || *value == '\0' ? rule.fallback : value;
}

bool CopyEnv(Setting setting, char* out, std::size_t out_size, char* reason, std::size_t reason_size) {
  const SettingRule& rule = RuleOf(setting);
  const char* value = GetEnv(setting);
  std::snprintf(out, out_size, "%s", value);
  if (rule.size == 0 || std::strlen(value) < rule.size) return true;
  if (reason != nullptr) std::snprintf(reason, reason_size, "%s is too long", rule.name);
  return false;
}

}  // namespace dos
