// The fixture of the bitmap tests: the page heap, a fake player with its
// bitmap cache, bitmaps over SWF tags held in exactly sized data blocks (so
// that a read past a tag's bytes shows under ASan), and pixel probes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "player/classic/model/SParser.h"
#include "player/classic/model/SharedDataRef.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/swf/SwfTagWriter.h"

namespace raster_test {

// A block that owns an exact copy of the bytes, one reference.
SharedDataRef* ownedBlock(std::span<const uint8_t> bytes);

// A parser over an exactly sized copy of bytes.
class ParserOver {
public:
    explicit ParserOver(std::span<const uint8_t> bytes)
    {
        SharedDataRef* block = ownedBlock(bytes);
        parser.shareBlock(block, 0, static_cast<int32_t>(bytes.size()));
        SharedDataRef::release(block);
    }
    SParser parser;
};

// The 32-bit word of a kind-5 (or kind-6 free) bitmap at (x, y), read
// under a lock; 0 when the pixels cannot be had.
uint32_t wordAt(SBitmapCore* bitmap, int32_t x, int32_t y);
// The byte at (x, y) of an 8-bit bitmap.
uint8_t byteAt(SBitmapCore* bitmap, int32_t x, int32_t y);
// Every pixel of a kind-5 bitmap in row order (empty without pixels).
std::vector<uint32_t> allWords(SBitmapCore* bitmap);

// 0xAARRGGBB.
constexpr uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A bitmap over a tag that stands after a few other bytes in its movie
    // block; owned by the fixture.
    SBitmapCore* tagBitmap(const swftest::SwfTag& tag);
    SBitmapCore* tagBitmap(std::span<const uint8_t> tagBytes);
    // A fixture-owned empty bitmap.
    SBitmapCore* emptyBitmap();
    // A fixture-owned kind-5 bitmap filled with the words given (row order).
    SBitmapCore* argbBitmap(int32_t width, int32_t height, std::span<const uint32_t> words);
    // Deletes a fixture-owned bitmap now.
    void destroy(SBitmapCore* bitmap);

    // A synchronous decode of a tag bitmap, as the player asks for it.
    void decode(SBitmapCore* bitmap, bool headerOnly = false, ScriptPlayer* movie = nullptr)
    {
        bitmap->decode(&player, movie, headerOnly);
    }

    FakeRasterPlayer player;
    BitmapCache& cache() { return player.m_bitmapCache; }

private:
    std::vector<SBitmapCore*> m_bitmaps;
};

}  // namespace raster_test
