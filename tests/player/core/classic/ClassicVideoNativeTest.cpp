// The classic Video natives (class 667) on the fixture movie's video: the
// deblocking clamp and the smoothing bit in the character's flags byte, the
// constructor's accessors, and the receivers that do nothing.
#include "player/core/classic/ClassicClipNatives.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

#include <cmath>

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

    // Without a decoded frame there is no size; the setters do nothing.
    EXPECT_TRUE(call(32).isUndefined());
    EXPECT_TRUE(call(34).isUndefined());
    call(33, {i(10)});
    EXPECT_TRUE(call(32).isUndefined());
    // Another kind, a clip, and an index outside the table.
    video->setKind(0);
    EXPECT_TRUE(call(36).isUndefined());
    video->setKind(kClassicVideoKind);
    EXPECT_TRUE(native(667, 36, objectOf(named("a")), {}).isUndefined());
    EXPECT_TRUE(call(40).isUndefined());
}

}  // namespace
