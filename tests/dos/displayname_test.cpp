#include "dos/displayname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DisplayName, ShowsFileSystemTextInTheScreenCharacterSet) {
  struct {
    const char* utf8;
    std::string shown;
  } cases[] = {
      {"/home/op/TOLV.LBL", "/home/op/TOLV.LBL"},
      {"/caf\xC3\xA9/\xE2\x95\x94", "/caf\x82/\xC9"},  // in the code page
      {"/\xE2\x82\xAC", "/?"},                         // a character it lacks
      {"/a\tb", "/a?b"},                               // a control character
      {"/\xC0\xAF", "/??"},                            // each stray byte of a broken name
      {"/\xC3", "/?"},
  };
  for (const auto& c : cases) {
    dos::PathText shown;
    dos::DisplayName(c.utf8, shown);
    EXPECT_EQ(std::string(shown.Data(), shown.Length()), c.shown) << c.utf8;
  }
}

}  // namespace
