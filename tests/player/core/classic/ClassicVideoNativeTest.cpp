// The classic Video natives (class 667) on the fixture movie's video: the
// deblocking clamp and the smoothing bit in the character's flags byte, the
// constructor's accessors, the decoded size and clear on the node's frame
// bitmap, a NetStream attached and detached through the stream's video
// consumers, and the receivers that do nothing.
#include "player/core/classic/ClassicClipNatives.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

#include "player/display/node/SObjectExtension.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class VideoNativeTest : public ClassicClipMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicClipMovieTest::SetUp());
        node = named("vid");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->character->m_type, SCharacter::kVideo);
        video = objectOf(node);
        ASSERT_NE(video, nullptr);
        video->setKind(kClassicVideoKind);
    }
    ScriptAtom call(int32_t index, std::vector<ScriptAtom> args = {}) { return native(667, index, video, std::move(args)); }
    uint8_t flags() const { return node->character->u.video.videoFlags; }

    SObject* node = nullptr;
    ScriptObject* video = nullptr;
};

TEST_F(VideoNativeTest, DeblockingIsClampedAndTruncated)
{
    const struct {
        const char* what;
        ScriptAtom value;
        int stored;
    } cases[] = {
        {"9", i(9), 7},           {"-3", i(-3), 0},     {"2.9", num(2.9), 2}, {"-0.5", num(-0.5), 0},
        {"\"5\"", str("5"), 5},   {"NaN", num(NAN), 0}, {"1e20", num(1e20), 7}, {"-Infinity", num(-INFINITY), 0},
        {"true", ScriptAtom::boolean(true), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        call(39, {c.value});
        EXPECT_EQ(number(call(38)), c.stored);
        EXPECT_EQ(flags() >> 1 & 7, c.stored) << "bits 1 to 3 of the character";
    }
    call(39, {});
    EXPECT_EQ(number(call(38)), 1) << "no argument: unchanged";
}

TEST_F(VideoNativeTest, SmoothingBitIsTheCharacters)
{
    call(39, {i(5)});
    EXPECT_EQ(call(36), ScriptAtom::boolean(false));
    call(37, {ScriptAtom::boolean(false)});
    call(37, {ScriptAtom::boolean(true)});
    EXPECT_EQ(call(36), ScriptAtom::boolean(true));
    EXPECT_EQ(flags() & 1, 1);
    EXPECT_EQ(number(call(38)), 5) << "the deblocking bits stay";
    call(37, {i(0)});
    EXPECT_EQ(call(36), ScriptAtom::boolean(false));
}

TEST_F(VideoNativeTest, ConstructorAndOtherReceivers)
{
    const ScriptAtom made = construct(asConstructor(667, 0), {});
    ASSERT_TRUE(made.isObject());
    EXPECT_EQ(made.objectValue()->kind(), kClassicVideoKind);
    ScriptObject* proto = made.objectValue()->getProto();
    ASSERT_NE(proto, nullptr);
    for (const char* name : {"width", "height", "smoothing", "deblocking"})
        EXPECT_NE(proto->findVariableByCString(name), nullptr) << name;

    // Before the first decoded frame the size is 0; the setters do nothing.
    EXPECT_EQ(number(call(32)), 0);
    EXPECT_EQ(number(call(34)), 0);
    call(33, {i(10)});
    EXPECT_EQ(number(call(32)), 0);
    // Another kind, a clip, and an index outside the table.
    video->setKind(0);
    EXPECT_TRUE(call(36).isUndefined());
    video->setKind(kClassicVideoKind);
    EXPECT_TRUE(native(667, 36, objectOf(named("a")), {}).isUndefined());
    EXPECT_TRUE(call(40).isUndefined());
}

// The node's frame bitmap is its video record: width and height are the
// decoded frame's, clear sets the record's request to show no picture until
// the next frame; a node whose record is gone answers undefined and asks
// nothing.
TEST_F(VideoNativeTest, TheDecodedSizeAndClearComeFromTheFrameBitmap)
{
    SBitmapCore* frame = node->ext().ownedBitmap;
    ASSERT_NE(frame, nullptr) << "a placed video has its record";
    ASSERT_TRUE(frame->allocatePixels(kArgb32, 40, 30, nullptr, false, false));
    {
        SBitmapLockScope scope(frame);
        std::memset(frame->pixels, 0xFF, static_cast<size_t>(frame->bufferBytes()));
    }
    EXPECT_EQ(number(call(32)), 40);
    EXPECT_EQ(number(call(34)), 30);

    // Clear asks the node to show no picture until the next frame; the
    // decoded picture and its size stay.
    EXPECT_EQ(node->ext().videoClearRequest, 0);
    call(2);
    EXPECT_EQ(node->ext().videoClearRequest, 1);
    EXPECT_EQ(number(call(32)), 40) << "the size stays";

    node->setVideoClearRequest(0);
    node->setOwnedBitmap(nullptr);
    EXPECT_TRUE(call(32).isUndefined());
    EXPECT_TRUE(call(34).isUndefined());
    call(2);
    EXPECT_EQ(node->ext().videoClearRequest, 0) << "no record, no request";
    node->setOwnedBitmap(frame);
}

// A NetStream object's stream lists the video once however often it is
// attached, marks the display as fed by a stream (0x400), and a value that
// is not an object lets it go; an object that stands for no source keeps
// the current one.
TEST_F(VideoNativeTest, ANetStreamIsAttachedOnceAndDetachedByANonObject)
{
    NetStream* stream = nullptr;
    const ScriptAtom ns = netStream(&stream);
    ASSERT_NE(stream, nullptr);
    ScriptThread* shown = node->thread.value();
    call(1, {ns});
    call(1, {ns});
    EXPECT_EQ(stream->videoConsumerCount(), 1);
    EXPECT_EQ(shown->m_videoSource, static_cast<VideoConsumerThreadList*>(stream));
    EXPECT_EQ(node->ext().videoDisplayFlags & 0x400, 0x400);

    call(1, {ScriptAtom::object(newObject())});
    EXPECT_EQ(shown->m_videoSource, static_cast<VideoConsumerThreadList*>(stream)) << "no source: unchanged";
    call(1, {});
    EXPECT_EQ(stream->videoConsumerCount(), 1) << "no argument: nothing";

    for (const ScriptAtom value : {ScriptAtom::null(), str("stream"), i(3)}) {
        call(1, {ns});
        ASSERT_EQ(stream->videoConsumerCount(), 1);
        call(1, {value});
        EXPECT_EQ(stream->videoConsumerCount(), 0) << text(value);
        EXPECT_EQ(shown->m_videoSource, nullptr);
    }
}

}  // namespace
