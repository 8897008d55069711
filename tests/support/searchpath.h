// The PATH a test hands the programs it runs. It names only folders the test
// made, so that no program of the project is ever found outside the build
// (an installed package has its own in /usr/bin); the system's tools that a
// child needs (sh, stty, sleep ...) are linked into such a folder.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The system's own `name` (sh, setpriv ...): the first in /usr/bin, /bin,
// /usr/sbin and /sbin, never found along PATH; empty when it is not there
// or is a program of the project.
std::string SystemTool(const std::string& name);

// Links each of `names` from the system into `folder`, made if missing.
// False, saying why, when one cannot be linked.
bool LinkTools(const std::string& folder, const std::vector<std::string>& names, std::string* why);

// The entries of `path` (a PATH value) that are not `own` or a folder below
// it: the outside ones and those that are relative or empty, which name the
// current directory.
std::vector<std::string> EntriesOutside(const std::string& path, const std::string& own);

}  // namespace testsupport
