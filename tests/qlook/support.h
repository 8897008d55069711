// Helpers of the lookup tests: child processes, temporary folders and
// sample discs on disk.
#pragma once

#include <string>
#include <vector>

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal number
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs argv[0] with the arguments, in `cwd`, feeding `input` on standard
// input; a child still running after `timeout_ms` is killed.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::string& input = "", int timeout_ms = 20000);

// A fresh folder under /tmp that any user may enter, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The folder of a disc of 515,000 generated stations, made on first use.
const std::string& GeneratedDisc();

// The disc's record file.
std::string DiscFile(const std::string& disc);
