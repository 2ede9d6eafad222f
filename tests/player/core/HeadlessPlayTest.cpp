// Real use: a movie built with the test movie builder (three frames, a
// shape placed and moved, 30 frames per second) handed to the movie intake
// of a headless core player and played by 90 ticks of the manual clock.
#include "tests/player/core/CoreTest.h"

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t kShapeId = 1;
constexpr uint16_t kThirtyPerSecond = 0x1E00;

struct Position {
    int32_t x, y;
    bool operator==(const Position&) const = default;
};

// Where the shape stands in each frame.
const Position kShapeByFrame[] = {{100, 200}, {150, 250}, {200, 300}};

std::vector<uint8_t> threeFrameMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(9).frameRate(kThirtyPerSecond);
    swftest::DefineShape shape;
    shape.id = kShapeId;
    shape.bounds = {0, 200, 0, 200, {}};
    shape.shape = {0x00, 0x00, 0x00};
    b.add(swftest::defineShape(shape));
    for (int frame = 0; frame < 3; ++frame) {
        swftest::PlaceObject2 p;
        p.depth = 1;
        if (frame == 0)
            p.characterId = kShapeId;
        else
            p.move = true;
        p.matrix = swftest::Matrix::translation(kShapeByFrame[frame].x, kShapeByFrame[frame].y);
        b.add(swftest::placeObject2(p)).add(swftest::showFrame());
    }
    b.add(swftest::end());
    return b.bytes();
}

class HeadlessPlayTest : public CoreTest {};

TEST_F(HeadlessPlayTest, NinetyTicksPlayTheThreeFramesInTurn)
{
    const std::vector<uint8_t> file = threeFrameMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_EQ(movie->m_frameCount, 3);
    EXPECT_EQ(movie->m_currentFrame, 0) << "the intake shows the first frame";
    ASSERT_DOUBLE_EQ(player->framePeriodMs(), 1000.0 / 30.0);

    std::vector<int32_t> frames;
    int wraps = 0;
    for (int tick = 0; tick < 90; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick + 1));
        const int32_t before = movie->m_currentFrame;
        coreplayer_test::tickOneFrame(player.get(), clock);
        const int32_t frame = movie->m_currentFrame;
        frames.push_back(frame);
        if (frame < before)
            ++wraps;
        SObject* root = movie->rootNode();
        ASSERT_NE(root, nullptr);
        SObject* shape = root->firstChild;
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->nextSibling, nullptr) << "one child";
        EXPECT_EQ(shape->depth, 1);
        ASSERT_GE(frame, 0);
        ASSERT_LT(frame, 3);
        EXPECT_EQ((Position{shape->matrix.tx, shape->matrix.ty}), kShapeByFrame[frame]);
    }
    EXPECT_EQ(player->m_framesRun, 90);
    EXPECT_EQ(player->m_framesSkipped, 0);
    // Each tick runs one frame: 1, 2, back to 0, ... thirty times round.
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], static_cast<int32_t>((i + 1) % 3)) << "tick " << i + 1;
    EXPECT_EQ(wraps, 30);
    EXPECT_EQ(player->count("enterFrame"), 90);
    EXPECT_FALSE(player->quitRequested());
}

// An eight-frame movie whose frames each place a shape of their own. The
// intake shows frame 1 when the data arrives, between ticks; a tick runs
// its due frame before its screen step, so the screen steps of the first
// ticks draw frames 2, 3, 4 ..., and frame 1 first reaches the screen when
// the timeline comes round to it again.
std::vector<uint8_t> eightFrameMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(9).frameRate(12 << 8);
    for (int frame = 0; frame < 8; ++frame) {
        swftest::DefineShape shape;
        shape.id = static_cast<uint16_t>(frame + 1);
        shape.bounds = {0, 200, 0, 200, {}};
        shape.shape = {0x00, 0x00, 0x00};
        b.add(swftest::defineShape(shape));
        swftest::PlaceObject2 p;
        p.depth = 1;
        p.characterId = shape.id;
        p.move = frame > 0;
        b.add(swftest::placeObject2(p)).add(swftest::showFrame());
    }
    b.add(swftest::end());
    return b.bytes();
}

TEST_F(HeadlessPlayTest, EachTicksScreenStepDrawsTheFrameItsFrameWorkMovedTo)
{
    const std::vector<uint8_t> file = eightFrameMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_EQ(movie->m_frameCount, 8);
    ASSERT_EQ(movie->m_currentFrame, 0) << "the intake shows frame 1";
    // What each screen step draws: the frame (1-based) and the character
    // of the shape the root shows.
    std::vector<int32_t> frames;
    std::vector<int32_t> shapes;
    player->onScreen = [&] {
        frames.push_back(movie->m_currentFrame + 1);
        SObject* root = movie->rootNode();
        SObject* shape = root ? root->firstChild.value() : nullptr;
        shapes.push_back(shape && shape->character ? shape->character->m_id : -1);
    };
    for (int tick = 0; tick < 9; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    player->onScreen = nullptr;
    EXPECT_EQ(frames, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 1, 2}));
    EXPECT_EQ(shapes, frames) << "frame k shows shape k";
}

TEST_F(HeadlessPlayTest, APauseOfFiveSecondsResumesWithoutABurstAndAQuitEndsThePlayer)
{
    const std::vector<uint8_t> file = threeFrameMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(player->startPlaying(), nullptr);
    for (int tick = 0; tick < 30; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(player->m_framesRun, 30);
    player->pause();
    for (int i = 0; i < 5; ++i) {
        clock.advanceMilliseconds(1000);
        CorePlayer::tick(player.get(), true);
    }
    EXPECT_EQ(player->m_framesRun, 30) << "no frame while paused";
    player->resume();
    ASSERT_EQ(player->messages.size(), 2u);
    EXPECT_EQ(player->messages[1].second, "Player resumed [Unknown]\r\n");
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(player->m_framesRun, 31) << "one frame, no burst of the missed ones";
    EXPECT_EQ(player->m_framesSkipped, 0);
    EXPECT_EQ(movie->m_currentFrame, 31 % 3);

    // A corrupt shape asks to quit: the next tick's quit check unloads.
    player->requestQuit();
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_TRUE(player->checkQuit());
    EXPECT_EQ(player->hostCommands, (std::vector<std::string>{"QXCommand:quit"}));
    EXPECT_EQ(player->rootMovie(), nullptr);
    player->shutdown();
    EXPECT_TRUE(player->hasShutDown());
    EXPECT_TRUE(player->mediaThreadJoined());
}

// A classic movie whose six-frame main timeline places a three-frame clip
// on its first frame and removes it on its last; the clip's first frame
// places a two-frame clip of its own. Clips a timeline places play on with
// the movie, each a frame a tick, however deep.
constexpr uint16_t kOuterClip = 2;
constexpr uint16_t kInnerClip = 3;
constexpr int32_t kMainFrames = 6;

std::vector<uint8_t> nestedClipsMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(9).frameRate(kThirtyPerSecond);
    swftest::DefineSprite inner;
    inner.id = kInnerClip;
    inner.tags = {swftest::showFrame(), swftest::showFrame()};
    b.add(swftest::defineSprite(inner));
    swftest::DefineSprite outer;
    outer.id = kOuterClip;
    swftest::PlaceObject2 innerPlace;
    innerPlace.depth = 1;
    innerPlace.characterId = kInnerClip;
    outer.tags = {swftest::placeObject2(innerPlace), swftest::showFrame(), swftest::showFrame(),
                  swftest::showFrame()};
    b.add(swftest::defineSprite(outer));
    swftest::PlaceObject2 outerPlace;
    outerPlace.depth = 1;
    outerPlace.characterId = kOuterClip;
    b.add(swftest::placeObject2(outerPlace)).add(swftest::showFrame());
    for (int frame = 1; frame < kMainFrames - 1; ++frame)
        b.add(swftest::showFrame());
    b.add(swftest::removeObject2(1)).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

TEST_F(HeadlessPlayTest, ClipsPlacedByTimelinesPlayOnAFrameATickAndLeaveThePlayWithTheirNodes)
{
    const std::vector<uint8_t> file = nestedClipsMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_EQ(movie->m_frameCount, kMainFrames);
    // The frame each clip shows after each tick (-1: not there): placed on the main
    // timeline's frame 0, a clip shows its frame 0 and plays on from the next tick; the
    // inner clip, placed again by each loop of the outer one, keeps its node and plays on.
    std::vector<int32_t> outerSeen;
    std::vector<int32_t> innerSeen;
    std::vector<int32_t> outerExpected;
    std::vector<int32_t> innerExpected;
    size_t mostListed = 0;
    for (int tick = 0; tick <= 4 * kMainFrames; ++tick) {
        if (tick > 0)
            coreplayer_test::tickOneFrame(player.get(), clock);
        SObject* outer = movie->rootNode() ? movie->rootNode()->firstChild.value() : nullptr;
        SObject* inner = outer ? outer->firstChild.value() : nullptr;
        outerSeen.push_back(outer && outer->thread.value() ? outer->thread.value()->m_currentFrame : -1);
        innerSeen.push_back(inner && inner->thread.value() ? inner->thread.value()->m_currentFrame : -1);
        const int32_t mainFrame = tick % kMainFrames;
        const bool placed = mainFrame < kMainFrames - 1;
        outerExpected.push_back(placed ? mainFrame % 3 : -1);
        innerExpected.push_back(placed ? mainFrame % 2 : -1);
        mostListed = std::max<size_t>(mostListed, player->m_newTimelines.m_count);
    }
    EXPECT_EQ(outerSeen, outerExpected);
    EXPECT_EQ(innerSeen, innerExpected);
    // The movie and the two clips of the frame at most: removed clips left the list.
    EXPECT_EQ(mostListed, 3u);
    EXPECT_FALSE(player->quitRequested());
}

}  // namespace
