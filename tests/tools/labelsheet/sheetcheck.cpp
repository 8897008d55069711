/*
 * Helpers that let tests compare label output with what was meant to be printed, both as words in
 * cells and as ink on a page. Block and NumberedBlock make the input text, while BuiltinSheet and
 * Inside tell which cell a word belongs in and whether it stays there. For ink, RenderFirstPage
 * has Ghostscript write a PNG, ReadPng turns that into gray pixels, and InkOf reduces them to a
 * box in points. The dpi given to InkOf must be the one the page was rendered at, or the box comes
 * out in the wrong scale. Failures are thrown as std::runtime_error.
 */
#include "tests/tools/labelsheet/sheetcheck.h"

#include <cairo.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

bool Inside(const Word& w, const sheets::Box& box) {
  // Lets a word that touches the cell's edge pass in spite of rounding in its coordinates.
  constexpr double kSlack = 0.01;
  return w.x0 >= box.x - kSlack && w.x1 <= box.x + box.w + kSlack && w.y0 >= box.y - kSlack &&
         w.y1 <= box.y + box.h + kSlack;
}

const sheets::Sheet& BuiltinSheet(const char* name) {
  // Parsed on the first call and kept until the program ends, so the references handed out stay
  // valid.
  static sheets::Table table = [] {
    sheets::Table t{};
    int line;
    char reason[160];
    sheets::Parse(t, sheets::kBuiltinTable, std::strlen(sheets::kBuiltinTable), line, reason, sizeof reason);
    return t;
  }();
  const sheets::Sheet* sheet = sheets::Find(table, name);
  if (!sheet) throw std::runtime_error(std::string("no sheet ") + name);
  return *sheet;
}

std::string Block(const std::string& call, const std::string& name, const std::string& street, const std::string& city,
                  bool plain) {
  const std::string heading = plain ? "* * " + call + " * *" : "\x0E* " + call + " *";
  // Six line ends in all, as many as a label has lines, so blocks can be joined and each still
  // starts on a new label.
  return heading + "\r\n" + name + "\r\n" + street + "\r\n" + city + "\r\n\r\n\r\n";
}

std::string NumberedBlock(int n, bool plain) {
  const std::string s = std::to_string(n);
  return Block("W" + s + "XYZ", "NAME" + s + " Q OPERATOR", s + " HILL RD STREET" + s, "CITY" + s + " VT 05001", plain);
}

Picture ReadPng(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  // Cairo returns a surface even when loading fails, with the error in its status, so the failed
  // one is destroyed too.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    throw std::runtime_error("not a PNG: " + path);
  }
  // Drawn onto a gray surface, so that any pixel format reads the same way.
  Picture picture;
  picture.width = cairo_image_surface_get_width(image);
  picture.height = cairo_image_surface_get_height(image);
  cairo_surface_t* gray = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  cairo_t* cr = cairo_create(gray);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels are read directly, or drawing may still be pending.
  cairo_surface_flush(gray);
  const unsigned char* data = cairo_image_surface_get_data(gray);
  const int stride = cairo_image_surface_get_stride(gray);
  picture.gray.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint32_t px;
      // A pixel is a 32-bit word in the machine's own byte order, so it is copied whole and split
      // by shifts. Rows are found by the stride, which may be larger than four bytes times the
      // width.
      std::memcpy(&px, data + y * stride + 4 * x, 4);
      const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
      picture.gray[static_cast<std::size_t>(y) * picture.width + x] = static_cast<std::uint8_t>((r + g + b) / 3);
    }
  }
  cairo_surface_destroy(gray);
  cairo_surface_destroy(image);
  return picture;
}

namespace {
constexpr const char* kGhostscript = "/usr/bin/gs";
}  // namespace

bool GhostscriptInstalled() { return access(kGhostscript, X_OK) == 0; }

Picture RenderFirstPage(const std::string& path, int dpi) {
  testsupport::ScratchDir dir;
  const std::string png = dir / "page.png";
  const testsupport::ChildResult r =
      testsupport::RunChild({kGhostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFirstPage=1", "-dLastPage=1",
                             "-sDEVICE=pnggray", "-r" + std::to_string(dpi), "-sOutputFile=" + png, path});
  if (r.status != 0) throw std::runtime_error("Ghostscript failed on " + path + ": " + r.out + r.err);
  // The pixels are read into memory while the scratch folder is still in scope.
  return ReadPng(png);
}

Ink InkOf(const Picture& page, int dpi) {
  const double pt = 72.0 / dpi;
  // Starts as an inside-out box that the first dark pixel puts right; if right is still negative
  // afterwards, there was no ink.
  int left = page.width, top = page.height, right = -1, bottom = -1;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.At(x, y) >= 128) continue;
      left = std::min(left, x);
      // The right and bottom edges lie past the last dark pixel. At 72 dpi a single pixel at x =
      // 10 gives left 10 and right 11.
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right < 0) throw std::runtime_error("a page with no ink");
  return Ink{page.width * pt, page.height * pt, left * pt, top * pt, right * pt, bottom * pt};
}
