// The fixture of the classic clip natives: a movie of the given version
// whose library exports a sprite (a 40 x 30 pixel square) as "square", and
// whose one frame places that sprite as "a" at (100, 50) on timeline depth
// 1, a button over the square as "btn" at (200, 50) on depth 2 and a
// 64 x 48 video character as "vid" at (10, 150) on depth 3. Its DoAction is
// dropped (no classic interpreter runs). Calls run from the movie's
// timeline, in an action context of the movie's version.
#pragma once

#include "player/core/classic/ClassicClipAttach.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <string>
#include <vector>

inline constexpr uint16_t kClipSquareId = 2;
inline constexpr uint16_t kClipButtonId = 4;
inline constexpr uint16_t kClipVideoId = 5;

inline std::vector<uint8_t> classicClipMovie(uint8_t version)
{
    static constexpr uint8_t kActions[] = {0x96, 0x06, 0x00, 0x00, 'd', 'o', 'n', 'e', 0x00, 0x26, 0x07, 0x00};
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 300 * 20, {}});
    swftest::FillStyle fill;
    fill.color = {0xCC, 0x20, 0x20, 0xFF};
    b.add(swftest::rectangleShape(1, 40, 30, fill));
    swftest::DefineSprite sprite;
    sprite.id = kClipSquareId;
    sprite.tags = {swftest::placeObject(1, 1), swftest::showFrame()};
    b.add(swftest::defineSprite(sprite));
    const swftest::AssetEntry exported[] = {{kClipSquareId, "square"}};
    b.add(swftest::exportAssets(exported));
    swftest::DefineButton button;
    button.id = kClipButtonId;
    button.records = {swftest::ButtonRecord{}};
    b.add(swftest::defineButton(button));
    swftest::DefineVideoStream video;
    video.id = kClipVideoId;
    video.width = 64;
    video.height = 48;
    b.add(swftest::defineVideoStream(video));
    const auto place = [&b](uint16_t depth, uint16_t id, int32_t x, int32_t y, const char* name) {
        swftest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = swftest::Matrix{};
        p.matrix->translateX = x * 20;
        p.matrix->translateY = y * 20;
        p.name = name;
        b.add(swftest::placeObject2(p));
    };
    place(1, kClipSquareId, 100, 50, "a");
    place(2, kClipButtonId, 200, 50, "btn");
    place(3, kClipVideoId, 10, 150, "vid");
    b.add(swftest::doAction(kActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicClipMovieTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicNativesMovieTest::SetUp());
        coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_NE(childAt(1), nullptr);
    }
    std::vector<uint8_t> movieBytes() const override { return classicClipMovie(static_cast<uint8_t>(version())); }

    SObject* rootNode() { return movie->rootNode(); }
    // The child of parent (the movie's root node by default) at a stored
    // depth.
    SObject* childAt(int32_t depth, SObject* parent = nullptr)
    {
        for (SObject* n = (parent ? parent : rootNode())->firstChild.value(); n; n = n->nextSibling.value()) {
            if (n->depth == depth)
                return n;
        }
        return nullptr;
    }
    SObject* named(const char* name, SObject* parent = nullptr)
    {
        for (SObject* n = (parent ? parent : rootNode())->firstChild.value(); n; n = n->nextSibling.value()) {
            if (n->depth >= 0 && n->name.atom().isStringType() && text(n->name.atom()) == name)
                return n;
        }
        return nullptr;
    }
    // A handle to the clip a node shows.
    ScriptAtom handleOf(SObject* node)
    {
        ScriptAtom a;
        if (node && node->thread.value()) {
            player->ensureTimelineScriptObject(node->thread.value());
            a.setObjectHandle(node->thread.value());
        }
        return keep(a);
    }
    ScriptObject* objectOf(SObject* node) { return handleOf(node).toScriptObject(); }
};
