// lblsheet's rolls printed through the roll printers' own Debian drivers, as
// queues of a private CUPS server: what each driver hands its printer,
// decoded from the printer's raster commands, is lblsheet's page as poppler
// draws it at the printer's 300 dpi, turned as lblsheet(1) says, every text
// line within 2 dots; and the printer is told of the roll's own label.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/cupsserver.h"
#include "tests/support/files.h"
#include "tests/support/labelraster.h"
#include "tests/support/pdf.h"
#include "tests/support/scratch.h"
#include "tests/tools/labelsheet/sheetcheck.h"

namespace {

using testsupport::Bitmap;
using testsupport::ChildResult;
using testsupport::CupsServer;
using testsupport::PrintedLabel;
using testsupport::ReadFile;
using testsupport::RunChild;
using testsupport::WriteFile;

constexpr int kDpi = 300;
constexpr int kNear = 2;  // dots

// How CUPS turns lblsheet's landscape page onto the driver's portrait one.
enum class Turn { kClockwise, kCounterClockwise };

Turn Back(Turn turn) { return turn == Turn::kClockwise ? Turn::kCounterClockwise : Turn::kClockwise; }

Bitmap Turned(const Bitmap& b, Turn turn) {
  Bitmap t = testsupport::BlankBitmap(b.height, b.width);
  for (int y = 0; y < t.height; ++y) {
    for (int x = 0; x < t.width; ++x) {
      const bool dot = turn == Turn::kClockwise ? b.At(y, b.height - 1 - x) : b.At(b.width - 1 - y, x);
      t.dots[static_cast<std::size_t>(y) * t.width + x] = dot;
    }
  }
  return t;
}

struct Box {
  int left, top, right, bottom;
};

// The text lines of a picture: its rows of ink, parted by rows of none,
// each as the box of its ink, measured from the top-left corner of all the
// ink (where the label lies on the print head is the printer's own
// business).
std::vector<Box> Lines(const Bitmap& b) {
  std::vector<Box> lines;
  bool in_line = false;
  for (int y = 0; y < b.height; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < b.width; ++x) {
      if (!b.At(x, y)) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) {
      in_line = false;
      continue;
    }
    if (!in_line) lines.push_back(Box{first, y, last, y});
    in_line = true;
    Box& line = lines.back();
    line.left = std::min(line.left, first);
    line.right = std::max(line.right, last);
    line.bottom = y;
  }
  if (lines.empty()) return lines;
  int left = lines[0].left;
  for (const Box& line : lines) left = std::min(left, line.left);
  const int top = lines[0].top;
  for (Box& line : lines) line = Box{line.left - left, line.top - top, line.right - left, line.bottom - top};
  return lines;
}

std::string Text(const Box& b) {
  char text[80];
  std::snprintf(text, sizeof text, "[%d,%d %d,%d]", b.left, b.top, b.right, b.bottom);
  return text;
}

void ExpectSameLines(const Bitmap& printed, const Bitmap& drawn, const std::string& what) {
  const std::vector<Box> want = Lines(drawn);
  const std::vector<Box> got = Lines(printed);
  ASSERT_FALSE(want.empty()) << what;
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Box& g = got[i];
    const Box& w = want[i];
    const bool near = std::abs(g.left - w.left) <= kNear && std::abs(g.top - w.top) <= kNear &&
                      std::abs(g.right - w.right) <= kNear && std::abs(g.bottom - w.bottom) <= kNear;
    EXPECT_TRUE(near) << what << " line " << i + 1 << ": printed " << Text(g) << ", drawn " << Text(w);
  }
}

// An address label, and the three QSO labels of a station of seven
// contacts: heading, column line, up to three contacts, closing line.
std::string Labels() {
  const std::string columns = "DATE    UTC  BAND  MODE     RST\r\n";
  const char* contacts[] = {
      "02JUN24 1423 20M   FT4      -12", "02JUN24 1431 20M   FT8      -07", "03JUN24 0112 40M   CW       599",
      "05JUN24 2240 17M   SSB      59",  "11JUN24 1805 15M   FT8      +02", "12JUN24 0930 30M   RTTY     599",
      "20JUN24 2359 6M    FM       55",
  };
  std::string bytes = Block("K0BBC", "ADA Q ABERNATHY", "1 MAPLE ST", "SPRINGDALE, OH 00000");
  for (int label = 0; label < 3; ++label) {
    bytes += "K0BBC " + std::to_string(label + 1) + "/3\r\n" + columns;
    for (int row = 0; row < 3; ++row) {
      const int n = 3 * label + row;
      bytes += std::string(n < 7 ? contacts[n] : "") + "\r\n";
    }
    bytes += "PSE QSL TNX 73\r\n";
  }
  return bytes;
}

// A printer's driver as lpinfo -m names it, the backend its queue prints
// through, how its printer's commands are read, and how CUPS turns the page
// onto the driver's (as lblsheet(1) says).
struct Driver {
  const char* model;
  CupsServer::Answer answer;
  std::vector<PrintedLabel> (*decode)(const std::string&);
  Turn turn;
};
const Driver kLabelWriter{"dymo:0/cups/model/lw450.ppd", CupsServer::Answer::kReady, testsupport::DecodeLabelWriter,
                          Turn::kClockwise};
const Driver kQl{"ptouch:0/ppd/ptouch-driver/Brother-QL-570-ptouch-ql.ppd", CupsServer::Answer::kNothing,
                 testsupport::DecodeQlRaster, Turn::kCounterClockwise};

// What the printer is told of its label: the LabelWriter its length in
// dots, the QL its width and length in mm.
struct Told {
  int length_dots, width_mm, length_mm;
};

struct Roll {
  const char* sheet;
  std::vector<std::string> options;
  const Driver& driver;
  std::vector<std::string> queue_defaults;
  Told told;
  // A continuous roll's label: the lines fed, which are the length asked
  // for less the ends the driver leaves unprinted (8.4 points each).
  int fed_lines;
};

TEST(RollPrintersTest, EachRollPrintsThroughItsPrintersDriverAsTheManPageSays) {
  if (!CupsServer::Installed() || access("/usr/lib/cups/driver/dymo", X_OK) != 0 ||
      access("/usr/lib/cups/driver/ptouch", X_OK) != 0)
    GTEST_SKIP() << "CUPS or the label printers' drivers are not installed (Debian packages cups, "
                    "printer-driver-dymo, printer-driver-ptouch)";
  CupsServer server;
  std::string reason;
  ASSERT_TRUE(server.Start(&reason)) << reason;
  constexpr double kTapeMm = 150;
  const int tape_lines = static_cast<int>(kTapeMm / 25.4 * kDpi - 2 * 8.4 / 72 * kDpi + 0.5);
  const Roll rolls[] = {
      {"30252", {}, kLabelWriter, {}, {1050, 0, 0}, 0},  // 3.5 inches at 300 dpi
      {"DK-1201", {}, kQl, {"MediaType=Labels"}, {0, 29, 90}, 0},
      {"DK-22205", {"--length", "150mm"}, kQl, {"MediaType=Tape"}, {0, 62, 0}, tape_lines},
  };
  testsupport::ScratchDir dir;
  WriteFile(dir / "LABRIX.LBL", Labels());
  for (const Roll& roll : rolls) {
    SCOPED_TRACE(roll.sheet);
    const std::string queue = std::string("roll-") + roll.sheet;
    const std::string received =
        server.AddDriverQueue(queue, roll.driver.model, roll.queue_defaults, roll.driver.answer, &reason);
    ASSERT_FALSE(received.empty()) << reason;
    const std::string pdf = dir / (queue + ".pdf");
    std::vector<std::string> args{LBLSHEET_PATH, dir / "LABRIX.LBL", pdf, "--sheet", roll.sheet, "--print", queue};
    args.insert(args.end(), roll.options.begin(), roll.options.end());
    const ChildResult r = RunChild(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(server.WaitJobsDone(60000, &reason)) << reason;

    const std::vector<PrintedLabel> printed = roll.driver.decode(ReadFile(received));
    ASSERT_EQ(printed.size(), 4u) << "an address label and three QSO labels";
    for (std::size_t page = 0; page < printed.size(); ++page) {
      const PrintedLabel& label = printed[page];
      const std::string what = std::string(roll.sheet) + " label " + std::to_string(page + 1);
      EXPECT_EQ(label.length_dots, roll.told.length_dots) << what;
      EXPECT_EQ(label.width_mm, roll.told.width_mm) << what;
      EXPECT_EQ(label.length_mm, roll.told.length_mm) << what;
      if (roll.fed_lines) {
        EXPECT_NEAR(label.dots.height, roll.fed_lines, kNear) << what;
      }
      const Bitmap drawn = testsupport::DrawPdfPage(pdf, static_cast<int>(page) + 1, kDpi);
      // The label as printed, turned back, is the page.
      ExpectSameLines(Turned(label.dots, Back(roll.driver.turn)), drawn, what);
    }
  }
}

}  // namespace
