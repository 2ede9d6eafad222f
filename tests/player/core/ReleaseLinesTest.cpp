// What a movie's nodes and timelines own goes back once through the core
// player: a timeline-placed bitmap node keeps the bitmap it shows however
// the character that made it goes, a video node's bitmap lets go of its
// frame source and of the node's use, a node's text settings record goes
// with the node, and a movie's JPEG tables decoder is freed with the
// movie's data. Run under the asan preset, a missed release
// shows as a leak and a second one as a double free.
#include "tests/player/core/CoreTest.h"

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/GlyphImageHelpers.h"
#include "render/software/JpegReader.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"
#include "render/surfaces/shaders/SSMIRShaderState.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint16_t kBitmapId = 1;
constexpr uint16_t kDepth = 1;
constexpr uint16_t kSide = 4;  // pixels

// A classic movie: frame 1 defines a 4 x 4 bitmap and shows it by itself
// (bitmap placement); frame 2 frees the bitmap character while its node
// stays listed; frame 3 removes the node when asked, else leaves things as
// they are.
std::vector<uint8_t> freedBitmapMovie(bool removeInFrame3 = false)
{
    swftest::SwfMovieBuilder b;
    b.version(8);
    swftest::DefineBitsLossless bits;
    bits.id = kBitmapId;
    bits.width = bits.height = kSide;
    for (int i = 0; i < kSide * kSide; ++i)
        bits.pixels.insert(bits.pixels.end(), {0xFF, 0x40, static_cast<uint8_t>(i * 8), 0x10});
    b.add(swftest::defineBitsLossless(bits));
    b.add(swftest::placeBitmap(kBitmapId, kDepth, {0, kSide * 20, 0, kSide * 20, {}}));
    b.add(swftest::showFrame());
    b.add(swftest::freeCharacter(kBitmapId)).add(swftest::showFrame());
    if (removeInFrame3)
        b.add(swftest::removeObject2(kDepth));
    b.add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

SObject* nodeAtDepth(SObject* parent, int32_t depth)
{
    for (SObject* child = parent ? parent->firstChild.value() : nullptr; child; child = child->nextSibling)
        if (child->depth == depth)
            return child;
    return nullptr;
}

BitmapUserLink* linkOf(SObject* node)
{
    SCharacter* record = node ? node->character : nullptr;
    if (!record || record->m_type != SCharacter::kBitmapObject)
        return nullptr;
    return static_cast<BitmapUserLink*>(record->u.bitmapObject.userLink);
}

int32_t usesOf(const SBitmapCore* bitmap)
{
    return bitmap->ref ? bitmap->ref->refCount : 0;
}

// A frame source that counts its own deletion.
class CountedFrames final : public VideoDecompressor {
public:
    explicit CountedFrames(int* deletions) : m_deletions(deletions) {}
    ~CountedFrames() override { ++*m_deletions; }
    bool fetchFrameData(int32_t, int32_t, uint32_t* out) override
    {
        *out = 0xFF000000u;
        return true;
    }
    bool fetchFrameRow(int32_t, int32_t, int32_t count, uint32_t* out) override
    {
        for (int32_t i = 0; i < count; ++i)
            out[i] = 0xFF000000u;
        return true;
    }

private:
    int* m_deletions;
};

class ReleaseLinesTest : public CoreTest {
protected:
    // Loads the freed-bitmap movie and gives its placed node a video node's
    // bitmap over counted frames and a text node's settings record; answers
    // the frames (the video stream's own count held), null on failure.
    CountedFrames* playWithNodeRecords(bool removeInFrame3, ScriptPlayer** movie, int* deletions)
    {
        file = freedBitmapMovie(removeInFrame3);
        *movie = coreplayer_test::loadRootMovie(player.get(), file);
        SObject* node = *movie ? nodeAtDepth((*movie)->rootNode(), kDepth) : nullptr;
        if (!node)
            return nullptr;
        auto* frames = new CountedFrames(deletions);
        frames->retain();
        auto* bitmap = new SBitmapCore();
        bitmap->setVideoDecompressor(frames);
        node->setOwnedBitmap(bitmap);
        node->setCSMSettings(new pellior::CSMSettings(node, 0));
        EXPECT_EQ(frames->refCount(), 2);
        return frames;
    }
    // After the player went: the bitmap's count of the frames went back
    // once, the stream's own count is left.
    static void expectFramesLetGoOfOnce(CountedFrames* frames, const int& deletions)
    {
        EXPECT_EQ(frames->refCount(), 1);
        EXPECT_EQ(deletions, 0);
        frames->release();
        EXPECT_EQ(deletions, 1);
    }

    std::vector<uint8_t> file;
};

// The node's link holds a use of the character's bitmap: when the
// FreeCharacter tag frees the character (the node shows the private
// record, not the character, so the character is not kept), the bitmap
// stays whole for the node, and the node's destruction with the player
// gives the last use back.
TEST_F(ReleaseLinesTest, ABitmapNodeKeepsItsBitmapWhenTheCharacterIsFreed)
{
    const std::vector<uint8_t> file = freedBitmapMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->m_currentFrame, 0);
    SObject* node = nodeAtDepth(movie->rootNode(), kDepth);
    BitmapUserLink* link = linkOf(node);
    ASSERT_NE(link, nullptr);
    SBitmapCore* bitmap = link->bitmap();
    ASSERT_NE(bitmap, nullptr);
    SCharacter* character = CharacterDictionary::find(movie, kBitmapId);
    ASSERT_NE(character, nullptr);
    ASSERT_EQ(character->u.bitmap.bitmap, bitmap);
    EXPECT_EQ(usesOf(bitmap), 2) << "the character and the node's link";

    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(movie->m_currentFrame, 1);
    EXPECT_EQ(CharacterDictionary::find(movie, kBitmapId), nullptr) << "the character is freed";
    ASSERT_EQ(nodeAtDepth(movie->rootNode(), kDepth), node) << "the node stays";
    ASSERT_EQ(linkOf(node), link);
    ASSERT_EQ(link->bitmap(), bitmap);
    // Read through the link as drawing does: a freed bitmap fails here under asan.
    EXPECT_EQ(bitmap->m_width, kSide);
    EXPECT_EQ(bitmap->m_height, kSide);
    EXPECT_EQ(usesOf(bitmap), 1) << "the node's link alone";

    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(nodeAtDepth(movie->rootNode(), kDepth), node);
    EXPECT_EQ(bitmap->m_width, kSide);
}

// A link made to hold a use gives it back once, whether released first and
// then freed or freed at once; a link over a bitmap it holds no use of
// (a script's Bitmap, whose BitmapData holds the use) changes no count.
TEST_F(ReleaseLinesTest, ALinkGivesBackTheUseItHoldsOnce)
{
    struct Case {
        const char* name;
        bool holdUse;
        bool releaseFirst;
        int32_t usesWhileLinked;
    };
    const Case cases[] = {
            {"holding, released then freed", true, true, 2},
            {"holding, freed", true, false, 2},
            {"not holding", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bitmap = new SBitmapCore();
        bitmap->addUser();  // the test's own use
        auto* link = new BitmapUserLink(bitmap, nullptr, nullptr, c.holdUse);
        EXPECT_EQ(link->holdsUse(), c.holdUse);
        EXPECT_EQ(usesOf(bitmap), c.usesWhileLinked);
        if (c.releaseFirst) {
            link->release();
            EXPECT_EQ(usesOf(bitmap), 1);
            EXPECT_EQ(link->bitmap(), nullptr);
            EXPECT_FALSE(link->holdsUse());
        }
        delete link;
        EXPECT_EQ(usesOf(bitmap), 1);
        bitmap->releaseUser();
    }
}

// The player's destruction of a node's link: the link's use goes back and
// the link is freed (asan reports the link or the bitmap otherwise).
TEST_F(ReleaseLinesTest, ThePlayerDestroysALinkAndItsUse)
{
    auto* bitmap = new SBitmapCore();
    bitmap->addUser();
    player->destroyBitmapUserLink(new BitmapUserLink(bitmap, nullptr, nullptr, true));
    EXPECT_EQ(usesOf(bitmap), 1);
    player->destroyBitmapUserLink(nullptr);
    bitmap->releaseUser();
}

// A video node's bitmap: its frame source is let go (the bitmap's count of
// it), then the node's use; a bitmap a script also uses lives on with that
// use, one without other users is freed.
TEST_F(ReleaseLinesTest, AVideoBitmapLetsGoOfItsFramesAndTheNodesUse)
{
    for (const bool sharedWithScript : {false, true}) {
        SCOPED_TRACE(sharedWithScript ? "a script uses it too" : "the node's alone");
        int deletions = 0;
        auto* frames = new CountedFrames(&deletions);
        frames->retain();  // the video stream's own count
        auto* bitmap = new SBitmapCore();
        bitmap->setVideoDecompressor(frames);
        ASSERT_EQ(frames->refCount(), 2);
        if (sharedWithScript) {
            bitmap->addUser();  // the node's
            bitmap->addUser();  // the script's
        }
        player->destroyBitmap(bitmap);
        EXPECT_EQ(frames->refCount(), 1) << "the bitmap's count of its frames went back";
        EXPECT_EQ(deletions, 0);
        if (sharedWithScript) {
            EXPECT_EQ(usesOf(bitmap), 1);
            EXPECT_EQ(bitmap->videoDecompressor, nullptr);
            bitmap->releaseUser();
        }
        frames->release();
        EXPECT_EQ(deletions, 1);
    }
    player->destroyBitmap(nullptr);
}

// A timeline-placed video node gets its own empty bitmap from the player,
// and the frame sources shown on the node are counted through the player: a
// replaced source loses the node's count (deleted when that was the last),
// and the node's source and bitmap go back once when the player goes.
TEST_F(ReleaseLinesTest, AVideoNodeOwnsItsBitmapAndCountsItsFrameSources)
{
    swftest::SwfMovieBuilder b;
    b.version(8);
    swftest::DefineVideoStream video;
    video.id = 2;
    video.width = 32;
    video.height = 24;
    b.add(swftest::defineVideoStream(video));
    b.add(swftest::placeObject(video.id, kDepth)).add(swftest::showFrame()).add(swftest::end());
    file = b.bytes();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    SObject* node = nodeAtDepth(movie->rootNode(), kDepth);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->hasPrivateExtension());
    SBitmapCore* bitmap = node->ext().ownedBitmap;
    ASSERT_NE(bitmap, nullptr) << "the placed video node has a bitmap of its own";
    EXPECT_EQ(bitmap->width(), 0);
    EXPECT_EQ(bitmap->height(), 0);

    int firstDeletions = 0;
    int secondDeletions = 0;
    auto* first = new CountedFrames(&firstDeletions);
    auto* second = new CountedFrames(&secondDeletions);
    second->retain();  // a stream's own count, kept past the node
    node->setVideoDecompressor(first);
    EXPECT_EQ(first->refCount(), 1);
    node->setVideoDecompressor(first);
    EXPECT_EQ(first->refCount(), 1) << "the same source again is not counted twice";
    node->setVideoDecompressor(second);
    EXPECT_EQ(firstDeletions, 1) << "the node held the last count of the replaced source";
    EXPECT_EQ(second->refCount(), 2);
    player->retainVideoDecompressor(nullptr);
    player->releaseVideoDecompressor(nullptr);
    player.reset();
    EXPECT_EQ(second->refCount(), 1) << "the node's count went back with the player";
    EXPECT_EQ(secondDeletions, 0);
    second->release();
    EXPECT_EQ(secondDeletions, 1);
}

// What a node owns goes once: its own bitmap lets go of its frame source
// and the node's use, and its text settings record is freed (asan reports
// it otherwise). The node is the movie's placed bitmap node, given the
// records a video node and a text node would have: it goes when its
// timeline removes it, or it is still listed when the player goes and the
// collector frees it later without a player.
TEST_F(ReleaseLinesTest, ANodesOwnRecordsGoOnceWhenItsTimelineRemovesIt)
{
    ScriptPlayer* movie = nullptr;
    int deletions = 0;
    CountedFrames* frames = playWithNodeRecords(true, &movie, &deletions);
    ASSERT_NE(frames, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(frames->refCount(), 2) << "the node is still listed";
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(movie->m_currentFrame, 2);
    EXPECT_EQ(nodeAtDepth(movie->rootNode(), kDepth), nullptr) << "the node is removed";
    EXPECT_EQ(frames->refCount(), 1) << "the node's bitmap let go of its frames";
    player.reset();
    expectFramesLetGoOfOnce(frames, deletions);
}

TEST_F(ReleaseLinesTest, ANodesOwnRecordsGoOnceWhenThePlayerGoesFirst)
{
    ScriptPlayer* movie = nullptr;
    int deletions = 0;
    CountedFrames* frames = playWithNodeRecords(false, &movie, &deletions);
    ASSERT_NE(frames, nullptr);
    player.reset();
    expectFramesLetGoOfOnce(frames, deletions);
}

// Unloading detaches the nodes for a later collection, which may come when
// the player has gone: the node's own records go back at the unload, once.
TEST_F(ReleaseLinesTest, ANodesOwnRecordsGoOnceWhenEverythingIsUnloaded)
{
    ScriptPlayer* movie = nullptr;
    int deletions = 0;
    CountedFrames* frames = playWithNodeRecords(false, &movie, &deletions);
    ASSERT_NE(frames, nullptr);
    player->unloadAll(false);
    EXPECT_EQ(frames->refCount(), 1) << "the unloaded node's bitmap let go of its frames";
    EXPECT_EQ(player->mainDisplayList()->getRootNode()->firstChild.value(), nullptr);
    gc->collect();
    player.reset();
    expectFramesLetGoOfOnce(frames, deletions);
}

// A node's blend shader (the pixel-shader state of blend mode 15, with its
// interpreters) goes back through the player when the node lets go of it
// and when its timeline removes the node; under asan a missed one leaks.
TEST_F(ReleaseLinesTest, ANodesBlendShaderGoesWithItsInterpreters)
{
    // A program of a header and an end of batch: 2 records, register bound 3.
    std::vector<uint8_t> program(2 * shaders::kRecordSize, 0);
    program[0] = shaders::kHeader;
    program[shaders::kHeaderCount] = 2;
    program[shaders::kHeaderHighestRegister] = 3;
    program[shaders::kRecordSize] = shaders::kEndBatch;
    const auto makeState = [&] {
        return shaders::SSMIRShaderState::create({program.data(), program.size()}, {}, true);
    };
    file = freedBitmapMovie(true);
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    SObject* node = nodeAtDepth(movie->rootNode(), kDepth);
    ASSERT_NE(node, nullptr);
    shaders::SSMIRShaderState* first = makeState();
    ASSERT_NE(first, nullptr);
    node->setBlendShader(first);
    node->releaseBlendShader();
    EXPECT_EQ(node->ext().blendShader, nullptr);
    node->setBlendShader(makeState());
    coreplayer_test::tickOneFrame(player.get(), clock);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(nodeAtDepth(movie->rootNode(), kDepth), nullptr) << "the node is removed";
    player.reset();
}

// A movie's JPEG tables decoder is freed with the movie's data, once: a
// second clearing finds none.
TEST_F(ReleaseLinesTest, AMoviesJpegTablesGoWithItsDataOnce)
{
    ScriptPlayer* movie = rootWithPeriod(1000.0 / 30.0);
    movie->m_jpegTables = new JpegReader();
    movie->clearMovie();
    EXPECT_EQ(movie->m_jpegTables, nullptr);
    movie->clearMovie();
    EXPECT_EQ(movie->m_jpegTables, nullptr);
    player->destroyJpegTables(nullptr);
}

}  // namespace
