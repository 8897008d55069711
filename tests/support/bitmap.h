// A picture of dots: what a label printer prints, or a page drawn for
// comparing with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

struct Bitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> dots;  // row by row, 1 where a dot is printed
  bool At(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x] != 0; }
};

inline Bitmap BlankBitmap(int width, int height) {
  return Bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
}

}  // namespace testsupport
