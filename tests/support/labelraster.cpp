#include "tests/support/labelraster.h"

#include <stdexcept>

namespace testsupport {

namespace {

constexpr unsigned char kEsc = 0x1B;

// The bytes of a job, read front to back; every read past the end fails.
class Stream {
 public:
  explicit Stream(const std::string& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ == bytes_.size(); }
  unsigned char Next() {
    if (AtEnd()) Fail("the job ends inside a command");
    return static_cast<unsigned char>(bytes_[at_++]);
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

// A label taking form line by line, as wide as the print head.
class Label {
 public:
  explicit Label(int width) : width_(width), line_(static_cast<std::size_t>(width), 0) {}
  // Dot `x` of the current line, 1 when printed.
  void Dot(int x, bool printed, const Stream& in) {
    if (x >= width_) in.Fail("a line wider than the print head");
    if (printed) line_[static_cast<std::size_t>(x)] = 1;
  }
  void EndLine() {
    rows_.insert(rows_.end(), line_.begin(), line_.end());
    line_.assign(static_cast<std::size_t>(width_), 0);
  }
  Bitmap Take() {
    Bitmap b;
    b.width = width_;
    b.height = static_cast<int>(rows_.size() / static_cast<std::size_t>(width_));
    b.dots.swap(rows_);
    return b;
  }

 private:
  int width_;
  std::vector<std::uint8_t> line_;
  std::vector<std::uint8_t> rows_;
};

// The eight dots of a byte from `x` on, high bit first.
void Byte(Label& label, int x, unsigned char bits, const Stream& in) {
  for (int bit = 0; bit < 8; ++bit) label.Dot(x + bit, bits & (0x80 >> bit), in);
}

}  // namespace

std::vector<PrintedLabel> DecodeLabelWriter(const std::string& bytes) {
  constexpr unsigned char kSyn = 0x16, kEtb = 0x17;
  std::vector<PrintedLabel> labels;
  int length = 0;
  Stream in(bytes);
  Label label(kLabelWriterDots);
  int dot_tab = 0;
  int per_line = kLabelWriterDots / 8;
  bool drawn = false;  // a line since the last form feed
  while (!in.AtEnd()) {
    const unsigned char c = in.Next();
    if ((c == kSyn || c == kEtb) && dot_tab + per_line > kLabelWriterDots / 8)
      in.Fail("a dot tab and line length past the print head");
    if (c == kSyn) {
      for (int i = 0; i < per_line; ++i) Byte(label, 8 * (dot_tab + i), in.Next(), in);
      label.EndLine();
      drawn = true;
      continue;
    }
    if (c == kEtb) {
      // Runs of one colour (the high bit) and 1 to 128 dots until the line is full.
      int x = 8 * dot_tab;
      const int end = 8 * (dot_tab + per_line);
      while (x < end) {
        const unsigned char run = in.Next();
        const int n = (run & 0x7F) + 1;
        if (x + n > end) in.Fail("a run past the end of its line");
        for (int i = 0; i < n; ++i) label.Dot(x + i, run & 0x80, in);
        x += n;
      }
      label.EndLine();
      drawn = true;
      continue;
    }
    if (c != kEsc) in.Fail("a byte outside any command");
    // A run of ESCs, which ends a command left half sent, leads to the next command.
    unsigned char command = in.Next();
    while (command == kEsc) command = in.Next();
    switch (command) {
      case 'B':
        dot_tab = in.Next();
        break;
      case 'D':
        per_line = in.Next();
        break;
      case 'f': {  // skip n lines
        if (in.Next() != 1) in.Fail("a skip command other than ESC f 1 n");
        const int n = in.Next();
        for (int i = 0; i < n; ++i) label.EndLine();
        drawn = true;
        break;
      }
      case 'L':
        length = in.Next() * 256;
        length += in.Next();
        break;
      case 'Q':  // the top margin: no dots of its own
        in.Next();
        in.Next();
        break;
      case 'q':  // the roll of a twin printer
        in.Next();
        break;
      case 'E':
      case 'G':
        if (drawn) labels.push_back(PrintedLabel{label.Take(), length, 0, 0});
        label = Label(kLabelWriterDots);
        drawn = false;
        break;
      case '@':  // reset, status, and the speed, density and resolution modes
      case '*':
      case 'A':
      case 'c':
      case 'd':
      case 'e':
      case 'g':
      case 'h':
      case 'i':
      case 'y':
      case 'z':
        break;
      default:
        in.Fail("an unknown command ESC " + std::to_string(command));
    }
  }
  if (drawn) in.Fail("lines after the last form feed");
  return labels;
}

std::vector<PrintedLabel> DecodeQlRaster(const std::string& bytes) {
  constexpr unsigned char kPrint = 0x0C, kPrintLast = 0x1A;
  constexpr int kLineBytes = kQlDots / 8;
  std::vector<PrintedLabel> labels;
  PrintedLabel media;
  int lines = 0, told = -1;
  Stream in(bytes);
  Label label(kQlDots);
  bool drawn = false;
  while (!in.AtEnd()) {
    const unsigned char c = in.Next();
    switch (c) {
      case 0x00:  // the invalidate run that ends a command left half sent
        break;
      case 'g': {
        in.Next();
        const int n = in.Next();
        if (n != kLineBytes) in.Fail("a raster line of other than 90 bytes");
        for (int i = 0; i < n; ++i) {
          const unsigned char bits = in.Next();
          for (int bit = 0; bit < 8; ++bit) label.Dot(kQlDots - 1 - (8 * i + bit), bits & (0x80 >> bit), in);
        }
        label.EndLine();
        ++lines;
        drawn = true;
        break;
      }
      case 'Z':
        label.EndLine();
        ++lines;
        drawn = true;
        break;
      case 'M':
        if (in.Next() != 0) in.Fail("compressed lines, which this reader does not take");
        break;
      case kPrint:
      case kPrintLast:
        if (!drawn) in.Fail("a print command with no lines");
        if (lines != told) in.Fail("other than the " + std::to_string(told) + " lines the print information told");
        media.dots = label.Take();
        labels.push_back(media);
        label = Label(kQlDots);
        drawn = false;
        lines = 0;
        break;
      case kEsc: {
        const unsigned char command = in.Next();
        if (command == '@') break;
        if (command != 'i') in.Fail("an unknown command ESC " + std::to_string(command));
        const unsigned char sub = in.Next();
        if (sub == 'z') {
          // The print information: what is valid, the media's kind, width
          // and length, the lines to come (4 bytes, low first), the page, 0.
          in.Next();
          in.Next();
          media.width_mm = in.Next();
          media.length_mm = in.Next();
          told = 0;
          unsigned count = 0;
          for (int shift = 0; shift < 32; shift += 8) count |= static_cast<unsigned>(in.Next()) << shift;
          told = static_cast<int>(count);
          in.Next();
          in.Next();
          break;
        }
        // The arguments of the other ESC i commands: mode and status
        // settings, none of which draws a dot.
        int args = -1;
        if (sub == 'S') args = 0;
        if (sub == 'a' || sub == 'M' || sub == 'K' || sub == 'A' || sub == '!') args = 1;
        if (sub == 'd') args = 2;
        if (args < 0) in.Fail("an unknown command ESC i " + std::to_string(sub));
        for (int i = 0; i < args; ++i) in.Next();
        break;
      }
      default:
        in.Fail("a byte outside any command");
    }
  }
  if (drawn) in.Fail("lines after the last print command");
  return labels;
}

}  // namespace testsupport
