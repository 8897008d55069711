// The DOS text files on any bytes: read line by line, each line into a text
// of a length the input picks (so lines are cut at every length, across the
// reader's 8 KiB buffer too), the lines must be those of the DOS text rules;
// then appending one line must cut the file at the first 0x1A of its last
// 128 bytes and add the line after it.
#include <string>
#include <vector>

#include "dos/dosfile.h"
#include "pc/pc.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Halt(int code) { throw code; }

std::string AfterAppend(std::string bytes) {
  std::size_t from = bytes.size() > 128 ? bytes.size() - 128 : 0;
  std::size_t mark = bytes.find('\x1A', from);
  if (mark != std::string::npos) bytes.resize(mark);
  return bytes + "appended\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    fuzz::ScratchDir();
    pc::SetHaltHook(Halt);
    return true;
  }();
  static_cast<void>(ready);
  if (size < 1) return 0;

  // Line lengths: the first byte says how many of the next bytes are lengths.
  std::size_t n_caps = 1 + data[0] % 8;
  if (size < 1 + n_caps) return 0;
  std::vector<std::size_t> caps(data + 1, data + 1 + n_caps);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1 + n_caps, size - 1 - n_caps);
  FUZZ_CHECK(testsupport::WriteFile("FILE.TXT", bytes));

  static dos::TextFile file;
  dos::Assign(file, "file.txt");
  try {
    FUZZ_CHECK(dos::Reset(file) == 0);
    fuzz::DosLineReader model{bytes};
    std::string line(256, '\0');
    for (std::size_t i = 0; !dos::Eof(file); ++i) {
      FUZZ_CHECK(!model.Eof(), "the reader goes on after the end");
      const std::size_t cap = caps[i % caps.size()];
      std::size_t len = 0;
      dos::ReadLine(file, line.data(), cap, len, dos::Where::current());
      const std::string want = model.Line().substr(0, cap);
      FUZZ_CHECK(line.substr(0, len) == want, "line " + std::to_string(i) + ": " + fuzz::Escape(line.substr(0, len)) +
                                                  " want " + fuzz::Escape(want));
    }
    FUZZ_CHECK(model.Eof(), "the reader stops before the end");
    std::size_t len = 1;
    dos::ReadLine(file, line.data(), 255, len, dos::Where::current());
    FUZZ_CHECK(len == 0 && dos::Eof(file), "a line read at the end is not empty");
    dos::Close(file);

    FUZZ_CHECK(dos::Append(file) == 0);
    dos::WriteLn(file, "appended");
    dos::Close(file);
  } catch (int code) {
    fuzz::Fail("a file service ended the program", std::to_string(code));
  }
  const std::string got = testsupport::ReadFile("FILE.TXT");
  FUZZ_CHECK(got == AfterAppend(bytes), fuzz::Escape(got));
  return 0;
}
