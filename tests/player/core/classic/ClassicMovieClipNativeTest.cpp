// The classic MovieClip natives (class 900) reached through "ASnative" on a
// built movie: the edge cases of depths, removal, scroll rectangles, opaque
// backgrounds, pixel snapping, hit tests and swaps, the mended depth and
// scroll-rectangle sums, and the remaining methods' main paths.
#include "host/audio/AudioInput.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/CoreSpeaker.h"
#include "player/foundation/platform/WKMessage.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/SectionLock.h"
#include "player/core/ClassicNativeTable.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/list/SubDisp.h"
#include "player/core/classic/ClassicGeometry.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

#include <climits>
#include <functional>
#include <map>

namespace {

// Fixture for the checks below. Its helpers build the script values that the natives take as
// arguments, while the calls themselves go through clipNative with a native index and a receiving
// node.
class MovieClipNativeTest : public ClassicClipMovieTest {
protected:
    // The classes the builders construct, as content defines them: the
    // Rectangle copies its arguments, the Transform keeps its argument.
    void defineGeometryClasses()
    {
        defineRectangleClass();
        set(geom, "Transform", asConstructor(1106, 0));
    }
    // Gives a plain object with four number properties, not a Rectangle made by its constructor.
    // Native 406 accepts it, so a scroll rectangle is taken from the properties.
    ScriptObject* rectObject(double x, double y, double width, double height)
    {
        ScriptObject* r = newObject();
        set(r, "x", num(x));
        set(r, "y", num(y));
        set(r, "width", num(width));
        set(r, "height", num(height));
        return r;
    }
    // A classic BitmapData stand-in holding a bitmap of that size.
    ScriptObject* bitmapObject(int32_t width, int32_t height)
    {
        // The test owns one use of this bitmap from its creation. The script object gets just the
        // address as an integer, so a caller that wants the test's use dropped calls releaseUser
        // itself.
        auto* pixels = new SBitmapCore(player.get(), width, height, true, 0xFF00FF00u, false);
        bitmaps.push_back(pixels);
        ScriptObject* data = newObject();
        data->setKind(kClassicBitmapDataKind);
        data->setNativeData(reinterpret_cast<uintptr_t>(pixels));
        return data;
    }
    // Bitmaps in the order they were made, so back() is the one the latest bitmapObject call
    // created. These are raw pointers: destroying the vector releases no use.
    std::vector<SBitmapCore*> bitmaps;
};

// ---- The edge table, each row on a movie of its version
class MovieClipEdgeTest;

// One row of the edge table. The label ends up in the test's name, so it must be unique and hold
// just letters, digits and underscores, as GoogleTest requires.
struct EdgeCase {
    const char* label;
    int version;
    std::function<void(MovieClipEdgeTest&)> check;
};

// The checks are static members so that they can reach the fixture's protected helpers through
// their argument, and public so that the table at namespace scope can name them. EdgeCase needs
// the forward declaration because its callback mentions this class before it is defined.
class MovieClipEdgeTest : public MovieClipNativeTest, public ::testing::WithParamInterface<EdgeCase> {
public:
    static void depthOfScriptAndTimelineClips(MovieClipEdgeTest& t);
    static void nextHighestAboveOnlyScriptChild(MovieClipEdgeTest& t);
    // The extra argument carries the expected outcome, so the table wraps this check in lambdas
    // while the others are passed as plain functions.
    static void removeAtLimit(MovieClipEdgeTest& t, bool removed);
    static void scrollRectTruncatesToWholePixels(MovieClipEdgeTest& t);
    static void opaqueBackgroundRoundTrip(MovieClipEdgeTest& t);
    static void pixelSnappingWords(MovieClipEdgeTest& t);
    static void boundsHitInTransparentCorner(MovieClipEdgeTest& t);
    static void swapWithAnotherParentDoesNothing(MovieClipEdgeTest& t);

protected:
    // The row picks the SWF version, which lets the same check run with opposite expectations, as
    // removeAtLimit does for 8 and 9.
    int version() const override { return GetParam().version; }
};

TEST_P(MovieClipEdgeTest, Row)
{
    // A fatal assertion inside a check returns from that check alone, not from this body, so code
    // added after the call would still run.
    GetParam().check(*this);
}

void MovieClipEdgeTest::depthOfScriptAndTimelineClips(MovieClipEdgeTest& t)
{
    SObject* made = t.attachSymbol("square", "s", 0);
    ASSERT_NE(made, nullptr);
    // Nodes store the script depth plus kScriptDepthOffset, and native 10 takes the offset off
    // again: script depth 0 is stored as 16384 and reads back as 0.
    EXPECT_EQ(t.number(t.clipNative(10, made, {})), 0);
    // A timeline clip is stored without the offset, so its script depth is negative: 1 - 16384 =
    // -16383.
    EXPECT_EQ(t.number(t.clipNative(10, t.named("a"), {})), 1 - kScriptDepthOffset) << "timeline depth 1";
}

void MovieClipEdgeTest::nextHighestAboveOnlyScriptChild(MovieClipEdgeTest& t)
{
    // The answer is one past the highest script depth but does not drop below 0. From a's timeline
    // depth alone the sum would be -16383 + 1 = -16382, yet 0 is expected.
    EXPECT_EQ(t.number(t.clipNative(22, t.rootNode(), {})), 0) << "timeline children only";
    ASSERT_NE(t.attachSymbol("square", "s", 5), nullptr);
    // The new child sits at script depth 5, so the next free depth above it is 6.
    EXPECT_EQ(t.number(t.clipNative(22, t.rootNode(), {})), 6);
}

// Removal at script depth 1048576 (stored 1064960) by version.
void MovieClipEdgeTest::removeAtLimit(MovieClipEdgeTest& t, bool removed)
{
    SObject* made = t.attachSymbol("square", "far", 1048576);
    ASSERT_NE(made, nullptr);
    t.clipNative(19, made, {});
    // childAt looks up stored depths, hence the offset. Comparing the emptiness of the slot with
    // the flag covers both versions: the slot must be empty for 9 and still filled for 8.
    EXPECT_EQ(t.childAt(1048576 + kScriptDepthOffset) == nullptr, removed);
    // A timeline clip never goes.
    t.clipNative(19, t.named("a"), {});
    EXPECT_NE(t.named("a"), nullptr);
}

void MovieClipEdgeTest::scrollRectTruncatesToWholePixels(MovieClipEdgeTest& t)
{
    // Must come before native 405, whose answer is a Rectangle object built from the class defined
    // here.
    t.defineGeometryClasses();
    SObject* a = t.named("a");
    t.clipNative(406, a, {ScriptAtom::object(t.rectObject(1.5, 2, 30, 40))});
    const coreplayer::Surface* s = a->ext().cachedSurface;
    ASSERT_NE(s, nullptr);
    // Surface values are in twips, 20 to a pixel. x = 1.5 is cut to 1 pixel before scaling, giving
    // 20 and not 30.
    EXPECT_EQ(s->requested.scrollX, 20);
    // The edges are truncated, not the width: 1.5 + 30 = 31.5 becomes 31, and 31 - 1 = 30 pixels,
    // or 600 twips.
    EXPECT_EQ(s->requested.scrollWidth, 30 * 20) << "the right edge 31.5 truncated, less x";
    const ScriptAtom r = t.clipNative(405, a, {});
    ASSERT_TRUE(r.isObject());
    // Reading back gives 1 and not 1.5, since the fraction was dropped when the rectangle was set.
    EXPECT_EQ(t.number(t.get(r.objectValue(), "x")), 1);
    EXPECT_EQ(t.number(t.get(r.objectValue(), "height")), 40);
    t.clipNative(406, a, {ScriptAtom::null()});
    EXPECT_TRUE(t.clipNative(405, a, {}).isUndefined()) << "a non-object clears it";
}

void MovieClipEdgeTest::opaqueBackgroundRoundTrip(MovieClipEdgeTest& t)
{
    SObject* a = t.named("a");
    EXPECT_TRUE(t.clipNative(403, a, {}).isUndefined());
    t.clipNative(404, a, {t.i(0x12AB34)});
    EXPECT_EQ(t.number(t.clipNative(403, a, {})), 0x12AB34);
    // The colour is kept as separate bytes with the lowest first, so 0x12AB34 puts 0x34 at index
    // 0.
    EXPECT_EQ(a->ext().cachedSurface->requested.background[0], 0x34) << "blue first";
    // Null removes the background; it is not converted to the number 0, which would read back as
    // black.
    t.clipNative(404, a, {ScriptAtom::null()});
    EXPECT_TRUE(t.clipNative(403, a, {}).isUndefined());
}

void MovieClipEdgeTest::pixelSnappingWords(MovieClipEdgeTest& t)
{
    // Words match without regard to case, and a word that is not known falls back to automatic
    // snapping instead of refusing the bitmap.
    const struct {
        const char* word;
        uint8_t mode;
    } words[] = {{"ALWAYS", BitmapUserLink::kSnapAlways}, {"Never", BitmapUserLink::kSnapNever},
                 {"auto", BitmapUserLink::kSnapAuto}, {"sometimes", BitmapUserLink::kSnapAuto}};
    // Goes up by one per word, so each bitmap gets a slot of its own and childAt finds the node
    // made in this turn.
    int32_t depth = 20;
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        ScriptObject* data = t.bitmapObject(4, 3);
        // The arguments are the bitmap object, the script depth, the snapping word and the
        // smoothing flag.
        t.clipNative(25, t.rootNode(), {ScriptAtom::object(data), t.i(depth), t.str(w.word), ScriptAtom::boolean(true)});
        SObject* shown = t.childAt(depth + kScriptDepthOffset);
        ASSERT_NE(shown, nullptr);
        // A fatal check, because the bitmapObject member and the cast of its userLink below make
        // sense just for a character of this type.
        ASSERT_EQ(shown->character->m_type, SCharacter::kBitmapObject);
        EXPECT_EQ(shown->character->m_id, SCharacter::kIdScriptBitmap);
        // Character bounds are in twips: a bitmap 4 pixels wide ends at 80.
        EXPECT_EQ(shown->character->m_bounds.xmax, 4 * 20);
        auto* link = static_cast<BitmapUserLink*>(shown->character->u.bitmapObject.userLink);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->pixelSnapping, w.mode);
        EXPECT_TRUE(link->smoothing);
        EXPECT_EQ(link->user(), shown);
        // The node holds its own use: the test's goes, the node's stays.
        SBitmapCore* pixels = t.bitmaps.back();
        EXPECT_EQ(link->bitmap(), pixels);
        // Taken while the test still holds its use. After releaseUser the count must be exactly
        // one lower, and reading it then relies on the use the shown node holds.
        const int32_t uses = pixels->useCount();
        pixels->releaseUser();
        EXPECT_EQ(pixels->useCount(), uses - 1);
        ++depth;
    }
}

void MovieClipEdgeTest::boundsHitInTransparentCorner(MovieClipEdgeTest& t)
{
    SObject* box = t.attachSymbol("corner", "box", 1);
    ASSERT_NE(box, nullptr);
    t.list->refreshTree();
    // The box at the root's origin: (60, 10) lies in its empty top-right
    // quarter, (10, 10) on its first square.
    EXPECT_EQ(t.clipNative(4, box, {t.i(60), t.i(10)}), ScriptAtom::boolean(true)) << "bounds";
    // A third argument of true asks for the drawn shape in place of the bounds, so the same point
    // turns from a hit into a miss.
    EXPECT_EQ(t.clipNative(4, box, {t.i(60), t.i(10), ScriptAtom::boolean(true)}), ScriptAtom::boolean(false))
        << "shape";
    EXPECT_EQ(t.clipNative(4, box, {t.i(10), t.i(10), ScriptAtom::boolean(true)}), ScriptAtom::boolean(true));
    // The bounds run from (0, 0) to (80, 60) in pixels with the far edges counted in, so x = 80
    // hits and x = 81 misses.
    EXPECT_EQ(t.clipNative(4, box, {t.i(80), t.i(60)}), ScriptAtom::boolean(true)) << "edges included";
    EXPECT_EQ(t.clipNative(4, box, {t.i(81), t.i(60)}), ScriptAtom::boolean(false));
    // One target: bounds that overlap.
    EXPECT_EQ(t.clipNative(4, box, {t.str("a")}), ScriptAtom::boolean(false)) << "a lies at (100, 50)";
    // With a single argument the target is resolved by name and the two bounds are compared. A
    // clip always overlaps itself, which shows that the miss above comes from position and not
    // from a failed lookup.
    EXPECT_EQ(t.clipNative(4, t.named("a"), {t.str("a")}), ScriptAtom::boolean(true));
    EXPECT_EQ(t.clipNative(4, box, {}), ScriptAtom::boolean(false)) << "no arguments: false";
}

void MovieClipEdgeTest::swapWithAnotherParentDoesNothing(MovieClipEdgeTest& t)
{
    SObject* outer = t.attachSymbol("square", "outer", 2);
    ASSERT_NE(outer, nullptr);
    // inner is a child of outer, while a is a child of the root, so the two share no parent
    // although the path to inner resolves.
    SObject* inner = t.attachSymbol("square", "inner", 3, outer);
    ASSERT_NE(inner, nullptr);
    SObject* a = t.named("a");
    t.clipNative(1, a, {t.str("outer.inner")});
    // Both nodes keep their stored depths: a stays at 1 and inner at 3 + 16384 = 16387.
    EXPECT_EQ(a->depth, 1);
    EXPECT_EQ(inner->depth, 3 + kScriptDepthOffset);
    // A sibling by path, then by depth (to a free depth).
    t.clipNative(1, a, {t.str("outer")});
    // The swap exchanges stored depths as they are, so a timeline clip can take a script depth and
    // the other way round: a goes to 16386 and outer to 1.
    EXPECT_EQ(a->depth, 2 + kScriptDepthOffset);
    EXPECT_EQ(outer->depth, 1);
    // A number is read as a script depth. Nothing lies at 40, so a simply moves there, to 16424 as
    // stored.
    t.clipNative(1, a, {t.i(40)});
    EXPECT_EQ(a->depth, 40 + kScriptDepthOffset);
    // Past the reserved limit nothing moves.
    t.clipNative(1, a, {t.num(2147483647.0)});
    EXPECT_EQ(a->depth, 40 + kScriptDepthOffset);
}

// The last argument names each test after its row's label in place of a running index.
INSTANTIATE_TEST_SUITE_P(
    Edges, MovieClipEdgeTest,
    ::testing::Values(EdgeCase{"DepthZeroAndNegative", 8, MovieClipEdgeTest::depthOfScriptAndTimelineClips},
                      EdgeCase{"NextHighestSix", 8, MovieClipEdgeTest::nextHighestAboveOnlyScriptChild},
                      EdgeCase{"RemoveAt1048576Version9", 9, [](MovieClipEdgeTest& t) { MovieClipEdgeTest::removeAtLimit(t, true); }},
                      EdgeCase{"RemoveAt1048576Version8", 8, [](MovieClipEdgeTest& t) { MovieClipEdgeTest::removeAtLimit(t, false); }},
                      EdgeCase{"ScrollRectOnePointFive", 8, MovieClipEdgeTest::scrollRectTruncatesToWholePixels},
                      EdgeCase{"OpaqueBackgroundRoundTrip", 8, MovieClipEdgeTest::opaqueBackgroundRoundTrip},
                      EdgeCase{"PixelSnappingInCapitals", 8, MovieClipEdgeTest::pixelSnappingWords},
                      EdgeCase{"BoundsHitInTransparentCorner", 8, MovieClipEdgeTest::boundsHitInTransparentCorner},
                      EdgeCase{"SwapWithAnotherParent", 8, MovieClipEdgeTest::swapWithAnotherParentDoesNothing}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.label); });

// ---- The mended sums and the other methods, on an SWF 8 movie
TEST_F(MovieClipNativeTest, DepthSumsNear2To31DoNothing)
{
    // 2147483647 plus the depth offset does not fit in 32 bits. Duplicating, attaching and looking
    // up by depth must all answer undefined, and the child count shows that no node was made.
    SObject* a = named("a");
    const size_t before = childCount();
    EXPECT_TRUE(clipNative(18, a, {str("copy"), num(2147483647.0)}).isUndefined());
    EXPECT_TRUE(clipNative(0, rootNode(), {str("square"), str("far"), num(2147483647.0)}).isUndefined());
    EXPECT_TRUE(clipNative(23, rootNode(), {num(2147483647.0)}).isUndefined());
    EXPECT_EQ(childCount(), before);
    for (SObject* n = rootNode()->firstChild.value(); n; n = n->nextSibling.value())
        EXPECT_TRUE(n->depth < 0 || n->depth < kScriptDepthOffset || n->depth <= kHighestScriptDepth);
}

TEST_F(MovieClipNativeTest, ScrollRectOfHugePixelsIsClamped)
{
    SObject* a = named("a");
    // -134217728 pixels are -2684354560 twips, below INT32_MIN, so x is held at that limit. The
    // width spans from there to 0, which is 2684354560 twips and above INT32_MAX, and the height
    // is the same size.
    clipNative(406, a, {ScriptAtom::object(rectObject(-134217728, 0, 134217728, 134217728))});
    const coreplayer::Surface* s = a->ext().cachedSurface;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->requested.scrollX, INT32_MIN);
    EXPECT_EQ(s->requested.scrollWidth, INT32_MAX);
    EXPECT_EQ(s->requested.scrollHeight, INT32_MAX);
}

TEST_F(MovieClipNativeTest, DuplicateAndInstanceAtDepth)
{
    SObject* a = named("a");
    ScriptObject* init = newObject();
    set(init, "speed", i(4));
    // Takes the new name, the script depth and an object whose properties are set on the copy,
    // which is why speed can be read from the result.
    const ScriptAtom copy = clipNative(18, a, {str("b"), i(7), ScriptAtom::object(init)});
    ASSERT_EQ(copy.typeCode(), ScriptAtom::kTypeHandle);
    SObject* made = childAt(7 + kScriptDepthOffset);
    ASSERT_NE(made, nullptr);
    // The handle leads to the node's script thread, not to the node itself.
    EXPECT_EQ(copy.toDisplayObject(), made->thread.value());
    // A duplicate shares the original's character; what differs is the node and its thread.
    EXPECT_EQ(made->character, a->character);
    EXPECT_EQ(number(get(copy.toScriptObject(), "speed")), 4);
    EXPECT_EQ(clipNative(23, rootNode(), {i(7)}).toDisplayObject(), made->thread.value());
    EXPECT_TRUE(clipNative(23, rootNode(), {i(8)}).isUndefined());
    EXPECT_TRUE(clipNative(18, rootNode(), {str("c"), i(9)}).isUndefined()) << "the main timeline is not copied";
    EXPECT_TRUE(clipNative(18, a, {}).isUndefined());
    // The copy goes, the timeline clip stays.
    clipNative(19, made, {});
    EXPECT_EQ(childAt(7 + kScriptDepthOffset), nullptr);
}

TEST_F(MovieClipNativeTest, NavigationAndTabIndexAndLockRoot)
{
    SObject* a = named("a");
    EXPECT_TRUE(clipNative(200, a, {}).isUndefined());
    clipNative(201, a, {num(3.7)});
    // 3.7 is stored as the whole number 3, and null below brings back the undefined state instead
    // of storing 0.
    EXPECT_EQ(number(clipNative(200, a, {})), 3);
    clipNative(201, a, {ScriptAtom::null()});
    EXPECT_TRUE(clipNative(200, a, {}).isUndefined());

    EXPECT_EQ(clipNative(300, a, {}), ScriptAtom::boolean(false));
    clipNative(301, a, {ScriptAtom::boolean(true)});
    EXPECT_EQ(clipNative(300, a, {}), ScriptAtom::boolean(true));
    // The script property is kept as a flag on the node, so setting it from script is visible here
    // without another native call.
    EXPECT_TRUE((a->flags & SObject::IsolatedRoot) != 0);

    ScriptThread* clip = a->thread.value();
    clipNative(13, a, {});
    EXPECT_EQ(clip->m_flags & ScriptThread::kFlagPlaying, 0);
    clipNative(12, a, {});
    EXPECT_NE(clip->m_flags & ScriptThread::kFlagPlaying, 0);
    clipNative(17, a, {i(1)});
    // Script frames count from 1 and m_currentFrame from 0, so frame 1 is index 0.
    EXPECT_EQ(clip->m_currentFrame, 0);
    EXPECT_EQ(clip->m_flags & ScriptThread::kFlagPlaying, 0) << "gotoAndStop stops";
    clipNative(16, a, {i(1)});
    EXPECT_NE(clip->m_flags & ScriptThread::kFlagPlaying, 0);
    // Frame numbers with no 32-bit frame: nothing, or the last frame.
    for (const char* frame : {"NaN", "0", "-2147483648", "-1e20", "1e20", "2147483648", "Infinity"}) {
        SCOPED_TRACE(frame);
        // The frames go in as text, so this covers the conversion to a number as well as the
        // range. Whatever the text gives, the current frame must stay an index inside the clip.
        clipNative(17, a, {str(frame)});
        EXPECT_GE(clip->m_currentFrame, 0);
        // A clip whose frame count is 0 still has index 0 as its current frame; the max keeps the
        // upper bound at 1 for it.
        EXPECT_LT(clip->m_currentFrame, std::max(clip->m_frameCount, 1));
    }

    EXPECT_EQ(number(clipNative(24, rootNode(), {})), 8);
    // For the main timeline the size is that of the whole file, for a clip the data length of its
    // character.
    EXPECT_EQ(number(clipNative(6, rootNode(), {})), static_cast<double>(file.size()));
    EXPECT_EQ(number(clipNative(6, a, {})), a->character->m_dataLength);
}

TEST_F(MovieClipNativeTest, MaskDragBlendSmoothingAndTransform)
{
    // Needed before native 419, which constructs a Transform from the class defined here.
    defineGeometryClasses();
    SObject* a = named("a");
    SObject* s = attachSymbol("square", "s", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(clipNative(11, a, {str("s")}), ScriptAtom::boolean(true));
    EXPECT_EQ(a->ext().maskPartner.value(), s);
    EXPECT_TRUE(clipNative(11, a, {str("nothing")}).isUndefined()) << "an unresolved target";
    // Null is a valid request and answers true, unlike the name above that resolves to nothing and
    // gives undefined.
    EXPECT_EQ(clipNative(11, a, {ScriptAtom::null()}), ScriptAtom::boolean(true));

    // After the lock flag come left 50, top 10, right 5 and bottom 40. Left lies beyond right on
    // purpose: the record must hold them in order, as 100 and 1000 twips.
    clipNative(20, a, {ScriptAtom::boolean(true), i(50), i(10), i(5), i(40)});
    const CorePlayer::DragRecord& drag = player->dragRecord();
    EXPECT_EQ(drag.timeline, a->thread.value());
    EXPECT_TRUE(drag.lockCenter);
    ASSERT_TRUE(drag.bounded);
    EXPECT_EQ(drag.boundsTwips.xmin, 5 * 20) << "corners ordered";
    EXPECT_EQ(drag.boundsTwips.xmax, 50 * 20);
    // Ending a drag needs no receiver, since the record belongs to the player and not to a clip.
    native(900, 21, nullptr, {});
    EXPECT_EQ(player->dragRecord().timeline, nullptr);

    EXPECT_EQ(text(clipNative(500, a, {})), "normal");
    clipNative(501, a, {str("multiply")});
    EXPECT_EQ(text(clipNative(500, a, {})), "multiply");
    clipNative(503, a, {ScriptAtom::boolean(true)});
    EXPECT_TRUE((a->ext().displayFlags & SObjectExtension::kForceSmoothing) != 0);
    EXPECT_EQ(clipNative(401, a, {}), ScriptAtom::boolean(false));
    clipNative(402, a, {ScriptAtom::boolean(true)});
    EXPECT_EQ(clipNative(401, a, {}), ScriptAtom::boolean(true));

    // The transform of s lends its matrix to a.
    MATRIX moved = s->matrix;
    moved.tx = 777;
    s->setMatrix(moved);
    // The Transform made here keeps s as its argument, so native 420 can take the matrix of s from
    // it. Assigning it to a must bring the tx of 777 along.
    const ScriptAtom transform = clipNative(419, s, {});
    ASSERT_TRUE(transform.isObject());
    clipNative(420, a, {transform});
    EXPECT_EQ(a->matrix.tx, 777);
    clipNative(420, a, {ScriptAtom::object(newObject())});
    EXPECT_EQ(a->matrix.tx, 777) << "not a Transform: nothing";
}

TEST_F(MovieClipNativeTest, UnknownIndexesAndReceiversDoNothing)
{
    SObject* a = named("a");
    // 9 and 502 are gaps between indexes used above, so numbers inside the range are covered as
    // well as one far past it.
    for (int32_t index : {9, 27, 199, 502, 1000})
        EXPECT_TRUE(clipNative(index, a, {i(1), i(2)}).isUndefined()) << index;
    // A receiver without a display object.
    EXPECT_TRUE(native(900, 10, newObject(), {}).isUndefined());
    // The point is a complete argument list, so undefined comes from the absent receiver. A real
    // clip called without arguments answers false instead.
    EXPECT_TRUE(native(900, 4, nullptr, {i(1), i(1)}).isUndefined());
}

}  // namespace

namespace {

TEST(ClassicClipNativeRows, TheTableReachesTheClipHandlers)
{
    // Class ids with the handler they must lead to. Table entries whose id is not listed here are
    // passed over, and the handlers are compared as function addresses.
    const std::map<uint32_t, ClassicNativeHandler> kRows = {{900, classicMovieClipNative}, {105, buttonNative}, {667, videoNative}, {666, stageNative}};
    for (const ClassicNativeEntry& entry : classicNativeTable()) {
        const auto row = kRows.find(entry.classId);
        if (row != kRows.end()) {
            EXPECT_EQ(entry.handler, row->second) << entry.classId;
        }
    }
}

}  // namespace

namespace {

// attachAudio with a Microphone object the Microphone natives made: the
// clip joins the microphone's timelines once, leaves them for a value that
// is no object, and an object of the NetStream kind that carries no stream
// attaches nothing. The player's microphone manager is made here over one
// silent device.
class MovieClipAudioTest : public MovieClipNativeTest {
protected:
    void SetUp() override
    {
        // A failure in the base set-up stops here, before the player is used below.
        ASSERT_NO_FATAL_FAILURE(MovieClipNativeTest::SetUp());
        // One device with a name and a factory that gives no input, so no sound is captured and no
        // other thread delivers messages during the test.
        devices = std::make_unique<HostMicrophoneManager>(std::vector<std::string>{"Quiet"},
                                                          [](int32_t) { return std::unique_ptr<AudioInput>(); });
        // The player's own manager, over the test's device list.
        player->m_microphones = std::make_unique<CoreMicrophoneManager>(player->soundServices(), player.get(),
                                                                        devices.get());
        microphones = player->m_microphones.get();
    }
    void TearDown() override
    {
        // The manager holds a bare pointer to devices, so it goes first, then the devices, and
        // last the player with the base.
        player->m_microphones.reset();
        devices.reset();
        MovieClipNativeTest::TearDown();
    }

    std::unique_ptr<HostMicrophoneManager> devices;
    // Borrowed from the player, which owns the manager; valid until TearDown resets it.
    CoreMicrophoneManager* microphones = nullptr;
};

TEST_F(MovieClipAudioTest, AttachAudioJoinsAndLeavesTheMicrophone)
{
    const ScriptAtom microphone = native(2104, 200, nullptr, {});
    ASSERT_TRUE(microphone.isObject());
    // Confirms that the player's lookup finds the manager installed in SetUp, so the instance
    // below belongs to the silent device.
    ASSERT_EQ(CoreMicrophoneManager::ofPlayer(player.get()), microphones);
    MicrophoneInstance* instance = microphones->findInstanceForObject(microphone);
    ASSERT_NE(instance, nullptr);
    SObject* a = named("a");
    ScriptThread* clip = a->thread.value();

    clipNative(8, a, {microphone});
    EXPECT_EQ(instance->threadCount(), 1);
    clipNative(8, a, {microphone});
    EXPECT_EQ(instance->threadCount(), 1) << "the same source: nothing";
    clipNative(8, named("btn"), {microphone});
    EXPECT_EQ(instance->threadCount(), 2);

    // A stream object without a stream attaches nothing and leaves the
    // microphone.
    ScriptObject* stream = newObject();
    // The kind alone is set and no native data, which makes this an object of the stream kind with
    // no stream behind it.
    stream->setKind(kClassicNetStreamKind);
    clipNative(8, a, {ScriptAtom::object(stream)});
    // Still a and btn: a source that cannot be attached does not detach the clip from its present
    // one, whereas null does.
    EXPECT_EQ(instance->threadCount(), 2);

    // What the microphone captures reaches the clip's own speaker (the
    // capture thread's delivery, made here on the test's thread: the silent
    // device has no capture thread).
    ASSERT_EQ(clip->liveSpeaker(), nullptr);
    // The speaker is made on the first delivery: it was null after attaching and exists after this
    // call.
    instance->deliverMessage(WKMessage::create(0), 40);
    CoreSpeaker* speaker = clip->liveSpeaker();
    EXPECT_NE(speaker, nullptr);
    EXPECT_NE(named("btn")->thread.value()->liveSpeaker(), nullptr) << "every listed clip plays it";

    clipNative(8, a, {ScriptAtom::null()});
    EXPECT_EQ(instance->threadCount(), 1);
    {
        // The list of timelines is read under the instance's own lock. The block ends the guard
        // before the next message is delivered.
        SectionLock guard(instance->lock);
        EXPECT_EQ(instance->threads.find(clip), nullptr);
    }
    // Detached: the clip's live audio is reset, and the microphone's next
    // message no longer reaches it.
    CoreSpeaker* reset = clip->liveSpeaker();
    // The speaker pointer was noted after the detach, so an unchanged value shows that this
    // delivery created or replaced nothing for the clip.
    instance->deliverMessage(WKMessage::create(0), 80);
    EXPECT_EQ(clip->liveSpeaker(), reset);
    // Undefined detaches just as null does, and with btn gone the microphone has no timelines
    // left.
    clipNative(8, named("btn"), {ScriptAtom::undefined()});
    EXPECT_EQ(instance->threadCount(), 0);
}

}  // namespace
