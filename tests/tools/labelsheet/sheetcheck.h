// Reading lblsheet's output back: words inside cells, PNG pictures by their
// pixels, pages as Ghostscript prints them; and label blocks as labrix
// writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pdf.h"
#include "tools/labelsheet/sheettable.h"

using testsupport::PdfPage;
using testsupport::ReadPdf;
using testsupport::Word;

bool Inside(const Word& word, const sheets::Box& box);

// The sheet of that name in the built-in table.
const sheets::Sheet& BuiltinSheet(const char* name);

// A label block as labrix writes it: the double-wide heading (0x0E) or the
// plain one, three address lines and two empty lines, each ending in CR LF.
std::string Block(const std::string& call, const std::string& name, const std::string& street, const std::string& city,
                  bool plain = false);
// Label n's block, with words only it has: call W<n>XYZ, name NAME<n>,
// street STREET<n>, city CITY<n>.
std::string NumberedBlock(int n, bool plain = false);

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> gray;  // row by row, 0 black to 255 white
  int At(int x, int y) const { return gray[static_cast<std::size_t>(y) * width + x]; }
};
Picture ReadPng(const std::string& path);

// The first page of a PDF or PostScript file as Ghostscript renders it, in
// gray at `dpi`; throws when Ghostscript cannot.
Picture RenderFirstPage(const std::string& path, int dpi);
// True when Ghostscript is installed (Debian package ghostscript).
bool GhostscriptInstalled();

// Where a page's ink falls: the box holding every pixel darker than mid-gray,
// in points from the page's upper-left corner, and the page's size.
struct Ink {
  double page_w, page_h;
  double left, top, right, bottom;
};
Ink InkOf(const Picture& page, int dpi);
