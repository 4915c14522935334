// How the command-line programs meet the machine's limits: a file-size limit
// (ulimit -f) is a failed write like any other, said with its reason and the
// temporary file removed, instead of a signal that ends the program without
// a word; running out of memory anywhere is a message and status 1.
#pragma once

#include <functional>

namespace cli {

// Runs the program's body, named `program` in the message; its status.
int runWithinLimits(const char* program, const std::function<int()>& body);

} // namespace cli
