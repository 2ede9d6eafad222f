#pragma once
// A fixture with a glyph buffer over a counting memory record: the buffer is
// destroyed after each test and no block may be left behind.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/text/TestMemory.h"
#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk::test {

class GlyphBufferTest : public ::testing::Test {
protected:
    TestMemory memory;
    tykStatus status = 0;
    tykGlyphBuffer* buffer = nullptr;

    void SetUp() override;
    void TearDown() override;

    // A fresh empty buffer in place of the current one.
    void reset();
    // Appends UTF-16 text, its first unit at character index firstIndex.
    void append(const std::u16string& text, std::uint32_t firstIndex = 0, tykGlyphBuffer* into = nullptr);
    // The codes of the glyphs of b (the fixture's buffer by default).
    std::u32string codes(const tykGlyphBuffer* b = nullptr) const;
};

} // namespace tyk::test
