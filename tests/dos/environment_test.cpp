/*
 * Checks how the process environment becomes settings, read in place by GetEnv or copied into a
 * bounded buffer by CopyEnv. The fixture walks dos::kSettings to save each listed variable before
 * a test and put it back afterwards, so a test can set and unset the real environment. RuleOf
 * links a setting to its variable's name and to the size that bounds its copy.
 */
#include "dos/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

using dos::Setting;

// Each test leaves the settings as the process had them.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const dos::SettingRule& rule : dos::kSettings) {
      const char* value = getenv(rule.name);
      // The setting's number is the index here and in TearDown, so the numbers used in kSettings
      // must stay below its length.
      saved_[static_cast<int>(rule.setting)] = value ? std::string(value) : kUnset;
    }
  }
  void TearDown() override {
    for (const dos::SettingRule& rule : dos::kSettings) {
      const std::string& value = saved_[static_cast<int>(rule.setting)];
      if (value == kUnset)
        unsetenv(rule.name);
      else
        setenv(rule.name, value.c_str(), 1);
    }
  }
  // Marks a variable that was absent. An empty string could not do this, because a variable set to
  // nothing is a state of its own that TearDown restores with setenv.
  static constexpr const char* kUnset = "\x01unset";
  std::string saved_[std::size(dos::kSettings)];
};

TEST_F(EnvironmentTest, AnUnsetOrEmptyVariableGivesItsFallback) {
  struct Case {
    Setting setting;
    const char* name;
    const char* fallback;
  };
  // An empty PATH searches the current folder alone; an empty printer is
  // the parallel port.
  const Case cases[] = {
      {Setting::kPath, "PATH", ""},
      {Setting::kPrinter, "LABRIX_PRINTER", "/dev/lp0"},
      {Setting::kSheet, "LABRIX_SHEET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(dos::RuleOf(c.setting).name, c.name);
    unsetenv(c.name);
    EXPECT_STREQ(dos::GetEnv(c.setting), c.fallback);
    setenv(c.name, "", 1);
    EXPECT_STREQ(dos::GetEnv(c.setting), c.fallback);
    // A value is taken as it stands: blanks and all.
    setenv(c.name, " cups:a b ", 1);
    EXPECT_STREQ(dos::GetEnv(c.setting), " cups:a b ");
  }
}

TEST_F(EnvironmentTest, AValueLongerThanItsRuleIsCutAndRefused) {
  char reason[64] = "";
  for (const Setting setting : {Setting::kPrinter, Setting::kSheet}) {
    const dos::SettingRule& rule = dos::RuleOf(setting);
    SCOPED_TRACE(rule.name);
    std::string out(rule.size, '?');
    // The rule's size counts the ending null: a size of 64 would take 63 characters, and a 64th is
    // cut off and reported.
    const std::string longest(rule.size - 1, 'x');
    setenv(rule.name, longest.c_str(), 1);
    EXPECT_TRUE(dos::CopyEnv(setting, out.data(), out.size(), reason, sizeof reason));
    EXPECT_STREQ(out.c_str(), longest.c_str());
    setenv(rule.name, (longest + "y").c_str(), 1);
    EXPECT_FALSE(dos::CopyEnv(setting, out.data(), out.size(), reason, sizeof reason));
    EXPECT_STREQ(out.c_str(), longest.c_str());
    EXPECT_EQ(std::string(reason), std::string(rule.name) + " is too long");
    // A caller that wants no reason passes null with size 0; the value is refused just the same.
    EXPECT_FALSE(dos::CopyEnv(setting, out.data(), out.size(), nullptr, 0));
  }
  // PATH has no bound of its own: each candidate is bounded where it is tried.
  const std::string path(3 * 4096, 'p');
  setenv("PATH", path.c_str(), 1);
  std::string out(path.size() + 1, '?');
  EXPECT_TRUE(dos::CopyEnv(Setting::kPath, out.data(), out.size(), reason, sizeof reason));
  EXPECT_STREQ(out.c_str(), path.c_str());
}

}  // namespace
