// The label sheets drawn with cairo and Pango, in DejaVu Sans Mono: the
// whole run as PDF pages, or its first page as a 96 dpi PNG preview.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "tools/labelsheet/labellayout.h"
#include "tools/labelsheet/rollreader.h"
#include "tools/labelsheet/sheettable.h"

namespace drawing {

// Asks fontconfig for DejaVu Sans Mono and takes its figures, unhinted so
// that widths are exact. False, saying which font was offered instead, when
// it is not there.
bool LoadFont(layout::Font& font, char* reason, std::size_t reason_size);

// One run of labels on a sheet. Fill the first part, then Prepare.
struct Job {
  const std::uint8_t* data;
  std::size_t size;
  const sheets::Sheet* sheet;
  int start;      // the first cell used, 0 first
  double dx, dy;  // points, right and down
  bool outline;
  const char* title;
  layout::Font font;
  // Set by Prepare.
  roll::Extent extent;
  double text_size;
  int pages;
};
void Prepare(Job& job);

// The pages through `write`; false with cairo's reason when a write failed.
bool WritePdf(const Job& job, cairo_write_func_t write, void* closure, char* reason, std::size_t reason_size);
bool WritePng(const Job& job, cairo_write_func_t write, void* closure, char* reason, std::size_t reason_size);

}  // namespace drawing
