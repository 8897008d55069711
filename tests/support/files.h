// Whole files, read and written as bytes.
#pragma once

#include <string>

namespace testsupport {

// Makes the folders on the way as needed; false when the file cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);
// Everything in the file; empty when there is none.
std::string ReadFile(const std::string& path);
// Anything under that name, a dangling link too.
bool Exists(const std::string& path);

}  // namespace testsupport
