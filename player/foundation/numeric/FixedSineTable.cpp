#include "player/foundation/numeric/FixedSineTable.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Taylor series of the sine for |x| <= 2.3; its rounding error stays below
// 1e-14, about 2e-5 at the table's 2^31 scale.
constexpr double taylorSine(double x) {
    double sum = 0.0;
    double term = x;
    for (int n = 1; n < 40; n += 2) {
        sum += term;
        term = -term * x * x / ((n + 1) * (n + 2));
    }
    return sum;
}

// Every entry whose exact value is not an integer lies at least 8e-4 away from
// the nearest integer, so adding 1e-4 before truncating makes the exact
// entries (sin 30 degrees = 0.5) come out right without moving any other.
constexpr double kTruncationGuard = 1e-4;

constexpr std::array<uint32_t, kFixedSineTableSize> buildFixedSineTable() {
    std::array<uint32_t, kFixedSineTableSize> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const double radians = static_cast<double>(i) * kPi / 720.0;
        table[i] = static_cast<uint32_t>(taylorSine(radians) * 2147483648.0 + kTruncationGuard);
    }
    table[360] = 0x80000000u;
    return table;
}

}  // namespace

constexpr std::array<uint32_t, kFixedSineTableSize> gFixedSineTable = buildFixedSineTable();

static_assert(gFixedSineTable[0] == 0);
static_assert(gFixedSineTable[120] == 0x40000000u);
