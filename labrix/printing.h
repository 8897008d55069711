// The two commands on the whole label file: printing it line by line between
// sprocket marks, and emptying it after a confirmation.
#pragma once

namespace labrix {

// The menu key P.
void PrintLabels();
// The menu key D.
void EraseLabelFile();

}  // namespace labrix
