#include "tests/labrix/labrix_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dos/printer.h"
#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "labrix/search.h"
#include "screen/console.h"
#include "screen/windows.h"

namespace labrix_test {

namespace fs = std::filesystem;

std::string Shot::Text(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(Char(c, row));
  return s;
}

std::string Shot::Attrs(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(Attr(c, row));
  return s;
}

Shot ScreenNow() {
  Shot s;
  s.cells.resize(4000);
  for (std::uint16_t i = 0; i < 4000; ++i) s.cells[i] = pc::PeekByte(pc::kColourSeg, i);
  const std::uint16_t cursor = pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor);
  s.cursor_col = (cursor & 0xFF) + 1;
  s.cursor_row = (cursor >> 8) + 1;
  return s;
}

void ShotDisplay::Present() {
  Shot s = ScreenNow();
  s.tones = speaker_.Tones().size();
  s.ms = clock_.Now();
  shots.push_back(std::move(s));
}

bool ScheduledKeyboard::KeyWaiting() {
  ++polls_;
  for (auto it = typed_.begin(); it != typed_.end();) {
    if (it->first > polls_) {
      ++it;
      continue;
    }
    buffer_.push_back(it->second);
    it = typed_.erase(it);
  }
  return !buffer_.empty();
}

std::uint8_t ScheduledKeyboard::ReadCode() {
  if (buffer_.empty()) {
    if (pressed_.empty()) {
      ADD_FAILURE() << "a key is awaited but none is left";
      throw pc::test::Halted{-2};
    }
    auto [code, action] = pressed_.front();
    pressed_.erase(pressed_.begin());
    if (action) action();
    return code;
  }
  const std::uint8_t code = buffer_.front();
  buffer_.erase(buffer_.begin());
  return code;
}

void LabrixTest::UseScheduledKeyboard() {
  pc::Install({&display, &keys, &machine.speaker, &machine.clock});
}

void LabrixTest::SetUp() {
  char tmpl[] = "/tmp/labrix-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  old_cwd = fs::current_path();
  const char* path = std::getenv("PATH");
  old_path = path ? path : "";
  fs::current_path(dir);
  printer = dir + "/printer.out";
  setenv("LABRIX_PRINTER", printer.c_str(), 1);
  setenv("PATH", (dir + "/bin").c_str(), 1);
  machine.Start();
  pc::Install({&display, &machine.keyboard, &machine.speaker, &machine.clock});
  pc::SetHaltHook(pc::test::ThrowHalted);
  console::Start();
  dos::OpenPrinter();
  using namespace labrix;
  dos::SetReportWriter([](const char* text) { console::Write(text); });
  BindFiles();
  CdromDrive = "disc";
  StartDir = dir.c_str();
  LabelStyle.Clear();
  SoundSwitch.Clear();
  CallCount = 0;
  for (CallEntry& e : CallTable) e = CallEntry{};
  LastKey = 0;
  StopFlag = false;
  LookupPath.Clear();
  CommandLine({"disc"});
}

void LabrixTest::TearDown() {
  while (screen::WindowTop) screen::CloseWindow();
  pc::SetHaltHook(nullptr);
  dos::SetReportWriter(nullptr);
  dos::printer_testing::ClosePrinter();
  fs::current_path(old_cwd);
  setenv("PATH", old_path.c_str(), 1);
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

int LabrixTest::Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::test::Halted& h) {
    return h.code;
  }
  return -1;
}

void LabrixTest::CommandLine(const std::vector<std::string>& params) {
  args = {"labrix"};
  args.insert(args.end(), params.begin(), params.end());
  argv.clear();
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  labrix::SetCommandLine(static_cast<int>(args.size()), argv.data());
}

void LabrixTest::WriteFile(const std::string& name, const std::string& bytes) const {
  const fs::path p = fs::path(dir) / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string LabrixTest::ReadFile(const std::string& name) const {
  std::ifstream in(fs::path(dir) / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool LabrixTest::Exists(const std::string& name) const { return fs::exists(fs::path(dir) / name); }

std::string LabrixTest::MakeLookup(const std::string& sub, const std::string& script) const {
  const std::string name = sub + "/qlook";
  WriteFile(name, "#!/bin/sh\n" + script);
  const std::string full = dir + "/" + name;
  chmod(full.c_str(), 0755);
  return full;
}

std::vector<unsigned> LabrixTest::Tones() const {
  std::vector<unsigned> hz;
  for (const pc::test::ToneRecord& t : machine.speaker.Tones()) hz.push_back(t.hz);
  return hz;
}

const Shot& LabrixTest::LastShot(const std::function<bool(const Shot&)>& pred) const {
  for (auto it = display.shots.rbegin(); it != display.shots.rend(); ++it) {
    if (pred(*it)) return *it;
  }
  ADD_FAILURE() << "no screen matched";
  static const Shot blank{std::vector<std::uint8_t>(4000), 0, 0};
  return blank;
}

}  // namespace labrix_test
