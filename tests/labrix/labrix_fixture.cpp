/*
 * Lets tests call the program's procedures inside the test process. SetUp points the environment
 * at the scratch folder, installs the test devices and resets the program's global variables,
 * which would otherwise carry over from one test to the next. A test then calls procedures through
 * Run, which turns a halt into an exit code, while the display stores a picture at each Present.
 * TearDown closes what is still open and takes the hooks out again.
 */
#include "tests/labrix/labrix_fixture.h"

#include <sys/stat.h>

#include <cstdlib>

#include "dos/printer.h"
#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "labrix/search.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/support/files.h"

namespace labrix_test {

void ShotDisplay::Present() {
  Shot s;
  // Fills only the base part of the picture; the tone count and the time are added from the
  // devices below.
  static_cast<testsupport::Shot&>(s) = EmulatedScreen();
  s.tones = speaker_.Tones().size();
  s.ms = clock_.Now();
  shots.push_back(std::move(s));
}

void LabrixTest::SetUp() {
  const char* path = std::getenv("PATH");
  // Copied before setenv below, which may invalidate the pointer from getenv. An unset PATH comes
  // back as an empty one in TearDown.
  old_path = path ? path : "";
  scratch.Enter();
  printer = dir + "/printer.out";
  setenv("LABRIX_PRINTER", printer.c_str(), 1);
  setenv("PATH", (dir + "/bin").c_str(), 1);
  machine.Start();
  pc::Install({&display, &machine.keyboard, &machine.speaker, &machine.clock});
  // A halt throws instead of ending the process, which would take the whole test program with it.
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
  setenv("PATH", old_path.c_str(), 1);
}

int LabrixTest::Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::test::Halted& h) {
    // Other exceptions pass through to the test framework.
    return h.code;
  }
  return -1;
}

void LabrixTest::CommandLine(const std::vector<std::string>& params) {
  args = {"labrix"};
  args.insert(args.end(), params.begin(), params.end());
  argv.clear();
  // The pointers lead into the strings of `args`, so that vector must be complete first: growing
  // it later could move them. For {"disc"} the count passed is 2 and argv has three entries, the
  // last one null.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  labrix::SetCommandLine(static_cast<int>(args.size()), argv.data());
}

void LabrixTest::WriteFile(const std::string& name, const std::string& bytes) const {
  testsupport::WriteFile(scratch / name, bytes);
}

std::string LabrixTest::ReadFile(const std::string& name) const { return testsupport::ReadFile(scratch / name); }

bool LabrixTest::Exists(const std::string& name) const { return testsupport::Exists(scratch / name); }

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
  // Searches from the newest picture backwards.
  for (auto it = display.shots.rbegin(); it != display.shots.rend(); ++it) {
    if (pred(*it)) return *it;
  }
  ADD_FAILURE() << "no screen matched";
  // Static, so that the returned reference stays valid after the failure is recorded.
  static const Shot blank;
  return blank;
}

}  // namespace labrix_test
