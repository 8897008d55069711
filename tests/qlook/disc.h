// The discs the lookup tests search: a full-size generated one, and where a
// disc keeps its record file.
#pragma once

#include <string>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

using testsupport::ChildResult;
using testsupport::ReadFile;
using testsupport::RunChild;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// The folder of a disc of 515,000 generated stations, made on first use.
const std::string& GeneratedDisc();

// The disc's record file.
std::string DiscFile(const std::string& disc);
