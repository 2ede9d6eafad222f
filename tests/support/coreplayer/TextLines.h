// The lines of a recorded text (trace output, event logs), without their
// line ends: what the headless movie tests compare against their expected
// sequences.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace coreplayer_test {

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace coreplayer_test
