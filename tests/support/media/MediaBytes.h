#pragma once

// Whole files cut or joined: a truncated fixture, junk before a stream, an
// ID3 tag before MP3 frames.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace mediatest {

// The first `length` bytes; throws std::out_of_range beyond the end.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t length);
// The parts one after the other.
std::vector<uint8_t> concatenated(std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace mediatest
