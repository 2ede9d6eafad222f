// The core player's JPEG-tables lines: a movie's JPEGTables tag read once
// into the decoder its DefineBits images share, answered to the bitmap
// decoders, and freed exactly once, by the movie while the player lives or
// by the player when the movie outlives it. Run under asan, a table freed
// twice or never shows.
#include "tests/player/core/CoreTest.h"

#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/JpegReader.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr uint16_t kImageId = 1;
constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;
// The image's one colour: red, green, blue.
constexpr uint8_t kColor[3] = {200, 60, 120};

mediatest::JpegOptions flatImage()
{
    mediatest::JpegOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.quality = 95;
    for (uint32_t k = 0; k < kWidth * kHeight; ++k)
        o.pixels.insert(o.pixels.end(), std::begin(kColor), std::end(kColor));
    return o;
}

// A classic movie defining one DefineBits image after the given JPEGTables
// tags (none: the image has no tables to use).
std::vector<uint8_t> imageMovie(const std::vector<std::vector<uint8_t>>& tables)
{
    const mediatest::JpegOptions o = flatImage();
    swftest::SwfMovieBuilder b;
    b.version(8);
    for (const std::vector<uint8_t>& t : tables)
        b.add(swftest::jpegTables(t));
    b.add(swftest::defineBits(kImageId, mediatest::writeAbbreviatedJpeg(o)));
    b.add(swftest::showFrame()).add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

uint32_t wordAt(const SBitmapCore* bitmap, int32_t x, int32_t y)
{
    uint32_t word = 0;
    std::memcpy(&word, bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes + x * 4, sizeof word);
    return word;
}

class JpegTablesLinesTest : public CoreTest {
protected:
    ScriptPlayer* play(const std::vector<uint8_t>& file)
    {
        m_file = file;
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), m_file);
        coreplayer_test::tickOneFrame(player.get(), clock);
        return movie;
    }
    SBitmapCore* imageOf(ScriptPlayer* movie)
    {
        SCharacter* character = movie ? CharacterDictionary::find(movie, kImageId) : nullptr;
        return character && character->m_type == SCharacter::kBitmap ? character->u.bitmap.bitmap : nullptr;
    }
    std::vector<uint8_t> m_file;
};

TEST_F(JpegTablesLinesTest, DefineBitsDecodesWithTheMoviesTables)
{
    const std::vector<uint8_t> tables = mediatest::writeJpegTablesOnly(flatImage());
    // A second JPEGTables tag is ignored while the first tables live.
    ScriptPlayer* movie = play(imageMovie({tables, tables}));
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->m_jpegTables, nullptr);
    EXPECT_EQ(player->liveJpegTablesCount(), 1u);
    EXPECT_EQ(player->movieJpegTables(movie), movie->m_jpegTables);
    EXPECT_EQ(player->movieJpegTables(nullptr), nullptr);

    SBitmapCore* bitmap = imageOf(movie);
    ASSERT_NE(bitmap, nullptr);
    bitmap->decodeNow(player.get(), movie, false);
    ASSERT_NE(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->width(), static_cast<int32_t>(kWidth));
    EXPECT_EQ(bitmap->usesJpegTables, 1);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{9, 4}, std::pair{15, 7}}) {
        const uint32_t word = wordAt(bitmap, x, y);
        EXPECT_EQ(word >> 24, 0xFFu) << x << "," << y;
        EXPECT_NEAR(static_cast<int>((word >> 16) & 0xFF), kColor[0], 3) << x << "," << y;
        EXPECT_NEAR(static_cast<int>((word >> 8) & 0xFF), kColor[1], 3) << x << "," << y;
        EXPECT_NEAR(static_cast<int>(word & 0xFF), kColor[2], 3) << x << "," << y;
    }

    // The movie frees its tables once while the player lives.
    movie->clearMovie();
    EXPECT_EQ(movie->m_jpegTables, nullptr);
    EXPECT_EQ(player->liveJpegTablesCount(), 0u);
}

TEST_F(JpegTablesLinesTest, WithoutUsableTablesTheImageStaysEmpty)
{
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> tables;
    };
    const Case cases[] = {
        {"no JPEGTables tag", {}},
        {"tables that are no JPEG stream", {{0x12, 0x34, 0x56, 0x78}}},
        {"an empty JPEGTables tag", {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPlayer* movie = play(imageMovie(c.tables));
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->m_jpegTables, nullptr);
        EXPECT_EQ(player->liveJpegTablesCount(), 0u);
        EXPECT_EQ(player->movieJpegTables(movie), nullptr);
        SBitmapCore* bitmap = imageOf(movie);
        ASSERT_NE(bitmap, nullptr);
        bitmap->decodeNow(player.get(), movie, false);
        EXPECT_EQ(bitmap->pixels, nullptr);
        EXPECT_EQ(bitmap->usesJpegTables, 0);
        movie->clearMovie();
    }
}

// A movie the collector frees after the player finds no player to free its
// tables through: the player freed them when it went.
TEST_F(JpegTablesLinesTest, TablesOfAMovieThatOutlivesThePlayerAreFreedOnce)
{
    ScriptPlayer* movie = play(imageMovie({mediatest::writeJpegTablesOnly(flatImage())}));
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->m_jpegTables, nullptr);
    ASSERT_EQ(player->liveJpegTablesCount(), 1u);
    player.reset();
    // The movie still names the tables (no player freed them through it): the
    // player freed them itself, and the movie only forgets them.
    EXPECT_NE(movie->m_jpegTables, nullptr);
    movie->clearMovie();
    EXPECT_EQ(movie->m_jpegTables, nullptr);
}

}  // namespace
