/*
 * Edits the bytes of a finished block in place, checking the position first so that a rejected
 * call leaves the block unchanged. Nothing else in the block is adjusted: counts and offsets
 * stored elsewhere keep their old values.
 */
#include "tests/support/abc/BlockCorruption.h"

#include <algorithm>
#include <stdexcept>

namespace abctest {

namespace {

constexpr size_t kMaxVarintBytes = 5;

void checkRange(const std::vector<uint8_t>& block, size_t offset, size_t length)
{
    // Subtracting instead of adding offset and length keeps a huge length from wrapping round.
    // With 10 bytes, offset 8 and length 3 fail (3 > 2), while offset 10 with length 0 passes,
    // which lets splice append.
    if (offset > block.size() || length > block.size() - offset)
        throw std::out_of_range("position outside the block");
}

}  // namespace

void patchByte(std::vector<uint8_t>& block, size_t offset, uint8_t value)
{
    checkRange(block, offset, 1);
    block[offset] = value;
}

void patchBytes(std::vector<uint8_t>& block, size_t offset, std::span<const uint8_t> bytes)
{
    checkRange(block, offset, bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

void splice(std::vector<uint8_t>& block, size_t offset, size_t length, std::span<const uint8_t> bytes)
{
    checkRange(block, offset, length);
    const auto at = block.begin() + static_cast<std::ptrdiff_t>(offset);
    block.erase(at, at + static_cast<std::ptrdiff_t>(length));
    // The erase invalidated `at`, so the position is computed again.
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin(), bytes.end());
}

void truncate(std::vector<uint8_t>& block, size_t length)
{
    checkRange(block, 0, length);
    block.resize(length);
}

size_t varintLength(const std::vector<uint8_t>& block, size_t offset)
{
    checkRange(block, offset, 1);
    size_t n = 0;
    while (n < kMaxVarintBytes && offset + n < block.size()) {
        // The byte without a continuation bit is counted too: 0x85 0x01 gives 2.
        if (!(block[offset + n++] & 0x80))
            break;
    }
    return n;
}

}  // namespace abctest
