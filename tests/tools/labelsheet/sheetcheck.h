// Reading lblsheet's output back: PDF pages through poppler's pdftotext
// (words with their boxes), PNG pictures by their pixels; and label blocks
// as labrix writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/labelsheet/sheettable.h"

struct Word {
  double x0, y0, x1, y1;
  std::string text;
  double CharWidth() const { return (x1 - x0) / static_cast<double>(text.size()); }
};

struct PdfPage {
  double width, height;
  std::vector<Word> words;
  // The word of that text, or null.
  const Word* Find(const std::string& text) const;
};

// The pages of a PDF, read with pdftotext -bbox-layout.
std::vector<PdfPage> ReadPdf(const std::string& path);

bool Inside(const Word& word, const sheets::Box& box);

// The sheet of that name in the built-in table.
const sheets::Sheet& BuiltinSheet(const char* name);

// A label block as labrix writes it: the double-wide heading (0x0E) or the
// plain one, three address lines and two empty lines, each ending in CR LF.
std::string Block(const std::string& call, const std::string& name, const std::string& street,
                  const std::string& city, bool plain = false);
// Label n's block, with words only it has: call W<n>XYZ, name NAME<n>,
// street STREET<n>, city CITY<n>.
std::string NumberedBlock(int n, bool plain = false);

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> gray;  // row by row, 0 black to 255 white
  int At(int x, int y) const { return gray[static_cast<std::size_t>(y) * width + x]; }
};
Picture ReadPng(const std::string& path);
