// PDF pages read back through poppler: every word with its box, in points
// from the page's upper-left corner (pdftotext -bbox-layout), and a page
// drawn in dots (pdftoppm).
#pragma once

#include <string>
#include <vector>

#include "tests/support/bitmap.h"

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

// Page `page` (from 1) as poppler's pdftoppm draws it at `dpi`, a dot
// wherever it is at least a quarter dark: Ghostscript, which printer drivers
// draw through, marks every dot a shape covers in part, and poppler's
// anti-aliased drawing cut there comes nearest it (a glyph's hairline tips
// included). Throws when pdftoppm fails.
Bitmap DrawPdfPage(const std::string& path, int page, int dpi);

}  // namespace testsupport
