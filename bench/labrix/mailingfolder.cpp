/*
 * Builds the folder that the label-program benchmarks run in, and starts child processes for them
 * to time. Setup fills the folder once; each lookup then makes a new capture file and hands its
 * descriptor to the general spawn routine, which returns only after the child has ended.
 */
#include "bench/labrix/mailingfolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/child.h"
#include "tools/calldb/generator.h"

extern char** environ;

namespace labrixbench {

MailingFolder MakeMailingFolder(const std::string& path, int count, const std::string& qlook,
                                const std::string& lblsheet, const std::string& mkcalldb) {
  MailingFolder folder{path, {}};
  std::filesystem::create_directories(path + "/bin");
  // copy_file throws when the target exists, so the folder must not already hold these programs.
  std::filesystem::copy_file(qlook, path + "/bin/qlook");
  if (!lblsheet.empty()) std::filesystem::copy_file(lblsheet, path + "/bin/lblsheet");
  if (testsupport::RunChild({mkcalldb, path + "/disc", "--count", "3000"}).status != 0) std::abort();
  std::ofstream list(path + "/TOLV.LBL", std::ios::binary);
  for (int n = 0; n < count; ++n) {
    // Stations are numbered from 0 and the disc holds 3,000, so a count above that would list
    // calls the disc lacks.
    folder.calls.push_back(GeneratedStation(static_cast<std::uint32_t>(n)).call);
    list << "1$" << folder.calls.back() << "$\r\n";
  }
  return folder;
}

int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made on descriptor 1 is not close-on-exec, so it survives into the child even when
  // `out` itself does not.
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Stays -1 when the spawn fails; its low seven bits are then all set, which WIFEXITED does not
  // take for an exit, so -1 is returned.
  int status = -1;
  if (error == 0) waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SpawnLookup(const std::string& qlook, const std::string& call, const std::string& capture) {
  // O_EXCL below refuses an existing file, so the old capture has to go first.
  unlink(capture.c_str());
  const int out = open(capture.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const int status = Spawn({qlook, call, "null"}, {}, out);
  close(out);
  return status;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace labrixbench
