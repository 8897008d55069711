// A fresh folder for one test (or one run), removed with everything in it
// when it goes, whatever modes the test left on what it holds.
#pragma once

#include <string>

namespace testsupport {

class ScratchDir {
 public:
  // Under `base`; every user may enter and read it, only its owner write.
  explicit ScratchDir(const std::string& base = "/tmp");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // `rel` inside the folder; an absolute `rel` stays as it is.
  std::string operator/(const std::string& rel) const;
  // The folder is the current directory until it goes.
  void Enter();

 private:
  std::string path_;
  std::string left_;  // the directory Enter left
};

}  // namespace testsupport
