#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keydecoder.h"

namespace {

std::vector<int> Decode(const std::string& input) {
  keydecoder::Decoder d;
  d.Feed(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), 0);
  d.Expire(1000);
  std::vector<int> codes;
  while (d.HasCode()) codes.push_back(d.PopCode());
  return codes;
}

// The NUL byte (Ctrl-@, Ctrl-Space) once gave a lone 0, so the key after it
// was read as a scan code: Ctrl-Space then K came out as the Left key.
TEST(KeyDecoderRegress, NulIsAWholeKeyOfItsOwn) {
  EXPECT_EQ(Decode(std::string(1, '\0')), (std::vector<int>{0, 0x03}));
  EXPECT_EQ(Decode(std::string("\0K", 2)), (std::vector<int>{0, 0x03, 'K'}));
}

}  // namespace
