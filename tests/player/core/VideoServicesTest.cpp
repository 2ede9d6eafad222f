// The core player as its video decoders see it: an embedded screen video
// placed by a built movie gets its decoder, counts as a playing video (a
// fast movie then plays at the video limit of 20 frames a second, the frame
// timer following at once), decodes its frames into the node's bitmap, is
// held back by its playback gate under the player's key-frame-resume
// setting, and stops counting when the timeline removes it. The frame-rate
// limit across movie rates, the count of several videos and the stage size
// the large-frame test reads are tables of their own.
#include "tests/player/core/CoreTest.h"

#include "media/streams/video/VideoDecompressorFactory.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "render/software/RPixel.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"
#include "tests/media/streams/video/ScreenVideoEncoder.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using videotest::Bytes;
using videotest::Grid;
using videotest::Picture;

constexpr uint16_t kVideoId = 2;
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 24;

// A movie at fps frames a second whose first frame brings the two frames of
// a video of the codec and places it at depth 1, and whose third frame
// removes it.
std::vector<uint8_t> videoMovie(uint8_t codec, uint16_t fps, const Bytes& frame0, const Bytes& frame1)
{
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(uint16_t(fps << 8));
    swftest::DefineVideoStream video;
    video.id = kVideoId;
    video.numFrames = 2;
    video.width = kWidth;
    video.height = kHeight;
    video.codecId = codec;
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kVideoId;
    b.add(swftest::defineVideoStream(video)).add(swftest::videoFrame(kVideoId, 0, frame0));
    b.add(swftest::videoFrame(kVideoId, 1, frame1)).add(swftest::placeObject2(place)).add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::removeObject2(1)).add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

class VideoServicesTest : public CoreTest {
protected:
    // The first node below the stage showing a video character, or null.
    SObject* videoNode()
    {
        std::vector<SObject*> pending {player->mainDisplayList()->getRootNode()};
        while (!pending.empty()) {
            SObject* node = pending.back();
            pending.pop_back();
            if (node->character && node->character->m_type == SCharacter::kVideo)
                return node;
            for (SObject* child = node->firstChild; child; child = child->nextSibling)
                pending.push_back(child);
        }
        return nullptr;
    }
    static uint32_t pixelAt(SObject* node, int32_t x, int32_t y)
    {
        RPixel p {};
        node->ext().ownedBitmap->readPixel(x, y, &p);
        return uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
    }
    // Decodes the character's frame index through the node's decoder, its
    // gate asked first and told after, as the drawing of a video node does.
    bool showFrame(SObject* node, int32_t index)
    {
        VideoDecompressor* decoder = node->ext().videoDecompressor;
        const SCharacter::VideoData& video = node->character->u.video;
        const uint8_t* data = video.frameData[index];
        const int32_t size = video.frameLengths[index];
        if (!decoder->gate.canDecodeFrame(node, data, size))
            return false;
        const bool decoded = decoder->decompressBuffer(node, data, size);
        decoder->gate.noteDecoded(decoded ? 1 : 0);
        return decoded;
    }
    void expectPicture(SObject* node, const Picture& picture)
    {
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x)
                ASSERT_EQ(pixelAt(node, x, y), 0xFF000000u | picture.at(x, y)) << x << "," << y;
        }
    }
};

TEST_F(VideoServicesTest, APlacedScreenVideoPlaysAtTheVideoLimitUntilItIsRemoved)
{
    const Grid grid {kWidth, kHeight, 16, 16};
    const Picture first = videotest::noisePicture(kWidth, kHeight, 5);
    Picture second = first;
    for (int32_t x = 0; x < 16; ++x)
        second.at(x, kHeight - 1) = 0x123456;  // only the bottom-left block changes
    const Bytes key = videotest::encodeVersion1(first, grid);
    const Bytes inter = videotest::encodeVersion1(second, grid, false,
                                                  [](int32_t row, int32_t column) { return row == 0 && column == 0; });
    // The movie's first frame is read as it loads: the video is placed.
    coreplayer_test::loadRootMovie(player.get(), videoMovie(3, 30, key, inter));
    const int32_t moviePeriod = int32_t(std::lrint(1000.0 / 30));
    SObject* node = videoNode();
    ASSERT_NE(node, nullptr) << "the first frame places the video";
    VideoDecompressor* decoder = node->ext().videoDecompressor;
    ASSERT_NE(decoder, nullptr) << "placing the node attached its decoder";
    EXPECT_EQ(decoder->codecId(0), 3);
    EXPECT_EQ(decoder->refCount(), 1) << "the node's count";
    EXPECT_EQ(decoder->player, static_cast<VideoPlayerServices*>(player.get()));
    EXPECT_EQ(player->activeVideos(), 1);
    EXPECT_EQ(player->videoFrameRateLimit(), 20);
    EXPECT_DOUBLE_EQ(player->framePeriodMs(), 50.0);
    ASSERT_FALSE(player->timerStarts.empty());
    EXPECT_EQ(player->timerStarts.back(), 50) << "the frame timer took the limited period at once";
    ASSERT_NE(player->startPlaying(), nullptr);
    EXPECT_EQ(player->timerStarts.back(), 50);

    ASSERT_TRUE(showFrame(node, 0));
    expectPicture(node, first);
    EXPECT_EQ(decoder->refCount(), 2) << "the node's bitmap shows the decoder's frame";
    EXPECT_EQ(decoder->presentedFrames, 1);

    // Inactive, the gate lets one more frame through and then, only with
    // the player's setting on, key frames.
    decoder->gate.setActive(false);
    EXPECT_EQ(player->activeVideos(), 0);
    EXPECT_EQ(player->videoFrameRateLimit(), 0);
    EXPECT_EQ(player->timerStarts.back(), moviePeriod) << "no video plays: the movie's own rate again";
    ASSERT_TRUE(showFrame(node, 0)) << "the one frame an inactive video still decodes";
    const struct {
        bool resume;
        int32_t frame;
        bool passes;
    } kGate[] = {{false, 0, false}, {false, 1, false}, {true, 1, false}, {true, 0, true}};
    for (const auto& row : kGate) {
        SCOPED_TRACE(testing::Message() << "resume " << row.resume << ", frame " << row.frame);
        player->setKeyFrameResume(row.resume);
        EXPECT_EQ(player->keyFrameResume(), row.resume);
        const SCharacter::VideoData& video = node->character->u.video;
        EXPECT_EQ(decoder->gate.canDecodeFrame(node, video.frameData[row.frame], video.frameLengths[row.frame]),
                  row.passes);
    }
    player->setKeyFrameResume(false);
    decoder->gate.setActive(true);
    EXPECT_EQ(player->activeVideos(), 1);
    EXPECT_EQ(player->timerStarts.back(), 50);

    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(videoNode(), node) << "the second frame keeps the video";
    ASSERT_TRUE(showFrame(node, 1)) << "the inter frame";
    expectPicture(node, second);

    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(videoNode(), nullptr) << "the third frame removes the video";
    EXPECT_EQ(player->activeVideos(), 0) << "its last count went with the node and deleted the decoder";
    EXPECT_EQ(player->videoFrameRateLimit(), 0);
    EXPECT_EQ(player->timerStarts.back(), moviePeriod);
}

// A timeline that stops holds the embedded videos it shows at their gates
// (they stop counting as playing, and the movie leaves the video rate
// limit), and playing again lets them run; its End tag stops them too.
TEST_F(VideoServicesTest, TheTimelinesPlayStateHoldsAndReleasesItsVideos)
{
    const Grid grid {kWidth, kHeight, 16, 16};
    const Bytes key = videotest::encodeVersion1(videotest::noisePicture(kWidth, kHeight, 3), grid);
    coreplayer_test::loadRootMovie(player.get(), videoMovie(3, 30, key, key));
    ScriptPlayer* root = player->rootMovie();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(player->startPlaying(), nullptr);
    SObject* node = videoNode();
    ASSERT_NE(node, nullptr);
    VideoDecompressor* decoder = node->ext().videoDecompressor;
    ASSERT_NE(decoder, nullptr);
    const struct {
        const char* what;
        void (*act)(ScriptPlayer* timeline);
        int32_t gateState;
        int32_t activeVideos;
        int32_t limit;
    } kSteps[] = {
        {"stop", [](ScriptPlayer* t) { t->stopPlaying(); }, VideoPlaybackGate::kInactive, 0, 0},
        {"stop again: counted once", [](ScriptPlayer* t) { t->stopPlaying(); }, VideoPlaybackGate::kInactive, 0, 0},
        {"play", [](ScriptPlayer* t) { t->play(false); }, VideoPlaybackGate::kPlaying, 1, 20},
        {"play again: counted once", [](ScriptPlayer* t) { t->play(false); }, VideoPlaybackGate::kPlaying, 1, 20},
        {"stop after play", [](ScriptPlayer* t) { t->stopPlaying(); }, VideoPlaybackGate::kInactive, 0, 0},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        step.act(root);
        EXPECT_EQ(decoder->gate.state, step.gateState);
        EXPECT_EQ(player->activeVideos(), step.activeVideos);
        EXPECT_EQ(player->videoFrameRateLimit(), step.limit);
    }
    // Held, the video still decodes its one frame; playing again forgets
    // that it did.
    ASSERT_TRUE(showFrame(node, 0));
    EXPECT_EQ(decoder->gate.state, VideoPlaybackGate::kInactiveDecoded);
    root->play(false);
    EXPECT_EQ(decoder->gate.state, VideoPlaybackGate::kPlaying);
    EXPECT_EQ(player->activeVideos(), 1);

    // The service itself: a node without a decoder, no node, and states
    // other than play and pause change nothing.
    for (int state : {0, 3, -1})
        player->setVideoPlayState(node, state);
    EXPECT_EQ(decoder->gate.state, VideoPlaybackGate::kPlaying);
    player->setVideoPlayState(nullptr, 2);
    player->setVideoPlayState(player->mainDisplayList()->getRootNode(), 2);
    EXPECT_EQ(player->activeVideos(), 1);
    player->setVideoPlayState(node, 2);
    EXPECT_EQ(player->activeVideos(), 0);
}

TEST_F(VideoServicesTest, EveryCodecWithAKitGetsADecoder)
{
    const Grid grid {kWidth, kHeight, 32, 32};
    const Picture picture = videotest::noisePicture(kWidth, kHeight, 8);
    const struct {
        uint8_t codec;
        bool decoder;
    } kCodecs[] = {{2, true}, {3, true}, {4, true}, {5, true}, {6, false}, {7, false}, {0, false}};
    for (const auto& row : kCodecs) {
        SCOPED_TRACE(testing::Message() << "codec " << int(row.codec));
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        const Bytes frame = videotest::encodeVersion1(picture, grid);
        coreplayer_test::loadRootMovie(player.get(), videoMovie(row.codec, 12, frame, frame));
        SObject* node = videoNode();
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->ext().ownedBitmap, nullptr) << "every video node owns its bitmap";
        EXPECT_EQ(node->ext().videoDecompressor != nullptr, row.decoder);
        EXPECT_EQ(player->activeVideos(), row.decoder ? 1 : 0);
        EXPECT_EQ(player->videoFrameRateLimit(), 0) << "12 frames a second are under the limit";
        if (row.decoder && row.codec == 3) {
            ASSERT_TRUE(showFrame(node, 0));
        }
        // The player goes with the video still placed: the decoder's last
        // count goes back while the player is whole.
    }
}

TEST_F(VideoServicesTest, TheFrameRateLimitHoldsWhileAnyVideoPlaysInAFastMovie)
{
    const struct {
        double fps;
        int32_t limit;
    } kRates[] = {{12, 0}, {20, 0}, {20.5, 0}, {21, 20}, {30, 20}, {60, 20}};
    for (const auto& row : kRates) {
        SCOPED_TRACE(testing::Message() << row.fps << " frames a second");
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        ScriptPlayer* movie = rootWithPeriod(1000.0 / row.fps);
        movie->m_frameRate = row.fps;
        ASSERT_NE(player->startPlaying(), nullptr);
        const int32_t moviePeriod = int32_t(std::lrint(1000.0 / row.fps));
        const int32_t limited = row.limit ? std::max(moviePeriod, 1000 / row.limit) : moviePeriod;

        VideoDecompressor* a = createVideoDecompressor(3, nullptr, player.get(), nullptr);
        VideoDecompressor* b = createVideoDecompressor(6, nullptr, player.get(), nullptr);
        ASSERT_TRUE(a && b);
        a->addRef();
        b->addRef();
        EXPECT_EQ(player->activeVideos(), 2);
        EXPECT_EQ(player->videoFrameRateLimit(), row.limit);
        EXPECT_EQ(player->timerStarts.back(), limited);
        a->gate.setActive(false);
        EXPECT_EQ(player->activeVideos(), 1);
        EXPECT_EQ(player->videoFrameRateLimit(), row.limit) << "one video still plays";
        EXPECT_EQ(player->timerStarts.back(), limited);
        b->release();
        EXPECT_EQ(player->activeVideos(), 0);
        EXPECT_EQ(player->videoFrameRateLimit(), 0);
        EXPECT_EQ(player->timerStarts.back(), moviePeriod);
        a->release();
        EXPECT_EQ(player->activeVideos(), 0) << "an inactive video that goes is not counted twice";
    }

    // A player that is not playing keeps its frame timer alone.
    player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
    rootWithPeriod(1000.0 / 30)->m_frameRate = 30;
    VideoDecompressor* idle = createVideoDecompressor(3, nullptr, player.get(), nullptr);
    idle->addRef();
    EXPECT_EQ(player->videoFrameRateLimit(), 20);
    EXPECT_TRUE(player->timerStarts.empty());
    idle->release();
}

TEST_F(VideoServicesTest, LargeFramesAreMeasuredAgainstTheStageThePlayerHolds)
{
    VideoDecompressor* decoder = createVideoDecompressor(3, nullptr, player.get(), nullptr);
    decoder->addRef();
    DisplayList* list = player->mainDisplayList();
    const struct {
        int32_t stageWidth, stageHeight, frameWidth, frameHeight;
        bool large;
    } kFrames[] = {
        {0, 0, 1, 1, true},           // no stage laid out yet
        {100, 100, 100, 110, false},  // exactly 110 %
        {100, 100, 101, 109, true},   // 11,009 pixels: more than 11,000
        {100, 100, 111, 100, true},
        {320, 240, 320, 240, false},
        {320, 240, 640, 480, true},
    };
    for (const auto& row : kFrames) {
        SCOPED_TRACE(testing::Message() << row.frameWidth << "x" << row.frameHeight << " on " << row.stageWidth << "x"
                                        << row.stageHeight);
        list->stageWidthPixels = row.stageWidth;
        list->stageHeightPixels = row.stageHeight;
        EXPECT_EQ(player->stageWidth(), row.stageWidth);
        EXPECT_EQ(player->stageHeight(), row.stageHeight);
        EXPECT_EQ(decoder->setLargeFrame(row.frameWidth, row.frameHeight), row.large);
    }
    decoder->release();
}

}  // namespace
