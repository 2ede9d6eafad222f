// Comparing and printing lists of Numbers as content sees them: equal to the
// bit, NaN matching NaN, -0 told from +0.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvane::number_lists {

inline bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

inline std::string show(const std::vector<double>& values)
{
    std::string out;
    for (const double v : values) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g ", v);
        out += buffer;
    }
    return out;
}

inline bool sameNumbers(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameNumber(a[i], b[i]))
            return false;
    }
    return true;
}

}  // namespace tolvane::number_lists
