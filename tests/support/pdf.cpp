#include "tests/support/pdf.h"

#include <stdexcept>

#include "tests/support/child.h"

namespace testsupport {

const Word* PdfPage::Find(const std::string& text) const {
  for (const Word& w : words) {
    if (w.text == text) return &w;
  }
  return nullptr;
}

namespace {

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t end = s.find(';', i);
    const std::string entity = s.substr(i + 1, end - i - 1);
    out += entity == "amp" ? "&" : entity == "lt" ? "<" : entity == "gt" ? ">" : entity == "quot" ? "\"" : "'";
    i = end;
  }
  return out;
}

// The number after `name="` in the tag that starts at `at`.
double Attribute(const std::string& text, std::size_t at, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const std::size_t found = text.find(key, at);
  return std::stod(text.substr(found + key.size()));
}

}  // namespace

std::vector<PdfPage> ReadPdf(const std::string& path) {
  testsupport::ChildResult r = testsupport::RunChild({"/usr/bin/pdftotext", "-bbox-layout", path, "-"}, "/");
  if (r.status != 0) throw std::runtime_error("pdftotext failed: " + r.err);
  std::vector<PdfPage> pages;
  const std::string& x = r.out;
  for (std::size_t at = x.find('<'); at != std::string::npos; at = x.find('<', at + 1)) {
    if (x.compare(at, 6, "<page ") == 0) {
      pages.push_back(PdfPage{Attribute(x, at, "width"), Attribute(x, at, "height"), {}});
    } else if (x.compare(at, 6, "<word ") == 0 && !pages.empty()) {
      const std::size_t open = x.find('>', at) + 1;
      const std::size_t close = x.find("</word>", open);
      pages.back().words.push_back(Word{Attribute(x, at, "xMin"), Attribute(x, at, "yMin"), Attribute(x, at, "xMax"),
                                        Attribute(x, at, "yMax"), Unescape(x.substr(open, close - open))});
    }
  }
  return pages;
}

}  // namespace testsupport
