/*
 * Builds, owns and probes the bitmaps that the tests work on. SetUp brings the collected heap up
 * before a test makes anything, and TearDown deletes the remaining bitmaps before it takes the
 * heap down. Bitmaps come either from SWF tag bytes copied into a shared block or from words
 * written straight into allocated pixels; both kinds are entered in one list, which decides what
 * TearDown deletes. The free probe functions read pixels between a lock and its unlock.
 */
#include "BitmapTest.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/SystemAlloc.h"

namespace raster_test {

SharedDataRef* ownedBlock(std::span<const uint8_t> bytes)
{
    // An empty span still asks for one byte, so the block stands over a real allocation while its
    // size stays 0.
    auto* copy = static_cast<uint8_t*>(Krgc::systemAlloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    const auto size = static_cast<int32_t>(bytes.size());
    SharedDataRef* block = SharedDataRef::createOver(copy, size, size);
    block->owned = 1;
    return block;
}

uint32_t wordAt(SBitmapCore* bitmap, int32_t x, int32_t y)
{
    bitmap->lockBits(false);
    uint32_t word = 0;
    if (bitmap->lockedPixels)
        std::memcpy(&word, bitmap->lockedRow(y) + static_cast<intptr_t>(x) * 4, 4);
    bitmap->unlockBits();
    return word;
}

uint8_t byteAt(SBitmapCore* bitmap, int32_t x, int32_t y)
{
    bitmap->lockBits(false);
    const uint8_t byte = bitmap->lockedPixels ? bitmap->lockedRow(y)[x] : 0;
    bitmap->unlockBits();
    return byte;
}

std::vector<uint32_t> allWords(SBitmapCore* bitmap)
{
    std::vector<uint32_t> words;
    bitmap->lockBits(false);
    if (bitmap->lockedPixels) {
        for (int32_t y = 0; y < bitmap->height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(bitmap->lockedRow(y));
            words.insert(words.end(), row, row + bitmap->width());
        }
    }
    bitmap->unlockBits();
    return words;
}

void BitmapTest::SetUp()
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    ASSERT_TRUE(Krgc::GCHeap::initInstance(config));
}

void BitmapTest::TearDown()
{
    for (SBitmapCore* bitmap : m_bitmaps)
        delete bitmap;
    m_bitmaps.clear();
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so there may be no heap to
    // destroy.
    if (Krgc::GCHeap::instance())
        Krgc::GCHeap::destroyInstance();
}

SBitmapCore* BitmapTest::tagBitmap(const swftest::SwfTag& tag)
{
    return tagBitmap(tag.bytes());
}

SBitmapCore* BitmapTest::tagBitmap(std::span<const uint8_t> tagBytes)
{
    // Other tags' bytes before this one: the bitmap keeps its position.
    static constexpr uint8_t kBefore[] = {0x40, 0x00, 0x3F, 0x03};
    std::vector<uint8_t> movie(std::begin(kBefore), std::end(kBefore));
    movie.insert(movie.end(), tagBytes.begin(), tagBytes.end());
    SharedDataRef* block = ownedBlock(movie);
    // The tag starts at offset 4: a 10-byte tag takes bytes 4 to 13 of a 14-byte block.
    auto* bitmap = new SBitmapCore(block, static_cast<int32_t>(sizeof kBefore), static_cast<int32_t>(tagBytes.size()), nullptr);
    // Gives up the one reference that ownedBlock returned, so the fixture itself keeps no hold on
    // the block.
    SharedDataRef::release(block);
    m_bitmaps.push_back(bitmap);
    return bitmap;
}

SBitmapCore* BitmapTest::emptyBitmap()
{
    auto* bitmap = new SBitmapCore();
    m_bitmaps.push_back(bitmap);
    return bitmap;
}

SBitmapCore* BitmapTest::argbBitmap(int32_t width, int32_t height, std::span<const uint32_t> words)
{
    SBitmapCore* bitmap = emptyBitmap();
    EXPECT_TRUE(bitmap->allocatePixels(kArgb32, width, height, nullptr, false, false));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            // A short list is padded with 0: with three words for a 2 x 2 bitmap, pixel (1, 1) has
            // index 3 and becomes transparent black.
            const uint32_t word = i < words.size() ? words[i] : 0;
            std::memcpy(bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes + x * 4, &word, 4);
        }
    }
    return bitmap;
}

void BitmapTest::destroy(SBitmapCore* bitmap)
{
    // The pointer leaves the list before the delete, or TearDown would delete the bitmap a second
    // time.
    m_bitmaps.erase(std::remove(m_bitmaps.begin(), m_bitmaps.end(), bitmap), m_bitmaps.end());
    delete bitmap;
}

}  // namespace raster_test
