// The mutations of the AMF readers' bounded fuzz, shared by every reader
// of encoded values under test (byte arrays, the classic coder, the pipes of
// a native process): a fixed seed gives the same inputs on every run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Rounds of a fuzz: ZINTH_AMF_FUZZ_ITERATIONS when set to a positive
// number, else 1500.
inline uint32_t amfFuzzIterations()
{
    const char* text = std::getenv("ZINTH_AMF_FUZZ_ITERATIONS");
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? static_cast<uint32_t>(value) : 1500;
}

// One mutation of a few kinds: flipped bits, random bytes, inserted and
// removed runs, a run repeated, huge counts written over a position, the
// tail cut, another seed spliced in.
inline Bytes mutateAmf(const Bytes& seed, const std::vector<Bytes>& all, std::mt19937& rng)
{
    Bytes out = seed;
    std::uniform_int_distribution<int> steps(1, 4);
    const int count = steps(rng);
    for (int step = 0; step < count; ++step) {
        const size_t size = out.size();
        const size_t at = size ? rng() % size : 0;
        switch (rng() % 8) {
        case 0:
            if (size)
                out[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (size)
                out[at] = static_cast<uint8_t>(rng());
            break;
        case 2: {
            Bytes run(1 + rng() % 8);
            for (uint8_t& b : run)
                b = static_cast<uint8_t>(rng());
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            break;
        }
        case 3:
            if (size) {
                const size_t n = std::min<size_t>(size - at, 1 + rng() % 16);
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(at),
                          out.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            break;
        case 4:
            if (size) {
                const size_t n = std::min<size_t>(size - at, 1 + rng() % 32);
                const Bytes run(out.begin() + static_cast<std::ptrdiff_t>(at),
                                out.begin() + static_cast<std::ptrdiff_t>(at + n));
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            }
            break;
        case 5: {
            // Huge U29s (the largest, and 2^27 - 1 inline), or a U32 / U16
            // of all ones.
            static const Bytes kHuge[] = {{0xBF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF},
                                          {0x7F, 0xFF, 0xFF, 0xFF}};
            const Bytes& huge = kHuge[rng() % 4];
            for (size_t i = 0; i < huge.size() && at + i < out.size(); ++i)
                out[at + i] = huge[i];
            break;
        }
        case 6:
            out.resize(at);
            break;
        default: {
            const Bytes& other = all[rng() % all.size()];
            if (!other.empty()) {
                const size_t from = rng() % other.size();
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at),
                           other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            }
            break;
        }
        }
    }
    return out;
}

}  // namespace testsupport
