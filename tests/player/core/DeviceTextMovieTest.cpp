// Static text in device fonts through the core player: a built movie whose
// DefineText uses a DefineFont of no glyphs, named by its DefineFontInfo
// after a font installed on this machine, is played headless, and each
// tick's screen step draws it into a memory canvas. The glyphs' pixels are
// the text's colour inside the text's bounds, the stage outside them keeps
// its background, and text in a font the machine lacks draws nothing.
#include "tests/player/core/CoreTest.h"

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace device_text_movie_test {

constexpr int32_t kStageSide = 100;
constexpr uint16_t kFontId = 1;
constexpr uint16_t kTextId = 2;
// The font-info flags of a device font.
constexpr uint8_t kDeviceFontFlags = 0x10;
constexpr uint32_t kBackground = 0xFFFFFFFFu;
constexpr uint32_t kInk = 0xFF1060A0u;
// Where the text is placed (pixels) and the box its bounds give it.
constexpr int32_t kTextX = 10;
constexpr int32_t kTextY = 20;
constexpr int32_t kBoxWidth = 80;
constexpr int32_t kBoxHeight = 40;

// A version 10 movie on a white 100 x 100 pixel stage: "HHHH" in 30-pixel
// type of the font name, its baseline 30 pixels into the box.
std::vector<uint8_t> deviceTextMovie(const std::string& fontName)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRect({0, kStageSide * 20, 0, kStageSide * 20, {}});
    b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
    swftest::DefineFont font;
    font.id = kFontId;
    font.offsets = std::vector<uint16_t>{0};
    b.add(swftest::defineFont(font));
    swftest::DefineFontInfo info;
    info.version = 1;
    info.fontId = kFontId;
    info.name = fontName;
    info.codes = {'H'};
    info.flags = kDeviceFontFlags;
    b.add(swftest::defineFontInfo(info));
    swftest::TextRecord record;
    record.fontId = kFontId;
    record.height = 30 * 20;
    record.color = swftest::Rgba{0x10, 0x60, 0xA0, 0xFF};
    record.xOffset = 0;
    record.yOffset = 30 * 20;
    for (int i = 0; i < 4; ++i)
        record.glyphs.push_back(swftest::GlyphEntry{0, 18 * 20});
    swftest::DefineText text;
    text.version = 1;
    text.id = kTextId;
    text.bounds = {0, kBoxWidth * 20, 0, kBoxHeight * 20, {}};
    text.records = {record};
    b.add(swftest::defineText(text));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kTextId;
    place.matrix = swftest::Matrix::translation(kTextX * 20, kTextY * 20);
    b.add(swftest::placeObject2(place));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class DeviceTextMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(canvas.attach(player.get(), globals, kStageSide, kStageSide));
    }
    void TearDown() override
    {
        canvas.detach();
        CoreTest::TearDown();
    }
    struct Counts {
        int ink = 0;      // pixels of the text's colour
        int touched = 0;  // pixels not the background
        int outside = 0;  // of those, pixels outside the text's box
    };
    Counts playAndCount(const std::string& fontName)
    {
        m_file = deviceTextMovie(fontName);
        EXPECT_NE(coreplayer_test::loadRootMovie(player.get(), m_file), nullptr);
        coreplayer_test::tickOneFrame(player.get(), clock);
        coreplayer_test::tickOneFrame(player.get(), clock);
        Counts counts;
        raster_test::MemoryCanvas* target = canvas.canvas();
        EXPECT_NE(target, nullptr);
        if (!target)
            return counts;
        for (int32_t y = 0; y < kStageSide; ++y) {
            for (int32_t x = 0; x < kStageSide; ++x) {
                const uint32_t pixel = target->pixel32(x, y);
                if (pixel == kBackground)
                    continue;
                ++counts.touched;
                if (pixel == kInk)
                    ++counts.ink;
                const bool inBox =
                    x >= kTextX && x < kTextX + kBoxWidth && y >= kTextY && y < kTextY + kBoxHeight;
                if (!inBox)
                    ++counts.outside;
            }
        }
        return counts;
    }

    coreplayer_test::MovieCanvas canvas;

private:
    std::vector<uint8_t> m_file;
};

TEST_F(DeviceTextMovieTest, StaticTextInAnInstalledDeviceFontDrawsItsGlyphsInsideItsBounds)
{
    const Counts counts = playAndCount("DejaVu Sans");
    EXPECT_GT(counts.touched, 0) << "the device-font text drew nothing";
    // Four capital H stems and bars of 30-pixel type: well over a hundred
    // solid pixels of the text's colour, the glyphs' edges blended.
    EXPECT_GT(counts.ink, 150);
    EXPECT_EQ(counts.outside, 0);
}

TEST_F(DeviceTextMovieTest, TextInAFontTheMachineLacksDrawsNothing)
{
    const Counts counts = playAndCount("No Such Device Font 7");
    EXPECT_EQ(counts.touched, 0);
}

}  // namespace device_text_movie_test
