// A reader over a copy of bytes in a heap buffer of exactly their size, so
// that a read past the bytes fails under the asan preset.
#pragma once

#include "player/classic/model/SParser.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace sparsertest {

// A reader over a copy of bytes in a buffer of exactly their size. length is
// the announced length (the byte count unless given); the tag ends at the
// end of the bytes unless given.
class Block {
public:
    explicit Block(const std::vector<uint8_t>& bytes) : Block(bytes, static_cast<int32_t>(bytes.size())) {}
    Block(const std::vector<uint8_t>& bytes, int32_t length)
        : m_bytes(bytes.empty() ? nullptr : new uint8_t[bytes.size()]) {
        if (!bytes.empty()) {
            std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
        }
        parser.adoptData(SharedDataRef::createOver(m_bytes.get(), static_cast<int32_t>(bytes.size()), length));
        parser.m_tagEnd = static_cast<int32_t>(bytes.size());
    }

private:
    std::unique_ptr<uint8_t[]> m_bytes;

public:
    SParser parser;
};

}  // namespace sparsertest
