/*
 * Turns printer bytes into placed glyphs, one label at a time. NextLabel walks the stream, keeps
 * the head and the width modes, and has Strike record the visible characters; Measure makes the
 * same walk over the whole run to find its extent. Double width ends with the line, while the
 * condensed mode lives in the Reader, so labels must be read in order from Open.
 */
#include "tools/labelsheet/rollreader.h"

#include <algorithm>

namespace roll {

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kReturn = 0x0D;
constexpr std::uint8_t kShiftOut = 0x0E;  // double wide to the end of the line
constexpr std::uint8_t kShiftIn = 0x0F;   // condensed
constexpr std::uint8_t kDc2 = 0x12;       // condensed off
constexpr std::uint8_t kDc4 = 0x14;       // double wide off
constexpr std::uint8_t kEscape = 0x1B;

bool Printable(std::uint8_t b) { return b >= 0x20 && b != 0x7F; }

// Blanks move the head and strike nothing.
bool Blank(std::uint8_t b) { return b == 0x20 || b == 0xFF; }

struct Head {
  int fixed = 0;
  int stretch = 0;
};

void Strike(Line& line, Head& head, std::uint8_t code, bool wide, bool condensed) {
  const int base = condensed ? kCondensed : kPica;
  const int advance = wide ? 2 * base : base;
  // The limit counts double width in full although `stretch` holds it single: 40 double-wide pica
  // characters end at 960 and fit, the next is dropped and the head stays.
  if (head.fixed + 2 * head.stretch + advance > kCarriage) return;
  if (!Blank(code) && line.count < kMaxGlyphs) {
    Glyph& g = line.glyphs[line.count++];
    g.code = code;
    g.mode = static_cast<std::uint8_t>((wide ? kDoubleWide : 0) | (condensed ? kCondensedMode : 0));
    g.fixed = static_cast<std::uint16_t>(head.fixed);
    g.stretch = static_cast<std::uint16_t>(head.stretch);
    g.base = static_cast<std::uint8_t>(base);
  }
  (wide ? head.stretch : head.fixed) += base;
}

int Width(const Line& line) {
  int width = 0;
  for (int i = 0; i < line.count; ++i) {
    const Glyph& g = line.glyphs[i];
    width = std::max(width, g.fixed + g.stretch + g.base);
  }
  return width;
}

}  // namespace

Reader Open(const void* data, std::size_t size) {
  return Reader{static_cast<const std::uint8_t*>(data), size, 0, false};
}

bool NextLabel(Reader& reader, Label& label) {
  if (reader.pos >= reader.size) return false;
  for (Line& line : label.lines) line.count = 0;
  int row = 0;
  Head head;
  bool wide = false;
  while (reader.pos < reader.size) {
    const std::uint8_t b = reader.data[reader.pos++];
    if (Printable(b)) {
      Strike(label.lines[row], head, b, wide, reader.condensed);
      continue;
    }
    switch (b) {
      case kReturn:
        // Only the head goes back; the row and the width mode stay, so what follows overprints the
        // same line.
        head = Head{};
        break;
      case kLineFeed:
        head = Head{};
        wide = false;
        if (++row == kLinesPerLabel) return true;
        break;
      case kFormFeed:
        return true;
      case kShiftOut:
        wide = true;
        break;
      case kDc4:
        wide = false;
        break;
      case kShiftIn:
        reader.condensed = true;
        break;
      case kDc2:
        reader.condensed = false;
        break;
      case kEscape:
        // The byte after ESC is skipped too, so it is not printed as text.
        if (reader.pos < reader.size) ++reader.pos;
        break;
      default:
        break;
    }
  }
  return true;
}

int UsedLines(const Label& label) {
  for (int row = kLinesPerLabel; row > 0; --row) {
    if (label.lines[row - 1].count > 0) return row;
  }
  return 0;
}

Extent Measure(const void* data, std::size_t size) {
  Extent extent{0, 0, 0};
  Reader reader = Open(data, size);
  Label label;
  for (int index = 1; NextLabel(reader, label); ++index) {
    const int used = UsedLines(label);
    if (used == 0) continue;
    // Blank labels count in `index`: with glyphs on labels 1 and 3 alone, `labels` is 3 and the
    // blank second one keeps its cell.
    extent.labels = index;
    extent.tallest = std::max(extent.tallest, used);
    for (int row = 0; row < used; ++row) extent.widest = std::max(extent.widest, Width(label.lines[row]));
  }
  return extent;
}

}  // namespace roll
