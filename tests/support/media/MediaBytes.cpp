/*
 * Cuts a by-value copy of a byte vector down to a length, or joins spans in order into one new
 * vector, empty without parts.
 */
#include "tests/support/media/MediaBytes.h"

#include "tests/support/abc/BlockCorruption.h"

namespace mediatest {

std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t length)
{
    abctest::truncate(bytes, length);
    return bytes;
}

std::vector<uint8_t> concatenated(std::initializer_list<std::span<const uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace mediatest
