#pragma once

// Damage done to a built block on purpose: patched, spliced or cut bytes.
// Each helper throws std::out_of_range for a position outside the block.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace abctest {

void patchByte(std::vector<uint8_t>& block, size_t offset, uint8_t value);
void patchBytes(std::vector<uint8_t>& block, size_t offset, std::span<const uint8_t> bytes);
// Replaces `length` bytes at `offset` with `bytes` (which may be longer or shorter).
void splice(std::vector<uint8_t>& block, size_t offset, size_t length, std::span<const uint8_t> bytes);
void truncate(std::vector<uint8_t>& block, size_t length);
// Length in bytes of the variable-length integer that starts at `offset`
// (at most five bytes, as a reader takes it).
size_t varintLength(const std::vector<uint8_t>& block, size_t offset);

}  // namespace abctest
