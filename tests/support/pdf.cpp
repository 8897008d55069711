/*
 * Runs poppler's command-line tools as child processes and turns their standard output into pages
 * of words or a bitmap. ReadPdf goes through the markup once, tag by tag, opening a page at each
 * page tag and adding the words that follow to it. DrawPdfPage checks the gray picture's header
 * against the size of the output before cutting the bytes down to dots. A non-zero exit status
 * from either tool throws with its error text.
 */
#include "tests/support/pdf.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "tests/support/child.h"

namespace testsupport {

const Word* PdfPage::Find(const std::string& text) const {
  for (const Word& w : words) {
    if (w.text == text) return &w;
  }
  return nullptr;
}

namespace {

std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t end = s.find(';', i);
    const std::string_view entity = s.substr(i + 1, end - i - 1);
    out += entity == "amp" ? "&" : entity == "lt" ? "<" : entity == "gt" ? ">" : entity == "quot" ? "\"" : "'";
    i = end;
  }
  return out;
}

// The number in attribute `name` of `tag` (the text from '<' to '>'), read
// in place: pdftotext's output for a sheet of many pages runs to megabytes,
// so reading it must stay linear in its size.
double Attribute(std::string_view tag, const char* name) {
  // The leading space and the trailing equals sign and quote make the whole name match, so a
  // longer name that ends the same way is passed over.
  const std::string key = std::string(" ") + name + "=\"";
  const std::size_t found = tag.find(key);
  if (found == std::string_view::npos) return 0;
  double number = 0;
  std::from_chars(tag.data() + found + key.size(), tag.data() + tag.size(), number);
  return number;
}

}  // namespace

std::vector<PdfPage> ReadPdf(const std::string& path) {
  testsupport::ChildResult r = testsupport::RunChild({"/usr/bin/pdftotext", "-bbox-layout", path, "-"}, "/");
  if (r.status != 0) throw std::runtime_error("pdftotext failed: " + r.err);
  std::vector<PdfPage> pages;
  // A view into r.out, which has to outlive x and each tag cut from it; Unescape copies the text a
  // Word keeps.
  const std::string_view x = r.out;
  for (std::size_t at = x.find('<'); at != std::string_view::npos; at = x.find('<', at + 1)) {
    const std::size_t end = x.find('>', at);
    if (end == std::string_view::npos) break;
    const std::string_view tag = x.substr(at, end - at);
    if (tag.starts_with("<page ")) {
      pages.push_back(PdfPage{Attribute(tag, "width"), Attribute(tag, "height"), {}});
    } else if (tag.starts_with("<word ") && !pages.empty()) {
      const std::size_t close = x.find("</word>", end);
      pages.back().words.push_back(Word{Attribute(tag, "xMin"), Attribute(tag, "yMin"), Attribute(tag, "xMax"),
                                        Attribute(tag, "yMax"), Unescape(x.substr(end + 1, close - end - 1))});
    }
  }
  return pages;
}

Bitmap DrawPdfPage(const std::string& path, int page, int dpi) {
  constexpr unsigned char kQuarterDark = 192;
  const std::string n = std::to_string(page);
  const testsupport::ChildResult r =
      testsupport::RunChild({"/usr/bin/pdftoppm", "-f", n, "-l", n, "-r", std::to_string(dpi), "-gray", path}, "/");
  if (r.status != 0) throw std::runtime_error("pdftoppm failed: " + r.err);
  // A binary PGM: "P5", width, height, the largest value, one white space, the bytes.
  int width = 0, height = 0, max = 0, used = 0;
  // %n stores the header's length without adding to sscanf's count, hence 3. For "P5 850 1100 255"
  // used is 15, so the output must be 15 + 1 + 935000 bytes long.
  if (std::sscanf(r.out.c_str(), "P5 %d %d %d%n", &width, &height, &max, &used) != 3 || max != 255 ||
      r.out.size() != static_cast<std::size_t>(used) + 1 + static_cast<std::size_t>(width) * height)
    throw std::runtime_error("pdftoppm gave no picture of page " + n + " of " + path);
  Bitmap b = BlankBitmap(width, height);
  const unsigned char* gray = reinterpret_cast<const unsigned char*>(r.out.data()) + used + 1;
  // Gray runs from 0 for black to 255 for white, so low values become dots: 192 gives a dot, 193
  // stays blank.
  for (std::size_t i = 0; i < b.dots.size(); ++i) b.dots[i] = gray[i] <= kQuarterDark;
  return b;
}

}  // namespace testsupport
