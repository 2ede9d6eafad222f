// The drawing recorder: the command stream, its clamps, the bounds rules by
// version, buffer growth, drawPath and drawTriangles ranges, copies and
// clearing, and the release of cached GPU shape lists.
#include "tests/player/display/DisplayTest.h"

#include "player/display/shapes/DrawingBounds.h"
#include "player/display/shapes/DrawingPathStore.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/Gradient.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <algorithm>
#include <vector>

using namespace drawing;

namespace {

// The records of a recorder, stepped by their length bytes.
std::vector<const Word*> recordsOf(const ShapeDrawer& d)
{
    std::vector<const Word*> out;
    // The walk is bounded by commandCount, not by an end mark in the stream. The collected
    // pointers lead into the recorder's own buffer, so collect them again after a call that can
    // grow the buffer or clear it.
    const Word* r = d.firstCommand();
    for (int32_t i = 0; i < d.commandCount(); ++i, r = nextRecord(r))
        out.push_back(r);
    return out;
}

// The types in stream order, as plain ints, so that a test can compare a whole stream with a
// literal list. In those lists 0 is a solid fill, 1 a gradient, 2 a move, 3 a line, 4 a curve, 5 a
// line style, 6 an end fill, 7 a bitmap fill, 8 a shader fill, 9 a path, 10 triangles and 11 a
// marker.
std::vector<int> typesOf(const ShapeDrawer& d)
{
    std::vector<int> out;
    for (const Word* r : recordsOf(d))
        out.push_back(recordType(r));
    return out;
}

// Steps through the stream from its first record, since the records differ in length. An empty
// recorder gives null, and the pointer is good until the buffer is next replaced.
const Word* lastRecord(const ShapeDrawer& d)
{
    std::vector<const Word*> all = recordsOf(d);
    return all.empty() ? nullptr : all.back();
}

MATRIX identityMatrix()
{
    // The braces zero the members not set below. The coefficients are 16.16 fixed point, so
    // 0x10000 is a scale of 1.
    MATRIX m{};
    m._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    return m;
}

// A counted shader that counts what is done to it.
class CountingShader final : public DrawingShader {
public:
    void addReference() override { ++references; }
    // Counts down without deleting at zero, because the test keeps the shader on its stack.
    void dropReference() override { --references; }
    void destroyInterpreters(void* interpreters) override
    {
        ++destroyed;
        // The cast fits what drawEverything stores in the interpreter field, a new int; a record
        // made with another type there would need another cast.
        delete static_cast<int*>(interpreters);
    }
    // Starts at one for the test that holds the shader. A recorded fill adds one and a copy of the
    // recorder another, so 1 means that every recorder has let go.
    int references = 1;
    int destroyed = 0;
};

// A shape list that reports its destruction.
class WatchedShapeList final : public GPUShapeList {
public:
    // The flag is written from the destructor, so it has to outlive the list. Tests declare it
    // before the recorder that holds the list.
    explicit WatchedShapeList(bool* destroyed) : m_destroyed(destroyed) {}
    ~WatchedShapeList() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

// Empty bitmaps the fills point at (a new link reads whether its bitmap
// has a canvas of its own), kept for the whole run.
SBitmapCore* fakeBitmap(int n)
{
    // Allocated once and not deleted, so a link released late in a test still points at a live
    // bitmap. The index n runs from 0 to 3.
    static SBitmapCore* const storage = new SBitmapCore[4];
    return &storage[n];
}

class ShapeDrawerTest : public DisplayTest {
protected:
    // A drawn node of a movie of the version.
    SObject* nodeOf(int version)
    {
        // The version is given to the parent; the node placed under it is what tests pass to the
        // recorder as its owner.
        SObject* parent = parentIn(version);
        return place(parent, character(parent, SCharacter::kShape), 1);
    }

    // Every record type once: solid, gradient, move, line, curve, line
    // style, end fill, bitmap, shader, path, triangles and a marker.
    void drawEverything(ShapeDrawer& d, CountingShader* shader)
    {
        // The order matters to the test that reads records by position: the gradient is record 1,
        // the bitmap fill record 7 and the shader fill record 8. Twelve calls leave fourteen
        // records, because drawPath and drawTriangles each put an implicit move in front of their
        // own.
        d.beginFill(0x112233, 50, false);
        const uint32_t colours[2] = {0xFF0000, 0x0000FF};
        float alphas[2] = {100, 100};
        const int32_t ratios[2] = {0, 255};
        d.beginGradientFill(1, 2, colours, alphas, ratios, identityMatrix(), false, 0, false);
        d.moveTo(10, 10);
        d.lineTo(200, 10);
        d.curveTo(300, 100, 200, 200);
        // The miter flag 0x20 with a limit of 768 also marks the exact bounds stale, which gives
        // the copy a flag and a limit to carry over.
        d.lineStyle(2, 0x00FF00, 100, false, 0x20, 768);
        d.endFill();
        d.beginBitmapFill(new BitmapUserLink(fakeBitmap(0), d.owner(), nullptr), identityMatrix(), true, false, false);
        // addCommand takes the shader as a bare number, so the reference that the record will drop
        // on clearing is taken by hand here. The matrix and the int are allocated afresh because
        // the record takes them over too.
        shader->addReference();
        d.addCommand(kCommandShaderFill, 0, reinterpret_cast<uintptr_t>(new MATRIX(identityMatrix())),
                     reinterpret_cast<uintptr_t>(shader), reinterpret_cast<uintptr_t>(new int(7)));
        const int32_t commands[3] = {1, 2, 3};
        const double coords[6] = {0, 0, 50, 0, 60, 40};
        d.drawPath(commands, 3, coords, 6, 1);
        const double vertices[6] = {0, 0, 30, 0, 0, 30};
        const int32_t indices[3] = {0, 1, 2};
        d.drawTriangles(vertices, 6, indices, 3, nullptr, 0, 0);
        d.addCommand(kCommandMarker);
    }
};

TEST_F(ShapeDrawerTest, LineStyleAndFillArgumentsAreClamped)
{
    struct Case {
        int32_t width;
        float alpha;
        int32_t storedWidth;
        int32_t storedAlpha;
    };
    // Widths are held to 0..255 pixels and stored in twips, so 300 becomes 255 * 20 = 5100 and 3
    // becomes 60. Alphas are held to 0..100 and stored times 255: 150 gives 25500, 50 gives 12750,
    // and 0.5 gives 127.5, cut to 127.
    const Case cases[] = {
        {300, 150, 255 * 20, 25500}, {-1, -3, 0, 0}, {3, 50, 60, 12750}, {255, 100, 5100, 25500}, {0, 0.5f, 0, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A recorder works without an owner node; tests that need neither a version nor
        // invalidation pass null.
        ShapeDrawer d(nullptr);
        d.lineStyle(c.width, 0xABCDEF, c.alpha, false, 0, 768);
        const Word* r = lastRecord(d);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(readField<uint16_t>(r, field::kStyleWidth), c.storedWidth);
        EXPECT_EQ(readField<uint16_t>(r, field::kStyleAlpha), c.storedAlpha);
        EXPECT_EQ(readField<uint32_t>(r, field::kStyleColour), 0xABCDEFu);
        // Without miter joints no miter limit is kept.
        EXPECT_EQ(readField<uint16_t>(r, field::kStyleMiter), 0);
        // A solid fill stores its alpha by the same rule as a line style, so one expected value
        // serves both.
        d.beginFill(0x123456, c.alpha, false);
        EXPECT_EQ(readField<uint16_t>(lastRecord(d), field::kSolidAlpha), c.storedAlpha);
    }
    // Miter limits of miter joints are kept to 256..65535.
    struct MiterCase {
        int32_t given;
        int32_t kept;
    };
    // Limits are 8.8 fixed point: 256 is 1.0 and 768 is 3.0. The limit of 10 is raised to 256 and
    // 70000 is cut to the largest 16-bit value. With the bevel flag 0x10 the result is zero
    // whatever limit is given.
    for (const MiterCase& m : {MiterCase{10, 256}, MiterCase{768, 768}, MiterCase{70000, 65535}}) {
        EXPECT_EQ(lineStyleMiterLimit(0x20, m.given), m.kept);
        EXPECT_EQ(lineStyleMiterLimit(0x10, m.given), 0);
    }
}

TEST_F(ShapeDrawerTest, LineAndCurveBoundsFollowTheVersion)
{
    struct Case {
        int version;
        SRECT edges;
        SRECT strokes;
    };
    // A 1-pixel line (20 twips) from (0, 0) to (200, 0), then a curve to
    // (400, 0) whose control point lies at (300, 1000): its extreme point is
    // y = 500.
    const Case cases[] = {
        // Stroke extent (20 + 1) / 2 = 10; the curve's tight bounds.
        {8, SRECT{0, 400, 0, 500}, SRECT{-10, 410, -10, 510}},
        {10, SRECT{0, 400, 0, 500}, SRECT{-10, 410, -10, 510}},
        // The full width around the three points; edges equal strokes.
        {7, SRECT{-20, 420, -20, 1020}, SRECT{-20, 420, -20, 1020}},
        {6, SRECT{-20, 420, -20, 1020}, SRECT{-20, 420, -20, 1020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ShapeDrawer d(nodeOf(c.version));
        // No miter flag is set, so the extent comes from the width alone. From version 8 on, the
        // curve's highest point 500 grows by 10 to 510; below it, the control point's 1000 grows
        // by the full 20 to 1020.
        d.lineStyle(1, 0, 100, false, 0, 0);
        d.moveTo(0, 0);
        d.lineTo(200, 0);
        d.curveTo(300, 1000, 400, 0);
        EXPECT_EQ(d.edgeBounds(), c.edges);
        EXPECT_EQ(d.strokeBounds(), c.strokes);
        // The pen stands on the curve's end point, not on its control point, and is the same for
        // every version, whichever bounds rule applied.
        EXPECT_EQ(d.penX(), 400);
        EXPECT_EQ(d.penY(), 0);
    }
}

TEST_F(ShapeDrawerTest, MiterStylesWidenStrokesAndMarkExactBoundsStale)
{
    // Width 10 px = 200 twips, miter 3.0 (768): 200 * 1024 / 512 = 400.
    EXPECT_EQ(strokeExtent(200, 768), 400);
    // A limit of zero gives half the width rounded up: (200 + 1) / 2 = 100 and (201 + 1) / 2 =
    // 101. The values with a limit fit width * (limit + 256) / 512, so 201 at 256 gives 201 * 512
    // / 512 = 201.
    EXPECT_EQ(strokeExtent(200, 0), 100);
    EXPECT_EQ(strokeExtent(201, 256), 201);
    EXPECT_EQ(strokeExtent(201, 0), 101);

    ShapeDrawer d(nodeOf(10));
    // These first segments have no line style, so they leave the exact bounds fresh.
    d.moveTo(0, 0);
    d.lineTo(10, 0);
    EXPECT_FALSE(d.exactBoundsStale());
    d.lineStyle(10, 0, 100, false, 0x10, 768);  // bevel: no miter
    d.lineTo(20, 0);
    EXPECT_FALSE(d.exactBoundsStale());
    // The style alone raises the flag and the limit, before any segment is drawn with it.
    d.lineStyle(10, 0, 100, false, 0x20, 768);
    EXPECT_TRUE(d.exactBoundsStale());
    EXPECT_EQ(d.largestMiterLimit(), 768);
    // The earlier bevelled line, from 10 to 20 with an extent of 100, reaches from -90 to 120 and
    // so lies inside the bounds this one produces.
    d.lineTo(100, 0);
    // The miter segment from (20, 0) reaches 400 beyond its ends.
    EXPECT_EQ(d.strokeBounds(), (SRECT{20 - 400, 100 + 400, -400, 400}));
    // A later non-miter style keeps the largest limit and the flag.
    d.lineStyle(1, 0, 100, false, 0, 768);
    d.endFill();
    EXPECT_TRUE(d.exactBoundsStale());
    // Clearing resets the limit together with the flag. The move below shows that recording again
    // does not bring the flag back by itself.
    d.clear(true);
    EXPECT_FALSE(d.exactBoundsStale());
    EXPECT_EQ(d.largestMiterLimit(), 0);
    d.moveTo(1, 1);
    EXPECT_FALSE(d.exactBoundsStale());
}

TEST_F(ShapeDrawerTest, ScaleModeBitsSetTheStrokeKinds)
{
    struct Case {
        uint16_t flags;
        bool unscaled;
        bool scaled;
    };
    // The two scale mode bits are 2 and 4. With neither the stroke scales, with both it does not,
    // and with one of them it counts as both kinds, since its width still follows one axis. Other
    // bits have no say: 0x21 & 6 is 0, so it is a scaled stroke.
    const Case cases[] = {{0, false, true}, {2, true, true}, {4, true, true}, {6, true, false}, {0x21, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ShapeDrawer d(nullptr);
        d.lineStyle(1, 0, 100, false, c.flags, 768);
        EXPECT_EQ(d.hasUnscaledStroke(), c.unscaled);
        EXPECT_EQ(d.hasScaledStroke(), c.scaled);
    }
}

TEST_F(ShapeDrawerTest, BufferGrowsByHalvesWithoutStraddling)
{
    ShapeDrawer d(nullptr);
    EXPECT_EQ(d.bufferWords(), 0u);
    // Mixed record sizes, pointer records included, until several growths.
    size_t expectedCapacity = 0;
    // The loop keeps its own model of the capacity and ends after four growths: 280, 420, 630, 945
    // and 1417 words, each one and a half times the last, rounded down. The first allocation does
    // not count as a growth.
    int growths = 0;
    for (int i = 0; growths < 4; ++i) {
        const size_t used = d.usedWords();
        // Three record sizes in turn make the space left at the end of the buffer differ from one
        // growth to the next.
        const uint8_t type = (i % 3 == 0) ? kCommandBitmapFill : (i % 3 == 1) ? kCommandCurve : kCommandMove;
        const size_t words = ShapeDrawer::commandWords(type);
        if (expectedCapacity == 0)
            expectedCapacity = kFirstBufferWords;
        else if (used + words > expectedCapacity) {
            // One step is enough, because half of even the first buffer is far larger than a
            // single record.
            expectedCapacity = expectedCapacity * 3 / 2;
            ++growths;
        }
        if (type == kCommandBitmapFill)
            d.beginBitmapFill(nullptr, identityMatrix(), false, false, false);
        else if (type == kCommandCurve)
            d.curveTo(i, i, i, i);
        else
            d.moveTo(i, i);
        // An assertion rather than an expectation: once the model and the recorder disagree, every
        // later round would fail as well.
        ASSERT_EQ(d.bufferWords(), expectedCapacity) << i;
        // The new record begins right after the previous one and ends inside.
        ASSERT_EQ(d.usedWords(), used + words);
        ASSERT_LE(d.usedWords(), d.bufferWords());
    }
    // Pointer fields take sizeof(void*) / sizeof(Word) words each, so the sizes are written as
    // formulas that hold for 32-bit and 64-bit builds alike.
    EXPECT_EQ(ShapeDrawer::commandWords(kCommandBitmapFill), 2 + 2 * sizeof(void*) / sizeof(Word));
    EXPECT_EQ(ShapeDrawer::commandWords(kCommandGradientFill), 3 + 2 * sizeof(void*) / sizeof(Word));
    EXPECT_EQ(ShapeDrawer::commandWords(kCommandShaderFill), 2 + 3 * sizeof(void*) / sizeof(Word));
    // Type 12 comes right after the marker, the last known type, and an unknown type has a size of
    // zero.
    EXPECT_EQ(ShapeDrawer::commandWords(12), 0);
}

TEST_F(ShapeDrawerTest, FirstRecordTakes280WordsAndTheRecordPastThemGrowsTo420)
{
    ShapeDrawer d(nullptr);
    // The buffer is allocated by the first record, at its full starting size.
    d.moveTo(0, 0);
    EXPECT_EQ(d.bufferWords(), 280u);
    // Moves of 3 words: 93 fill 279 words; the 94th would pass word 280.
    while (d.usedWords() + 3 <= 280)
        d.moveTo(1, 1);
    EXPECT_EQ(d.commandCount(), 93);
    EXPECT_EQ(d.bufferWords(), 280u);
    d.moveTo(2, 2);
    // 280 * 3 / 2 = 420, and the 94 moves of 3 words take 282 of them.
    EXPECT_EQ(d.bufferWords(), 420u);
    EXPECT_EQ(d.usedWords(), 282u);
    // The records copied over are intact.
    std::vector<const Word*> records = recordsOf(d);
    ASSERT_EQ(records.size(), 94u);
    // Record 92 is the last one written before the growth and record 93 the one that caused it, so
    // the pair checks both sides of the copy.
    EXPECT_EQ(readField<int32_t>(records[92], field::kX), 1);
    EXPECT_EQ(readField<int32_t>(records[93], field::kX), 2);
}

TEST_F(ShapeDrawerTest, ClearingAndRedrawingReusesTheBuffer)
{
    // A drawing cleared and redrawn every frame keeps its buffer: the
    // first record after a clear goes at the start of the kept buffer.
    ShapeDrawer d(nullptr);
    // Each frame records five commands. Even at one word apiece, 60 frames would need 300 words
    // and pass the 280 of the first buffer, so an unchanged size shows that the space is used
    // again. The first frame also clears a recorder that has no buffer yet.
    for (int frame = 0; frame < 60; ++frame) {
        d.clear(true);
        d.beginFill(0xFF0000, 100, false);
        d.moveTo(0, 0);
        d.lineTo(100, 0);
        d.lineTo(100, 100);
        d.endFill();
    }
    EXPECT_EQ(d.bufferWords(), 280u);
    EXPECT_EQ(typesOf(d), (std::vector<int>{0, 2, 3, 3, 6}));
}

TEST_F(ShapeDrawerTest, DrawPathRecordsImplicitMovesAndContinuations)
{
    const int32_t commands[2] = {1, 2};
    const double coords[4] = {1, 2, 3, 4};
    struct Case {
        int32_t firstWinding;
        int32_t secondWinding;
        std::vector<int> types;
        uint32_t secondContinues;
    };
    // A second path directly after one of the same winding joins it: no move comes between them
    // and its continuation field is 1. Another winding starts afresh, with an implicit move of its
    // own and a continuation of 0.
    const Case cases[] = {
        {1, 1, {2, 9, 9}, 1},
        {1, 2, {2, 9, 2, 9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondWinding);
        ShapeDrawer d(nullptr);
        d.drawPath(commands, 2, coords, 4, c.firstWinding);
        d.drawPath(commands, 2, coords, 4, c.secondWinding);
        EXPECT_EQ(typesOf(d), c.types);
        std::vector<const Word*> records = recordsOf(d);
        // The move was put there by drawPath, and this field tells it from a move that the caller
        // made.
        EXPECT_EQ(readField<uint8_t>(records[0], field::kMoveImplicit), 1);
        EXPECT_EQ(readField<uint32_t>(records[1], field::kPathContinuation), 0u);
        EXPECT_EQ(readField<uint32_t>(records.back(), field::kPathContinuation), c.secondContinues);
        EXPECT_EQ(readField<int32_t>(records.back(), field::kPathWinding), c.secondWinding);

        // Each range ends with a move command and a (0, 0) pair.
        const DrawingPathStore* store = d.pathStore();
        for (const Word* r : records) {
            if (recordType(r) != kCommandPath)
                continue;
            const uint32_t firstCommand = readField<uint32_t>(r, field::kPathFirstCommand);
            const uint32_t endCommand = readField<uint32_t>(r, field::kPathEndCommand);
            const uint32_t firstCoordinate = readField<uint32_t>(r, field::kPathFirstCoordinate);
            const uint32_t endCoordinate = readField<uint32_t>(r, field::kPathEndCoordinate);
            // Two commands and the closing move make 3; four numbers and the closing pair make 6.
            ASSERT_EQ(endCommand - firstCommand, 3u);
            ASSERT_EQ(endCoordinate - firstCoordinate, 6u);
            EXPECT_EQ(store->commands.data()[firstCommand + 1], 2);
            EXPECT_EQ(store->commands.data()[endCommand - 1], 1);
            EXPECT_EQ(store->coordinates.data()[firstCoordinate + 3], 80.0f);  // 4 px in twips
            EXPECT_EQ(store->coordinates.data()[endCoordinate - 2], 0.0f);
            EXPECT_EQ(store->coordinates.data()[endCoordinate - 1], 0.0f);
        }
        // The path's segment (20, 40) to (60, 80) is in the bounds.
        EXPECT_EQ(d.edgeBounds(), (SRECT{20, 60, 40, 80}));
    }
    // Too little to draw records nothing.
    ShapeDrawer d(nullptr);
    // No commands, or a single number that cannot form a pair, leave the stream untouched: not
    // even the implicit move is recorded.
    d.drawPath(commands, 0, coords, 4, 1);
    d.drawPath(commands, 2, coords, 1, 1);
    EXPECT_EQ(d.commandCount(), 0);
}

TEST_F(ShapeDrawerTest, PathBoundsStopAtACommandThatRunsOutOfCoordinates)
{
    struct Case {
        const char* name;
        std::vector<int32_t> commands;
        std::vector<double> coords;
        SRECT edges;
    };
    // Expected values are pixels times 20. The curve peaks halfway to its control point, at 10 px
    // or 200 twips. Commands 4 and 5 take two pairs and use the second; were the pair of 99s used,
    // the bounds would reach 1980. The lone 9 cannot complete a curve, and command 9 ends the
    // walk, so the line to (50, 50) after it adds nothing.
    const Case cases[] = {
        {"curve", {1, 3}, {0, 0, 10, 20, 20, 0}, SRECT{0, 400, 0, 200}},
        {"wide line skips a pair", {1, 5}, {1, 1, 99, 99, 5, 6}, SRECT{20, 100, 20, 120}},
        {"wide move skips a pair", {4, 2}, {99, 99, 1, 1, 5, 6}, SRECT{20, 100, 20, 120}},
        {"truncated curve", {1, 2, 3}, {0, 0, 5, 5, 9}, SRECT{0, 100, 0, 100}},
        {"unknown command", {1, 2, 9, 2}, {0, 0, 5, 5, 50, 50}, SRECT{0, 100, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeDrawer d(nullptr);
        d.drawPath(c.commands.data(), c.commands.size(), c.coords.data(), c.coords.size(), 1);
        EXPECT_EQ(d.edgeBounds(), c.edges);
    }
}

TEST_F(ShapeDrawerTest, TrianglesRecordTheirRangesAndBounds)
{
    ShapeDrawer d(nullptr);
    d.lineStyle(2, 0, 100, false, 0, 0);  // 40 twips: extent 20
    const double vertices[6] = {0, 0, 10, 0, 0, 5};
    const int32_t indices[3] = {0, 1, 2};
    const double uvt[6] = {0, 0, 1, 0, 0, 1};
    d.drawTriangles(vertices, 6, indices, 3, uvt, 6, -1);
    // Like a path, the triangles get an implicit move in front of their record.
    EXPECT_EQ(typesOf(d), (std::vector<int>{5, 2, 10}));
    const Word* r = lastRecord(d);
    // Ranges count single numbers, not points or triangles: three vertices make 6.
    EXPECT_EQ(readField<uint32_t>(r, field::kTrianglesEndVertex) - readField<uint32_t>(r, field::kTrianglesFirstVertex),
              6u);
    EXPECT_EQ(readField<uint32_t>(r, field::kTrianglesEndIndex) - readField<uint32_t>(r, field::kTrianglesFirstIndex),
              3u);
    EXPECT_EQ(readField<uint32_t>(r, field::kTrianglesEndUvt) - readField<uint32_t>(r, field::kTrianglesFirstUvt), 6u);
    // The culling is read back as a signed value, since -1 selects one of the windings.
    EXPECT_EQ(readField<int32_t>(r, field::kTrianglesCulling), -1);
    // Vertices are given in pixels and bounded in twips: 10 becomes 200 and 5 becomes 100. The
    // stroke bounds below add the extent of 20 on every side.
    EXPECT_EQ(d.edgeBounds(), (SRECT{0, 200, 0, 100}));
    EXPECT_EQ(d.strokeBounds(), (SRECT{-20, 220, -20, 120}));
    // uvt values are kept unscaled.
    EXPECT_EQ(d.pathStore()->uvt.data()[readField<uint32_t>(r, field::kTrianglesFirstUvt) + 2], 1.0f);
}

TEST_F(ShapeDrawerTest, GradientsBeyondTheLimitsAreNotRecorded)
{
    // Seventeen entries, one more than a gradient may have, so the refused case still passes
    // arrays as long as its count says.
    std::vector<uint32_t> colours(17, 0xFF00FF);
    std::vector<float> alphas(17, 150.0f);
    std::vector<int32_t> ratios(17, 10);
    struct Case {
        const char* name;
        int32_t count;
        int32_t lastRatio;
        int expectedRecords;
    };
    const Case cases[] = {{"17 stops", 17, 10, 0}, {"ratio 256", 3, 256, 0}, {"16 stops", 16, 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeDrawer d(nullptr);
        // Each case works on copies, because recording a gradient writes to the caller's alphas.
        std::vector<int32_t> r = ratios;
        // The case's ratio goes into the last stop in use: index 2 for three stops, index 15 for
        // sixteen. The highest ratio accepted is 255.
        r[c.count - 1] = c.lastRatio;
        std::vector<float> a = alphas;
        d.beginGradientFill(1, c.count, colours.data(), a.data(), r.data(), identityMatrix(), false, 0x200, false);
        EXPECT_EQ(d.commandCount(), c.expectedRecords);
        // The alphas are clamped in the caller's array, from 150 to 100, but not for a refused
        // gradient, whose array stays as it was.
        EXPECT_EQ(a[0], c.expectedRecords ? 100.0f : 150.0f);
        if (c.expectedRecords) {
            const Word* rec = lastRecord(d);
            EXPECT_EQ(readField<uint16_t>(rec, field::kGradientKind), 1);
            EXPECT_EQ(readField<uint32_t>(rec, field::kGradientOptions), 0x200u);
            EXPECT_EQ(readField<GradientDefinition*>(rec, field::kGradientRecord)->ratios[0], 10);
        }
    }
}

TEST_F(ShapeDrawerTest, EveryReaderStepsByTheLengthByte)
{
    // A stream mixing every record type is walked, copied and cleared; the
    // copy has the same records and bounds, its own owned data, and outlives
    // the source.
    CountingShader shader;
    SObject* source = nodeOf(10);
    SObject* target = nodeOf(10);
    // On the heap, so that the source can be deleted while the copy is still in use. Neither
    // recorder is set on its node, so the test deletes both.
    auto* d = new ShapeDrawer(source);
    drawEverything(*d, &shader);
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 2, 10, 11};
    EXPECT_EQ(typesOf(*d), expected);
    size_t words = 0;
    for (const Word* r : recordsOf(*d))
        words += ShapeDrawer::commandWords(recordType(r));
    // The sizes of the records add up to the words in use, so there is no padding between them.
    EXPECT_EQ(d->usedWords(), words);

    ShapeDrawer* copy = d->copyTo(target);
    EXPECT_EQ(typesOf(*copy), expected);
    EXPECT_EQ(copy->edgeBounds(), d->edgeBounds());
    EXPECT_EQ(copy->strokeBounds(), d->strokeBounds());
    EXPECT_EQ(copy->exactBoundsStale(), d->exactBoundsStale());
    EXPECT_EQ(copy->largestMiterLimit(), 768);
    // One reference for the test, one for the source's record and one for the copy's.
    EXPECT_EQ(shader.references, 3);

    const std::vector<const Word*> mine = recordsOf(*d);
    const std::vector<const Word*> theirs = recordsOf(*copy);
    const auto* myLink = readField<BitmapUserLink*>(mine[7], field::kBitmapLink);
    const auto* theirLink = readField<BitmapUserLink*>(theirs[7], field::kBitmapLink);
    // The copy makes a link of its own to the same bitmap, with the target node as user. A shared
    // link would be gone once the source is cleared below.
    EXPECT_NE(myLink, theirLink);
    EXPECT_EQ(theirLink->bitmap(), fakeBitmap(0));
    EXPECT_EQ(theirLink->user(), target);
    EXPECT_NE(readField<MATRIX*>(mine[1], field::kGradientMatrix), readField<MATRIX*>(theirs[1], field::kGradientMatrix));
    // The interpreters stay with the source and the copy starts with none, so they are destroyed
    // once, as the count after the clear shows.
    EXPECT_EQ(readField<void*>(theirs[8], field::kShaderInterpreters), nullptr);

    d->clear(true);
    EXPECT_EQ(d->commandCount(), 0);
    // Clearing the source drops its own reference from 3 to 2; the copy's is left.
    EXPECT_EQ(shader.references, 2);
    EXPECT_EQ(shader.destroyed, 1);
    EXPECT_TRUE(rectIsEmpty(&d->strokeBounds()));
    delete d;
    // The copy is intact after its source went.
    EXPECT_EQ(typesOf(*copy), expected);
    EXPECT_EQ(readField<BitmapUserLink*>(recordsOf(*copy)[7], field::kBitmapLink)->bitmap(), fakeBitmap(0));
    EXPECT_EQ(readField<GradientDefinition*>(recordsOf(*copy)[1], field::kGradientRecord)->count, 2);
    delete copy;
    EXPECT_EQ(shader.references, 1);
}

TEST_F(ShapeDrawerTest, DrawingInvalidatesItsOwner)
{
    SObject* node = nodeOf(10);
    auto* d = new ShapeDrawer(node);
    node->setDynamicShape(d);
    struct Case {
        const char* name;
        bool invalidating;
        std::function<void()> call;
    };
    // The cases run in this order on one recorder. The argument of clear decides whether the owner
    // is told of the change.
    const Case cases[] = {
        {"moveTo", true, [&] { d->moveTo(1, 2); }},
        {"beginFill", true, [&] { d->beginFill(1, 100, false); }},
        {"clear(true)", true, [&] { d->clear(true); }},
        {"clear(false)", false, [&] { d->clear(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each call, or a mark left by the case before would pass for this one's.
        node->flags &= ~SObject::Changed;
        c.call();
        EXPECT_EQ((node->flags & SObject::Changed) != 0, c.invalidating);
    }
    // With the switch off a line is still recorded, but its owner is not marked.
    d->setInvalidateOnChange(false);
    node->flags &= ~SObject::Changed;
    d->lineTo(5, 5);
    EXPECT_EQ(node->flags & SObject::Changed, 0u);
}

TEST_F(ShapeDrawerTest, ChangesReleaseTheCachedGpuLists)
{
    struct Case {
        const char* name;
        std::function<void(ShapeDrawer&)> change;
        bool releases;
    };
    const int32_t commands[1] = {2};
    const double coords[2] = {1, 1};
    const double vertices[6] = {0, 0, 1, 0, 0, 1};
    // Calls that add edges, and clearing, make the cached lists out of date. A move or a new fill
    // adds no edge by itself, so the lists stay.
    const Case cases[] = {
        {"lineTo", [](ShapeDrawer& d) { d.lineTo(1, 1); }, true},
        {"curveTo", [](ShapeDrawer& d) { d.curveTo(1, 1, 2, 2); }, true},
        {"drawPath", [&](ShapeDrawer& d) { d.drawPath(commands, 1, coords, 2, 1); }, true},
        {"drawTriangles", [&](ShapeDrawer& d) { d.drawTriangles(vertices, 6, nullptr, 0, nullptr, 0, 0); }, true},
        {"clear", [](ShapeDrawer& d) { d.clear(false); }, true},
        {"moveTo", [](ShapeDrawer& d) { d.moveTo(1, 1); }, false},
        {"beginFill", [](ShapeDrawer& d) { d.beginFill(0, 100, false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache and the flags are declared before the recorder and so are destroyed after it.
        // In the cases that release nothing, the lists are still held when the recorder goes.
        GPUCache cache;
        bool normalGone = false;
        bool maskGone = false;
        ShapeDrawer d(nullptr);
        auto* normal = new WatchedShapeList(&normalGone);
        // The normal list alone joins the cache, so an empty cache afterwards shows that its
        // release also unlinked it.
        cache.add(normal);
        d.setGpuShapeList(ShapeDrawer::kGpuListNormal, normal);
        d.setGpuShapeList(ShapeDrawer::kGpuListMask, new WatchedShapeList(&maskGone));
        ASSERT_TRUE(d.hasGpuShapes());
        c.change(d);
        EXPECT_EQ(normalGone, c.releases);
        EXPECT_EQ(maskGone, c.releases);
        EXPECT_EQ(d.hasGpuShapes(), !c.releases);
        // A released list has left the cache.
        EXPECT_EQ(cache.head == nullptr, c.releases);
        EXPECT_EQ(cache.totalBytes, 0);
    }
}

TEST_F(ShapeDrawerTest, TheRenderInterfaceHearsOfAReleaseBeforeItHappens)
{
    TestContextView view;
    GpuMemoryDisplayContext context(&view, 8, 8);
    // The context is a local of this test, so the pointer is taken back at the end, before the
    // fixture is torn down.
    list->displayContext = &context;
    auto released = [&] {
        // Counts afresh on each call, over everything the interface has been told so far.
        return std::count(context.gpu.calls.begin(), context.gpu.calls.end(), "prepare shape release");
    };
    {
        ShapeDrawer d(nodeOf(10));
        bool gone = false;
        d.setGpuShapeList(ShapeDrawer::kGpuListNormal, new WatchedShapeList(&gone));
        d.lineTo(10, 10);
        EXPECT_TRUE(gone);
        EXPECT_EQ(released(), 1);
        // Without cached lists nothing is said.
        d.lineTo(20, 20);
        d.clear(true);
        EXPECT_EQ(released(), 1);
    }
    list->displayContext = nullptr;
}

TEST_F(ShapeDrawerTest, HugePathsAndTriangleListsRecordInBoundedTime)
{
    // A megabyte-scale drawPath of alternating lines and curves with
    // coordinates far beyond the twips range, then as many triangles.
    constexpr size_t kPairs = 1 << 18;
    std::vector<int32_t> commands(kPairs);
    std::vector<double> coords(2 * kPairs);
    for (size_t i = 0; i < kPairs; ++i) {
        // One move, then lines at odd and curves at even positions. A curve takes two pairs, so
        // the coordinates run out after about two thirds of the commands, and the walk has to stop
        // there.
        commands[i] = i == 0 ? 1 : (i % 2 ? 2 : 3);
        // Pair 0 is far out on both axes, (1e30, -1e30), and the first line starts from it, so
        // both extremes are certain to enter the bounds.
        coords[2 * i] = (i % 7 == 0) ? 1e30 : static_cast<double>(i % 1000);
        coords[2 * i + 1] = (i % 11 == 0) ? -1e30 : static_cast<double>(i % 500);
    }
    // Processor time of this thread, so that other load on the machine does not count. The limit
    // below is stretched for sanitizer builds.
    const double start = testsupport::threadCpuSeconds();
    ShapeDrawer d(nullptr);
    d.drawPath(commands.data(), kPairs, coords.data(), coords.size(), 1);
    // Without indices the vertices are taken three at a time: 262144 of them make 87381 triangles,
    // with one vertex left over.
    d.drawTriangles(coords.data(), coords.size(), nullptr, 0, nullptr, 0, 0);
    const double elapsed = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(elapsed, 5.0 * testsupport::kSanitizerSlowdown);
    // An implicit move and one record for each of the two calls, however long their input is; the
    // data itself goes to the path store.
    EXPECT_EQ(d.commandCount(), 4);
    // Far coordinates saturate rather than wrap.
    EXPECT_EQ(d.edgeBounds().xmax, INT32_MAX);
    EXPECT_EQ(d.edgeBounds().ymin, INT32_MIN);
}

}  // namespace
