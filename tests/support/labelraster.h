// What a roll label printer prints, read back from the commands its driver
// sends it: each label as the dot lines the print head makes, in the order
// they are fed, each line from the head's first dot. The decoders take only the commands the
// printers' published references describe and throw std::runtime_error,
// naming the byte, at any other, so that a driver that sends something new
// is noticed rather than guessed at.
#pragma once

#include <string>
#include <vector>

#include "tests/support/bitmap.h"

namespace testsupport {

// One label as printed, and what the printer was told of its media: the
// LabelWriter's label length (ESC L, in dots), the QL's media width and
// length (ESC i z, in mm; no length on a continuous roll).
struct PrintedLabel {
  Bitmap dots;
  int length_dots = 0;
  int width_mm = 0, length_mm = 0;
};

// A LabelWriter 400/450's raster commands: each label ends at a form feed
// (the short ESC G between labels, ESC E after the last, which after an
// ESC G only moves the label out to be torn off); lines are SYN (as sent) or ETB (run lengths),
// placed by the dot tab (ESC B) and as long as the bytes per line (ESC D).
// The lines are as wide as the print head (672 dots).
std::vector<PrintedLabel> DecodeLabelWriter(const std::string& bytes);
inline constexpr int kLabelWriterDots = 672;

// A QL label printer's raster commands: each label ends at a print command
// (FF, or Ctrl-Z after the last); lines are 'g' (90 bytes) or 'Z' (blank),
// as many as the print information said. The lines are as wide as the print
// head (720 dots), in the order of its pins: pin 0 takes the last byte's
// low bit, so a line's bytes come mirrored.
std::vector<PrintedLabel> DecodeQlRaster(const std::string& bytes);
inline constexpr int kQlDots = 720;

}  // namespace testsupport
