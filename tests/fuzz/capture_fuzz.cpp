// One lookup of the search whose capture file holds any bytes: the label
// file must gain exactly the block that lines 7 to 10 of the capture file
// give by the DOS text rules, or nothing for "call:", "*** C", "improper
// format" and an address of only blanks and commas.
//
// The lookup program is not started: this file's RunLookup stands in for
// the platform's and writes the input as the capture file, so that every run
// is fast and the same.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dos/lookupchild.h"
#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/search.h"
#include "pc/pc.h"
#include "screen/console.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string capture;

void Halt(int code) { throw code; }

std::string Expected(const std::string& full_call, bool plain) {
  fuzz::DosLineReader reader{capture};
  for (int i = 0; i < 6; ++i) reader.Line();
  const std::string line7 = reader.Line().substr(0, 31);
  for (const char* no_label : {"call:", "*** C", "improper format"}) {
    if (line7.rfind(no_label, 0) == 0) return "";
  }
  std::string block = plain ? "* * " + full_call + " * *" : "\x0E* " + full_call + " *";
  block += "\r\n";
  bool blank = true;
  for (int i = 0; i < 3; ++i) {
    const std::string line = reader.Line().substr(0, 31);
    blank = blank && line.find_first_not_of(" ,") == std::string::npos;
    block += line + "\r\n";
  }
  return blank ? "" : block + "\r\n\r\n";
}

}  // namespace

namespace dos {
ChildEnd RunLookup(const char*, const char*, std::size_t, const char* capture_file) {
  FUZZ_CHECK(testsupport::WriteFile(capture_file, capture));
  return {ChildEnd::How::kExited, 0};
}
}  // namespace dos

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    const std::string& dir = fuzz::ScratchDir();
    mkdir("disc", 0755);
    pc::PowerOn();
    pc::SetHaltHook(Halt);
    console::Start();
    console::Window(22, 9, 57, 17);  // the search window's interior: scrolling a whole screen is slow
    labrix::BindFiles();
    labrix::StartDir = dir.c_str();
    labrix::CdromDrive = (dir + "/disc").c_str();
    labrix::LookupPath = (dir + "/disc/qlook").c_str();
    return true;
  }();
  static_cast<void>(ready);
  if (size < 1) return 0;

  const bool plain = data[0] & 1;
  labrix::LabelStyle = plain ? "1" : "";
  capture.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string before = "\x0E* OLD *\r\n\r\n\r\n\r\n\r\n\r\n";
  FUZZ_CHECK(testsupport::WriteFile("LABRIX.LBL", before));
  labrix::CallEntry entry;
  entry.Call = "N0CALL";
  entry.FullCall = "QQ1/N0CALL";
  try {
    labrix::SearchCall(entry);
  } catch (int code) {
    fuzz::Fail("the lookup ended the program", std::to_string(code));
  }
  const std::string got = testsupport::ReadFile("LABRIX.LBL");
  const std::string want = before + Expected("QQ1/N0CALL", plain);
  FUZZ_CHECK(got == want,
             "capture " + fuzz::Escape(capture) + "\n got " + fuzz::Escape(got) + "\nwant " + fuzz::Escape(want));
  char cwd[4096];
  FUZZ_CHECK(getcwd(cwd, sizeof cwd) && fuzz::ScratchDir() == cwd, "not back in the start directory");
  return 0;
}
