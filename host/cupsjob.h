// One print job to a CUPS queue through libcups, bounded in time so that a
// dead or silent server never holds the caller.
#pragma once

#include <cstddef>

namespace cupsjob {

// The paper a document's pages are laid out for, in points.
struct Paper {
  double width, height;
};

// One job to a CUPS queue; `queue` empty means the default destination.
// `format` is a MIME type: kRaw (bytes reach the printer unchanged) or "application/pdf".
// A job of pages laid out for their own `paper` (label sheets) asks for that
// paper as its media, with print-scaling none, so that a queue of other
// paper neither fits them to its own nor moves them; a raw job has none.
// Every exchange with the server is bounded (10 seconds), so a dead server never
// holds the caller. On failure returns false and copies CUPS's reason
// (cupsLastErrorString, or a reason of our own where CUPS has none, such as
// a server that closed the connection) into `reason`.
inline constexpr const char* kRaw = "application/vnd.cups-raw";

// What the server told of a job it accepted: its id, the queue it is on
// (the default destination by its name), and whether the queue is raw. A
// queue with a driver says so by its make and model ("Generic Text-Only"),
// a raw one as "Local Raw Printer"; a queue that tells neither counts as raw.
struct Accepted {
  int id = 0;
  char queue[256] = "";
  bool raw = true;
  char driver[128] = "";  // the queue's make and model when not raw
};

bool Submit(const char* queue, const char* title, const char* format, const void* data, std::size_t len, char* reason,
            std::size_t reason_size, const Paper* paper = nullptr, Accepted* accepted = nullptr);

namespace cupsjob_testing {
// Shortens the bound so that tests of a silent server need not wait 10 s.
void SetLimitMs(int ms);
}  // namespace cupsjob_testing

}  // namespace cupsjob
