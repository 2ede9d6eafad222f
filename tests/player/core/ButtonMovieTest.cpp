// A built movie whose first frame places a DefineButton2 named "b11" (its
// up, down and hit states one shape each, its over state two shapes) and
// whose SymbolClass tag names a MovieClip document class with a b11
// property. Played headless through the core player's tick, the class sees
// its property bound right after the base constructor, sets the stage's
// alignment, scale mode and frame rate, and traces the button's state
// classes; the player's frame timer then runs at the new rate.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "corebutton.ids.h"

#include "player/display/node/SObject.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace button_movie_test {

constexpr uint16_t kUpShape = 1;
constexpr uint16_t kOverBack = 2;
constexpr uint16_t kOverFront = 3;
constexpr uint16_t kDownShape = 4;
constexpr uint16_t kHitShape = 5;
constexpr uint16_t kButtonId = 10;

swftest::ButtonRecord buttonRecord(uint8_t states, uint16_t id, uint16_t depth)
{
    swftest::ButtonRecord r;
    r.states = states;
    r.characterId = id;
    r.depth = depth;
    return r;
}

// A version 10 movie at 12 frames a second (an 83 ms frame).
std::vector<uint8_t> buttonMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(12 << 8);
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(0, "corebutton", stub));
    const swftest::AssetEntry entries[] = {{0, "Panel"}};
    b.add(swftest::symbolClass(entries));
    for (uint16_t id : {kUpShape, kOverBack, kOverFront, kDownShape, kHitShape})
        b.add(swftest::squareShape(id, 10 + id, swftest::FillStyle::solid({0x20, 0x40, 0x60, 0xFF})));
    swftest::DefineButton2 button;
    button.id = kButtonId;
    button.records = {
        buttonRecord(swftest::kButtonUp, kUpShape, 1),       buttonRecord(swftest::kButtonOver, kOverBack, 2),
        buttonRecord(swftest::kButtonOver, kOverFront, 3),   buttonRecord(swftest::kButtonDown, kDownShape, 4),
        buttonRecord(swftest::kButtonHitTest, kHitShape, 5),
    };
    b.add(swftest::defineButton2(button));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kButtonId;
    place.name = "b11";
    b.add(swftest::placeObject2(place));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ButtonMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    ButtonMovieTest() : BlockMovieTest(&tolvane::aot::corebutton::kAbcInfo) {}
};

TEST_F(ButtonMovieTest, TheDocumentClassSeesItsButtonAndSetsTheStage)
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_COREBUTTON_STUB);
    ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    // The player plays before the movie comes: its frame clock runs at the
    // default period until the movie's script changes the rate.
    ASSERT_NE(player->startPlaying(), nullptr);
    EXPECT_EQ(player->m_frameInterval, 83);
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), buttonMovie(stub));
    ASSERT_NE(movie, nullptr);
    // The document class is made while loading shows the first frame, or in
    // the first tick.
    coreplayer_test::tickOneFrame(player.get(), clock);
    SObject* root = movie->rootNode();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->getScriptObject(), nullptr) << trace->text;
    EXPECT_EQ(trace->text, "b11 SimpleButton\n"
                           "stage TL noScale 30\n"
                           "up Shape\n"
                           "over Sprite\n"
                           "down Shape\n"
                           "hit Shape\n");
    // The movie's 12 frames a second gave way to the script's 30, and the
    // frame clock restarted at the new period.
    EXPECT_EQ(std::lrint(player->framePeriodMs()), 33);
    EXPECT_EQ(player->m_frameInterval, 33);
}

}  // namespace button_movie_test
