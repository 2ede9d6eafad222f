#include "vm/values/numbers/PowersOfTen.h"

#include <array>
#include <bit>

namespace tolvane {
namespace {

using u128 = unsigned __int128;

// A small exact integer for building the table at compile time, 64-bit words
// least significant first.
struct WideInteger {
    static constexpr int kWords = 18;
    uint64_t words[kWords] = {};
    int count = 1;

    constexpr int bitLength() const
    {
        return (count - 1) * 64 + (64 - std::countl_zero(words[count - 1]));
    }

    constexpr void multiplySmall(uint64_t factor)
    {
        u128 carry = 0;
        for (int i = 0; i < count; ++i) {
            const u128 value = u128{words[i]} * factor + carry;
            words[i] = static_cast<uint64_t>(value);
            carry = value >> 64;
        }
        if (carry)
            words[count++] = static_cast<uint64_t>(carry);
    }

    constexpr void divideSmall(uint64_t divisor)
    {
        u128 remainder = 0;
        for (int i = count - 1; i >= 0; --i) {
            const u128 value = (remainder << 64) | words[i];
            words[i] = static_cast<uint64_t>(value / divisor);
            remainder = value % divisor;
        }
        while (count > 1 && words[count - 1] == 0)
            --count;
    }

    // Bits [bit, bit + 64) as one word, bit >= 0.
    constexpr uint64_t bitsFrom(int bit) const
    {
        const int word = bit / 64;
        const int shift = bit % 64;
        uint64_t value = word < count ? words[word] >> shift : 0;
        if (shift && word + 1 < count)
            value |= words[word + 1] << (64 - shift);
        return value;
    }

    // The top 128 bits (truncated) and the exponent of their lowest bit.
    constexpr PowerOfTen128 top128(int extraExponent) const
    {
        const int low = bitLength() - 128;
        if (low >= 0)
            return PowerOfTen128{bitsFrom(low + 64), bitsFrom(low), low + extraExponent};
        // Fewer than 128 bits: the value fits two words and moves up whole.
        const u128 value = (u128{count > 1 ? words[1] : 0} << 64 | words[0]) << -low;
        return PowerOfTen128{static_cast<uint64_t>(value >> 64), static_cast<uint64_t>(value), low + extraExponent};
    }
};

constexpr std::array<PowerOfTen128, kPowerCount128> makePowers()
{
    std::array<PowerOfTen128, kPowerCount128> table{};
    // 10^q = 5^q * 2^q for q >= 0.
    WideInteger power;
    power.words[0] = 1;
    for (int q = 0; q <= kMaxPower128; ++q) {
        table[q - kMinPower128] = power.top128(q);
        power.multiplySmall(5);
    }
    // 10^-n = 2^-n * 2^-K * floor(2^K / 5^n), where floor(floor(x / 5) / 5)
    // = floor(x / 25) keeps every step exact; K leaves 128 bits at n = 342.
    constexpr int kScaleBits = 1024;
    WideInteger reciprocal;
    reciprocal.words[kScaleBits / 64] = 1;
    reciprocal.count = kScaleBits / 64 + 1;
    for (int n = 1; n <= -kMinPower128; ++n) {
        reciprocal.divideSmall(5);
        table[-n - kMinPower128] = reciprocal.top128(-n - kScaleBits);
    }
    return table;
}

constexpr std::array<PowerOfTen128, kPowerCount128> kTable = makePowers();

static_assert(kTable[0 - kMinPower128].hi == uint64_t{1} << 63 && kTable[0 - kMinPower128].binaryExponent == -127);
static_assert(kTable[1 - kMinPower128].hi == uint64_t{5} << 61 && kTable[1 - kMinPower128].binaryExponent == -124);

}  // namespace

constinit const std::array<PowerOfTen128, kPowerCount128> kPowersOfTen128 = kTable;

}  // namespace tolvane
