/*
 * Draws a run of labels onto sheet pages through cairo and Pango. LoadFont comes first: it creates
 * the Pango objects that the drawing code shares and measures the font. Prepare then measures the
 * byte stream and derives the text size and page count that the writers rely on. WritePdf and
 * WritePng each make a surface and pass it to DrawPages, which reads the labels in order and has a
 * Page place each in the next cell. Coordinates are in points throughout; the PNG gets its
 * resolution from a scale on the cairo context.
 */
#include "tools/labelsheet/sheetdrawing.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <strings.h>

#include <cmath>
#include <cstdio>

#include "host/cp437.h"

namespace drawing {

namespace {

constexpr const char* kFamily = "DejaVu Sans Mono";
constexpr double kPngDpi = 96;
constexpr double kOutlineWidth = 0.5;
// Blanks inside a run are drawn as spaces rather than starting a new run.
constexpr int kMaxGap = 8;
// A full line fits: code page 437 characters take at most three bytes in UTF-8, so 255 of them
// with 8 blanks in each gap come to 765 + 2032 = 2797 bytes.
constexpr std::size_t kRunBytes = 4096;

// Filled by LoadFont and used by each Page, so no Page can be made before LoadFont has succeeded.
// Page also overwrites the size held in `description`.
PangoFontMap* font_map;
PangoContext* context;
PangoFontDescription* description;

bool Wide(const roll::Glyph& g) { return g.mode & roll::kDoubleWide; }

// Blanks between two glyphs that one run can carry, or -1 when `next` does
// not follow `prev` in the same width on the same pass of the head.
int Gap(const roll::Glyph& prev, const roll::Glyph& next) {
  // A run is drawn under a single horizontal scale, so its glyphs must share mode and base width.
  if (next.mode != prev.mode || next.base != prev.base) return -1;
  // Double-wide text advances in `stretch` and other text in `fixed`; the other part must stay
  // unchanged. Two single-width pica glyphs at 0 and 36 have moved 36, which is 36 / 12 - 1 = 2
  // blanks. Overprinting moves the head back or not at all, which gives -1.
  const int moved = Wide(prev) ? next.stretch - prev.stretch : next.fixed - prev.fixed;
  const int still = Wide(prev) ? next.fixed - prev.fixed : next.stretch - prev.stretch;
  if (still != 0 || moved < prev.base || moved % prev.base != 0) return -1;
  const int blanks = moved / prev.base - 1;
  return blanks <= kMaxGap ? blanks : -1;
}

class Page {
 public:
  // The size is set as absolute, in the context's own units, which are points here. The "0" is
  // laid out just to read how far the baseline lies below the layout's top.
  Page(cairo_t* cr, const Job& job) : cr_(cr), job_(job), layout_(pango_layout_new(context)) {
    pango_cairo_update_context(cr_, context);
    pango_font_description_set_absolute_size(description, job.text_size * PANGO_SCALE);
    pango_layout_set_font_description(layout_, description);
    pango_layout_set_text(layout_, "0", 1);
    baseline_ = static_cast<double>(pango_layout_get_baseline(layout_)) / PANGO_SCALE;
  }
  ~Page() { g_object_unref(layout_); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Outlines and text both take their cells from here, so the offset of the job moves them
  // together.
  sheets::Box CellBox(int index) const {
    sheets::Box box = sheets::Cell(*job_.sheet, index);
    box.x += job_.dx;
    box.y += job_.dy;
    return box;
  }

  void Outlines() {
    const int cells = job_.sheet->columns * job_.sheet->rows;
    cairo_set_line_width(cr_, kOutlineWidth);
    for (int i = 0; i < cells; ++i) {
      const sheets::Box box = CellBox(i);
      // A stroke straddles its path, so insetting by half its width, 0.25 points, puts its outer
      // edge on the cell's edge.
      const double in = kOutlineWidth / 2;
      cairo_rectangle(cr_, box.x + in, box.y + in, box.w - 2 * in, box.h - 2 * in);
    }
    cairo_stroke(cr_);
  }

  void Label(const roll::Label& label, int cell) {
    const sheets::Box box = CellBox(cell);
    const layout::Placed placed = layout::Place(label, box, layout::MarginsOf(*job_.sheet), job_.text_size, job_.font);
    if (placed.lines == 0) return;
    // The clip must be undone after each label: cairo intersects clips, so without the save and
    // restore the next cell would have nothing left to draw in.
    cairo_save(cr_);
    cairo_rectangle(cr_, box.x, box.y, box.w, box.h);
    cairo_clip(cr_);
    const double right = box.x + box.w;
    for (int row = 0; row < placed.lines; ++row) {
      const roll::Line& line = label.lines[row];
      int first = 0;
      while (first < line.count) {
        // Glyphs past the edge are skipped one by one rather than ending the line, since an
        // overprinted line can return to the left. One that starts inside and crosses the edge is
        // cut by the clip.
        if (layout::GlyphX(placed, row, line.glyphs[first]) >= right) {
          ++first;  // cut at the cell's edge
          continue;
        }
        first = Run(placed, row, line, first, right);
      }
    }
    cairo_restore(cr_);
  }

 private:
  // Draws the glyphs from `first` that go in one run; returns the next one.
  int Run(const layout::Placed& placed, int row, const roll::Line& line, int first, double right) {
    char text[kRunBytes];
    std::size_t used = 0;
    int i = first;
    // The first glyph is added before any test, so a run holds at least one glyph and the loop in
    // Label moves on.
    for (;;) {
      const char* utf8 = cp437::GlyphUtf8(line.glyphs[i].code);
      for (const char* c = utf8; *c; ++c) text[used++] = *c;
      if (++i == line.count || layout::GlyphX(placed, row, line.glyphs[i]) >= right) break;
      const int blanks = Gap(line.glyphs[i - 1], line.glyphs[i]);
      // Leaves room for the blanks and for one more glyph of up to four bytes.
      if (blanks < 0 || used + blanks + 4 > sizeof text) break;
      for (int b = 0; b < blanks; ++b) text[used++] = ' ';
    }
    const roll::Glyph& g = line.glyphs[first];
    pango_layout_set_text(layout_, text, static_cast<int>(used));
    cairo_save(cr_);
    // Only the first glyph is positioned; the others follow by the font's advance, which is why
    // Gap accepts whole steps only. The scale is horizontal, and the text starts `baseline_`
    // higher because Pango draws a layout from its top left corner.
    cairo_translate(cr_, layout::GlyphX(placed, row, g), placed.baseline[row]);
    cairo_scale(cr_, layout::GlyphScale(placed, row, g), 1);
    cairo_move_to(cr_, 0, -baseline_);
    pango_cairo_show_layout(cr_, layout_);
    cairo_restore(cr_);
    return i;
  }

  cairo_t* cr_;
  // Held by reference, so the job must outlive the Page.
  const Job& job_;
  PangoLayout* layout_;
  double baseline_;
};

// Draws up to `max_pages` pages, each ended by cairo_show_page.
void DrawPages(cairo_t* cr, const Job& job, int max_pages, bool paint_white) {
  Page page(cr, job);
  const int per_page = job.sheet->columns * job.sheet->rows;
  roll::Reader reader = roll::Open(job.data, job.size);
  roll::Label label;
  // The starting cell counts for the first page only. With 30 cells and a start of 5, that page
  // takes 25 labels and later ones begin at cell 0.
  int cell = job.start;
  int index = 0;
  for (int number = 0; number < max_pages && number < job.pages; ++number) {
    if (paint_white) {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (job.outline) page.Outlines();
    // Stops at the measured count, so blank labels at the end of the roll are not read, while a
    // blank one in between still uses up its cell. A run without labels still gets its page and
    // outlines.
    for (; cell < per_page && index < job.extent.labels; ++cell, ++index) {
      roll::NextLabel(reader, label);
      page.Label(label, cell);
    }
    cell = 0;
    cairo_show_page(cr);
  }
}

// Finishing the surface can still send output through the write callback, so the surface's status
// is read after it. An earlier error of the context takes precedence, and both objects are
// released either way.
bool Finish(cairo_t* cr, cairo_surface_t* surface, char* reason, std::size_t reason_size) {
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  std::snprintf(reason, reason_size, "%s", cairo_status_to_string(status));
  return false;
}

}  // namespace

bool LoadFont(layout::Font& font, char* reason, std::size_t reason_size) {
  font_map = pango_cairo_font_map_new();
  context = pango_font_map_create_context(font_map);
  // At 72 dpi one point is one unit, matching the page coordinates.
  pango_cairo_context_set_resolution(context, 72);
  pango_context_set_round_glyph_positions(context, FALSE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  description = pango_font_description_from_string(kFamily);
  pango_font_description_set_size(description, 100 * PANGO_SCALE);

  PangoFont* loaded = pango_font_map_load_font(font_map, context, description);
  if (!loaded) {
    std::snprintf(reason, reason_size, "fontconfig offers no font at all; %s is needed", kFamily);
    return false;
  }
  // The font map may hand back a substitute, so the family actually loaded is compared with the
  // one asked for.
  PangoFontDescription* got = pango_font_describe(loaded);
  const char* family = pango_font_description_get_family(got);
  const bool right = family && strcasecmp(family, kFamily) == 0;
  // `family` points into `got`, so the message is written before `got` is freed.
  if (!right) {
    std::snprintf(reason, reason_size, "the font %s is not installed (fontconfig offers %s instead)", kFamily,
                  family ? family : "no name");
  }
  pango_font_description_free(got);
  g_object_unref(loaded);
  if (!right) return false;

  // Ten characters at 100 points: the advance, line pitch and baseline of one point.
  PangoLayout* probe = pango_layout_new(context);
  pango_layout_set_font_description(probe, description);
  pango_layout_set_text(probe, "0000000000", -1);
  PangoRectangle logical;
  pango_layout_get_extents(probe, nullptr, &logical);
  const double scale = 100.0 * PANGO_SCALE;
  // A logical width of 614400 Pango units gives 614400 / 102400 / 10 = 0.6 of the text size as the
  // advance.
  font.advance = logical.width / scale / 10;
  font.line = logical.height / scale;
  font.baseline = pango_layout_get_baseline(probe) / scale;
  g_object_unref(probe);
  return true;
}

// The order matters: the text size and the page count both need the extent, and the text size also
// needs the font figures from LoadFont.
void Prepare(Job& job) {
  job.extent = roll::Measure(job.data, job.size);
  job.text_size = layout::TextSize(job.extent, *job.sheet, job.font);
  const int per_page = job.sheet->columns * job.sheet->rows;
  // Rounds up, counting the skipped cells: a start of 5 with 26 labels at 30 a page gives (5 + 26
  // + 29) / 30 = 2 pages. An empty run still makes one page.
  job.pages = job.extent.labels == 0 ? 1 : (job.start + job.extent.labels + per_page - 1) / per_page;
}

bool WritePdf(const Job& job, cairo_write_func_t write, void* closure, char* reason, std::size_t reason_size) {
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, closure, job.sheet->page_w, job.sheet->page_h);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "lblsheet");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, job.title);
  cairo_t* cr = cairo_create(surface);
  DrawPages(cr, job, job.pages, false);
  return Finish(cr, surface, reason, reason_size);
}

bool WritePng(const Job& job, cairo_write_func_t write, void* closure, char* reason, std::size_t reason_size) {
  // 96 / 72 turns a letter page of 612 by 792 points into 816 by 1056 pixels. The same factor on
  // the context lets DrawPages go on working in points.
  const double scale = kPngDpi / 72;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(job.sheet->page_w * scale)),
                                 static_cast<int>(std::lround(job.sheet->page_h * scale)));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // A new RGB24 image is black, so the page is painted white first.
  DrawPages(cr, job, 1, true);
  cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, write, closure);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  std::snprintf(reason, reason_size, "%s", cairo_status_to_string(status));
  return false;
}

}  // namespace drawing
