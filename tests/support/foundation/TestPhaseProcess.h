// Runs one test of the current test program again, in a process of its own:
// for cases whose subject is what survives a process (data a first run
// leaves on disk for a second). The child runs the named test only (a
// DISABLED_ phase of the same suite, so that it never runs on its own)
// with the given environment variables added; the answer is its exit
// status: 0 when the phase passed, -1 when it could not be started or
// ended by a signal.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

int runTestPhaseInChild(const std::string& fullTestName,
                        const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace testsupport
