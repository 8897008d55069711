// PDF pages read back through poppler's pdftotext -bbox-layout: every word
// with its box, in points from the page's upper-left corner.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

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

// The pages of a PDF; throws when pdftotext fails.
std::vector<PdfPage> ReadPdf(const std::string& path);

}  // namespace testsupport
