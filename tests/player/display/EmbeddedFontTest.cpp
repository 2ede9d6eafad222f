// Embedded fonts: a DefineFont4 character opens its font, scaler and code
// tables through the text services (the fake two-glyph font), walks glyph
// outlines in twips, and draws glyphs as edges or GPU glyph records.
#include "player/display/text/FontGlyphPaths.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/EmbeddedFontServices.h"
#include "render/software/FillEdgeBuilder.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/REdge.h"
#include "tests/player/display/DrawTest.h"
#include "tests/support/display/FakeFontServices.h"
#include "tests/support/raster/RecordingGpu.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace embedded_font_test {

// Drives font characters through a fake text service that counts live objects and logs its calls,
// so the tests check the order of the calls as well as the answers. A character opens its stream,
// font and scaler at the first question that needs them, builds its glyph-to-code table later
// still, and keeps them all until freeData. Outlines work in two stages: loadGlyphOutline stores a
// glyph in the character, then nextOutlineStep consumes it step by step, so a second walk needs a
// second load. Drawing takes the same glyphs to a list of edges or, when the target has a GPU, to
// glyph records on a colour chain.
constexpr uint16_t kTagFont3 = 75;
constexpr uint16_t kTagFont4 = 91;

class EmbeddedFontTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        movie = newMovie(10, true);
    }
    // A font character of the tag over bytes, reaching the fake.
    SCharacter* fontOver(uint16_t tagCode, std::vector<uint8_t> bytes)
    {
        // The character goes into the movie and therefore outlives the test body; whatever service
        // it points at has to live as long, or the character must be freed first.
        SCharacter* font = characterOver(movie, SCharacter::kFont, tagCode, std::move(bytes));
        // An empty vector may still return a non-null data pointer, so the case without data has
        // to be made null by hand.
        if (data.back().empty())
            font->m_data = nullptr;
        // Nothing has been opened at this point, which is why a test can still replace this
        // pointer with a service of its own before its first question to the font.
        font->u.font.textServices = &fake;
        return font;
    }
    SCharacter* fakeFont() { return fontOver(kTagFont4, display_test::FakeFontServices::fontBytes()); }
    // Every step of the loaded outline, as text.
    static std::vector<std::string> walk(SCharacter* font, const MATRIX* matrix)
    {
        std::vector<std::string> steps;
        QuadCurve s{};
        for (int32_t step = font->nextOutlineStep(matrix, &s); step != SCharacter::kOutlineEnd;
             step = font->nextOutlineStep(matrix, &s)) {
            auto p = [](const SPOINT& q) { return std::to_string(q.x) + "," + std::to_string(q.y); };
            if (step == SCharacter::kOutlineMove)
                steps.push_back("move " + p(s.anchor2));
            else
                steps.push_back((s.isLine ? "line " : "curve ") + p(s.anchor1) + " " + p(s.control) + " " +
                                p(s.anchor2));
        }
        return steps;
    }

    ScriptPlayer* movie = nullptr;
    // A member of the fixture is destroyed after TearDown has run, so the fake is still there when
    // the base fixture takes its characters down.
    display_test::FakeFontServices fake;
};

TEST_F(EmbeddedFontTest, OnlyCompactFontDataOpensAFont)
{
    struct Case {
        const char* name;
        uint16_t tagCode;
        // Chooses between the bytes the fake accepts as its font and 40 bytes of value 7; it has
        // no effect when withData is false.
        bool keyBytes;
        bool withData;
        bool opens;
    };
    const Case cases[] = {
        {"DefineFont4 with the font", kTagFont4, true, true, true},
        {"DefineFont3 with the same bytes", kTagFont3, true, true, false},
        {"DefineFont4 without data", kTagFont4, true, false, false},
        {"DefineFont4 with other bytes", kTagFont4, false, true, false},
    };
    // The fonts are not freed between the rounds, so the live count after the loop tells how many
    // of the four cases opened one.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        if (c.withData)
            bytes = c.keyBytes ? display_test::FakeFontServices::fontBytes() : std::vector<uint8_t>(40, 7);
        SCharacter* font = fontOver(c.tagCode, bytes);
        // The character is asked for its font before its scaler, so a refusal is seen at the first
        // stage and then again at the stage that depends on it.
        EmbeddedFontObject* object = font->getFontData();
        EXPECT_EQ(object != nullptr, c.opens) << c.name;
        EXPECT_EQ(font->getTextServicesFont() != nullptr, c.opens) << c.name;
        if (c.opens) {
            // The character hands itself to the service as user data, which lets the service find
            // its way back from a font to its owner.
            EXPECT_EQ(fake.userData, font) << c.name;
            EXPECT_EQ(font->getFontData(), object) << c.name << ": opened once";
        }
    }
    EXPECT_EQ(fake.liveFonts, 1);
    // A character that is not a font has none.
    SCharacter* shape = characterOver(movie, SCharacter::kShape, 2, display_test::FakeFontServices::fontBytes());
    // The character's type decides here, not its bytes: these are the same bytes that open a font
    // in the first case.
    EXPECT_EQ(shape->getFontData(), nullptr);
    EXPECT_EQ(shape->glyphIndexForCode('A'), SCharacter::kNoGlyph);
}

TEST_F(EmbeddedFontTest, ScalerIsMadeOnceAndRefusedOnAModeError)
{
    SCharacter* font = fakeFont();
    // Asking for the scaler directly opens the stream and the font on the way, so no earlier
    // getFontData call is needed.
    EmbeddedGlyphScaler* scaler = font->getTextServicesFont();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(font->getTextServicesFont(), scaler);
    // The count includes glyph 0, which stands for a missing character, so the two drawable glyphs
    // are 1 and 2.
    EXPECT_EQ(font->u.font.scalerGlyphCount, 3);
    // Two requests for the scaler leave one set of opening calls. The third mode is set last, on a
    // scaler that already exists, which is why an error there has something to undo.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"stream 22", "font", "scaler 1", "third 1"}));

    display_test::FakeFontServices failing;
    failing.failThirdMode = true;
    SCharacter* second = fontOver(kTagFont4, display_test::FakeFontServices::fontBytes());
    // The replacement has to come before the first question to the font; after that the open
    // objects would belong to the fixture's fake.
    second->u.font.textServices = &failing;
    EXPECT_EQ(second->getTextServicesFont(), nullptr);
    // Without a scaler there is nothing to measure with, so the failure carries through to the
    // metrics call.
    EXPECT_FALSE(second->getGlyphMetrics(1, false, false, nullptr));
    // The local service ends with the test body while the character stays in the movie, so the
    // character lets go of it here.
    second->freeData();
    // The scaler was made before its mode was refused, so stream, font and scaler all have to be
    // closed again.
    EXPECT_EQ(failing.liveScalers + failing.liveFonts + failing.liveStreams, 0);

    display_test::FakeFontServices noScaler;
    // This failure comes one step earlier than the last one: no scaler is made at all.
    noScaler.failScaler = true;
    SCharacter* third = fontOver(kTagFont4, display_test::FakeFontServices::fontBytes());
    third->u.font.textServices = &noScaler;
    EXPECT_EQ(third->getTextServicesFont(), nullptr);
    // The code table is sized by the scaler's glyph count, so without a scaler there is no table
    // and glyph 1 has no code, although the font itself could look up 'A'.
    EXPECT_EQ(third->codeForGlyphIndex(1), SCharacter::kNoCode);
    // As with the failing service above, the character is emptied while the service it points at
    // still exists.
    third->freeData();
}

// The two directions work differently: a code is looked up in the service at each call, while a
// glyph index is answered from a table built once by running through all 16-bit codes.
TEST_F(EmbeddedFontTest, CodesAndGlyphIndicesMapBothWays)
{
    SCharacter* font = fakeFont();
    struct CodeCase {
        uint16_t code;
        uint16_t glyph;
    };
    // 'Z' maps to glyph 0: not in the font.
    const CodeCase codes[] = {{'A', 1}, {'a', 1}, {'B', 2}, {'Z', SCharacter::kNoGlyph}};
    for (const CodeCase& c : codes)
        EXPECT_EQ(font->glyphIndexForCode(c.code), c.glyph) << c.code;

    struct GlyphCase {
        uint16_t glyph;
        uint16_t code;
    };
    // Glyph 1 is shared by 'A' and 'a': the lower code stays. Glyph 0 has
    // no code; the count (3) and beyond are outside the font.
    const GlyphCase glyphs[] = {{1, 'A'}, {2, 'B'}, {0, SCharacter::kNoCode}, {3, SCharacter::kNoCode},
                                {8, SCharacter::kNoCode}, {0xFFFE, SCharacter::kNoCode}};
    for (const GlyphCase& c : glyphs)
        EXPECT_EQ(font->codeForGlyphIndex(c.glyph), c.code) << c.glyph;
    // The table is built once: every code was looked up a single time.
    EXPECT_EQ(fake.lookups, 4 + 0x10000);
    // The one live block is the code table, which stays with the character until it is freed.
    EXPECT_EQ(fake.liveBlocks, 1);

    // A lookup error gives the not-found value both ways.
    fake.failingCode = 'B';
    EXPECT_EQ(font->glyphIndexForCode('B'), SCharacter::kNoGlyph);
    // The first font already has its table, so a new character is needed to meet the error while
    // building one. The lookup of 'A' works, yet glyph 1 has no code: one failing code drops the
    // whole table rather than leaving it half filled.
    SCharacter* fresh = fakeFont();
    EXPECT_EQ(fresh->codeForGlyphIndex(1), SCharacter::kNoCode);
}

TEST_F(EmbeddedFontTest, CharacterMapBeyondTheGlyphCountIsNotRecorded)
{
    // A font whose map names glyphs past its scaler's count: the table of
    // three entries is never written past its end.
    fake.characterMap = {{'A', 1}, {'Q', 3}, {'R', 200}, {0xFFFF, 0xFFFF}};
    SCharacter* font = fakeFont();
    // Entries that are out of range are skipped without spoiling the rest. With a count of 3 the
    // valid indices are 0 to 2, so 'A' at glyph 1 is kept, while 'Q' at glyph 3 would be the first
    // write past the end.
    EXPECT_EQ(font->codeForGlyphIndex(1), 'A');
    EXPECT_EQ(font->codeForGlyphIndex(2), SCharacter::kNoCode);
    EXPECT_EQ(font->codeForGlyphIndex(3), SCharacter::kNoCode);
}

// The scaler is shared state: the size mode and flags have to be set and used under one guard, or
// another user could change them between the setting and the measuring.
TEST_F(EmbeddedFontTest, MetricsSetTheScalerModesInsideTheGuard)
{
    SCharacter* font = fakeFont();
    struct Case {
        bool hinting;
        bool pixelSize;
        const char* size;
        const char* flags;
        int32_t advance;
    };
    // The pixel size chooses size mode 2 over 1, and hinting adds 1 to flags 2. The advances are
    // 16.16 values: 0x10000 is 1.0 and 16 << 16 is 16 pixels. Hinting leaves the fake's advance as
    // it is.
    const Case cases[] = {
        {false, false, "size 1 guarded", "flags 2 guarded", 0x10000},
        {true, false, "size 1 guarded", "flags 3 guarded", 0x10000},
        {false, true, "size 2 guarded", "flags 2 guarded", 16 << 16},
        {true, true, "size 2 guarded", "flags 3 guarded", 16 << 16},
    };
    // Opening the scaler first keeps the opening calls out of the lists compared below, since each
    // round clears the log before it measures.
    ASSERT_NE(font->getTextServicesFont(), nullptr);
    for (const Case& c : cases) {
        fake.calls.clear();
        EmbeddedGlyphMetrics metrics;
        EXPECT_TRUE(font->getGlyphMetrics(1, c.hinting, c.pixelSize, &metrics));
        EXPECT_EQ(metrics.advanceX, c.advance);
        // The flags go back to 1, the value the scaler was opened with, before the guard is left,
        // so the next user does not inherit the flags of a measurement.
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"guard", c.size, c.flags, "metrics 1 guarded",
                                                        "flags 1 guarded", "unguard"}));
    }
    fake.failMetrics = true;
    EmbeddedGlyphMetrics metrics;
    EXPECT_FALSE(font->getGlyphMetrics(1, false, false, &metrics));
    // A failed measurement must leave the guard as well; a depth above zero here would mean it is
    // still held.
    EXPECT_EQ(fake.guardDepth, 0);
}

TEST_F(EmbeddedFontTest, OutlineWalkGivesTwipsUnderTheMatrix)
{
    // One pixel (0x10000) is 20 twips, half a pixel 10; the scaler's y axis
    // points up, so the outline comes back flipped.
    fake.glyphs[5] = display_test::FakeGlyph{{1, 2, 3, 2},
                                             {0, 0, 0x10000, 0, 0x10000, 0x8000, 0x8000, 0x10000, 0x18000, -0x8000},
                                             0x10000};
    SCharacter* font = fakeFont();
    MATRIX unit = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    font->loadGlyphOutline(5, &unit);
    // The flip is part of the transform given to the scaler, as the signs of b and d are turned:
    // (a, b, c, d) becomes (a, -b, c, -d). The walk itself does no flipping.
    EXPECT_EQ((std::vector<int32_t>(fake.lastTransform, fake.lastTransform + 4)),
              (std::vector<int32_t>{0x10000, 0, 0, -0x10000}));
    // Commands 1, 2, 3 and 2 take one, one, two and one points. The curve's control (0x10000,
    // 0x8000) is one pixel by half a pixel, so it comes back as 20,-10. The last line runs from
    // 10,-20 to 30,10 and its midpoint is 20,-5.
    EXPECT_EQ(walk(font, nullptr), (std::vector<std::string>{"move 0,0", "line 0,0 10,0 20,0",
                                                             "curve 20,0 20,-10 10,-20", "line 10,-20 20,-5 30,10"}));
    // Under a matrix every point (the control too) is mapped.
    font->loadGlyphOutline(5, &unit);
    // The matrix doubles x and then moves by (100, 7). The curve's control 20,-10 becomes 2 * 20 +
    // 100 = 140 and -10 + 7 = -3.
    const MATRIX shift = fixedMatrix(0x20000, 0, 0, 0x10000, 100, 7);
    EXPECT_EQ(walk(font, &shift), (std::vector<std::string>{"move 100,7", "line 100,7 120,7 140,7",
                                                            "curve 140,7 140,-3 120,-13", "line 120,-13 140,2 160,17"}));
    // A float matrix reaches the scaler in fixed form.
    MATRIX half = floatMatrix(0.5f, 0.25f, 0.0f, 2.0f, 0, 0);
    font->loadGlyphOutline(5, &half);
    // In 16.16 the factors 0.5, 0.25, 0 and 2 are 0x8000, 0x4000, 0 and 0x20000; b and d then
    // change sign as they do for a fixed matrix.
    EXPECT_EQ((std::vector<int32_t>(fake.lastTransform, fake.lastTransform + 4)),
              (std::vector<int32_t>{0x8000, -0x4000, 0, -0x20000}));
}

// A damaged outline stops at the first command that cannot be carried out; the steps before it
// still count, and nothing after it is tried.
TEST_F(EmbeddedFontTest, BrokenOutlinesEndTheWalk)
{
    struct Case {
        const char* name;
        display_test::FakeGlyph glyph;
        size_t steps;
    };
    // The first three cases get through their move and then stop. In the first, the valid line
    // command after the unknown 9 is not reached; in the third, the curve needs two points and
    // finds one.
    const Case cases[] = {
        {"unknown command", {{1, 9, 2}, {0, 0, 0x10000, 0}}, 1},
        {"line without its point", {{1, 2}, {0, 0}}, 1},
        {"curve with one point", {{1, 3}, {0, 0, 0x10000, 0}}, 1},
        {"no commands", {{}, {}}, 0},
    };
    SCharacter* font = fakeFont();
    MATRIX unit = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    for (const Case& c : cases) {
        fake.glyphs[7] = c.glyph;
        font->loadGlyphOutline(7, &unit);
        EXPECT_EQ(walk(font, nullptr).size(), c.steps) << c.name;
        // Asking again after the end gives the end again, so a caller that reads one step too many
        // does not restart the outline or run on.
        QuadCurve s{};
        EXPECT_EQ(font->nextOutlineStep(nullptr, &s), SCharacter::kOutlineEnd) << c.name;
    }
    // A failed outline call leaves nothing to walk (not the previous glyph).
    font->loadGlyphOutline(1, &unit);
    fake.failOutline = true;
    font->loadGlyphOutline(2, &unit);
    EXPECT_TRUE(walk(font, nullptr).empty());
}

TEST_F(EmbeddedFontTest, LongOutlineWalksInBoundedTime)
{
    // A megabyte of outline: a quarter million line steps, walked without
    // recursion well inside the bound.
    display_test::FakeGlyph big;
    big.commands.push_back(1);
    big.points = {0, 0};
    // 1 << 18 is 262144 line steps. A walk that recursed once per step would need that many stack
    // frames.
    constexpr int32_t kSteps = 1 << 18;
    for (int32_t i = 0; i < kSteps; ++i) {
        big.commands.push_back(2);
        // x alternates between 0 and one pixel and y stays below one pixel, so the coordinates
        // remain small however many steps there are.
        big.points.push_back((i & 1) << 16);
        big.points.push_back(i & 0xFFFF);
    }
    fake.glyphs[9] = big;
    SCharacter* font = fakeFont();
    MATRIX unit = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    const double start = testsupport::threadCpuSeconds();
    font->loadGlyphOutline(9, &unit);
    int32_t segments = 0;
    QuadCurve s{};
    for (int32_t step = font->nextOutlineStep(nullptr, &s); step != SCharacter::kOutlineEnd;
         step = font->nextOutlineStep(nullptr, &s))
        segments += step == SCharacter::kOutlineSegment;
    // The opening move is not a segment, so the count is exactly the number of lines.
    EXPECT_EQ(segments, kSteps);
    // CPU time of this thread is measured, so a busy machine does not fail the test, and the bound
    // grows with the slowdown factor of sanitizer builds.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(EmbeddedFontTest, GlyphsDrawAsEdgesOnTheCanvas)
{
    // An em of 8 pixels: the square covers x 2..6 and y 4..8 above the
    // baseline at the canvas bottom; the triangle's sides slope.
    raster_test::MemoryCanvas* c = canvas(8, 8);
    SCharacter* font = fakeFont();
    // Outlines are loaded at 20480 twips to the em, so this scale makes the em 8 pixels, and the
    // offset 8 puts the baseline at the lower border. A corner a quarter em to the right is 5120
    // twips, which lands on x = 2.
    MATRIX toPixels = floatMatrix(8.0f / 20480.0f, 0, 0, 8.0f / 20480.0f, 0, 8);
    RColor* red = new RColor(&r, false);
    red->setColorType(kColorSolid);
    // The third component is red: this value is compared with kRed on the canvas.
    red->rgba = RPixel{0, 0, 255, 255};
    red->blendMode = kColorOpaque;
    red->setUp();
    REdge* edges = nullptr;
    // With no GPU in the target the glyph becomes edges. The target holds the address of the list
    // head, so the same target serves for the second glyph once the list is empty.
    const SCharacter::GlyphDrawTarget target{&edges, &player->raster(), &state, nullptr};
    font->drawEmbeddedGlyph(target, 2, red, 1, &toPixels);
    ASSERT_NE(edges, nullptr);
    // The colour and the value 2 given to the draw call have to reach each edge of the list, as
    // the rasteriser takes its fill from there.
    for (const REdge* e = edges; e; e = e->next) {
        EXPECT_EQ(e->color0, red);
        EXPECT_EQ(e->fillRule, 2);
    }
    rasterAddShape(&r, edges, red, nullptr, nullptr);
    rasterFinishPass(&r);
    // The right and lower borders are exclusive: x from 2 to 6 fills columns 2 to 5, and y from 4
    // to 8 fills rows 4 to 7.
    EXPECT_EQ(picture(c, kRed), "........\n"
                                "........\n"
                                "........\n"
                                "........\n"
                                "..####..\n"
                                "..####..\n"
                                "..####..\n"
                                "..####..\n");
    dumpOnFailure(c, "embedded-square");
    // The next pointer is read before the edge is given back. The loop ends with the head at null,
    // so the triangle below starts a new list instead of adding to freed edges.
    while (REdge* e = edges) {
        edges = e->next;
        player->raster().freeEdge(e);
    }

    // The triangle: its base row is filled between its corners, its apex
    // row is not.
    raster_test::MemoryCanvas* t = canvas(8, 8);
    font->drawEmbeddedGlyph(target, 2, red, 2, &toPixels);
    rasterAddShape(&r, edges, red, nullptr, nullptr);
    rasterFinishPass(&r);
    // Sloping sides leave partly covered pixels, so the pixels compared are clear of them: columns
    // 3 and 5 lie within the base, columns 0 and 7 beyond its corners.
    EXPECT_EQ(t->pixel32(3, 7), kRed);
    EXPECT_EQ(t->pixel32(5, 7), kRed);
    EXPECT_EQ(t->pixel32(0, 7), kWhite);
    EXPECT_EQ(t->pixel32(7, 7), kWhite);
    EXPECT_EQ(t->pixel32(0, 2), kWhite);
    EXPECT_EQ(t->pixel32(7, 2), kWhite);
    dumpOnFailure(t, "embedded-triangle");
    while (REdge* e = edges) {
        edges = e->next;
        player->raster().freeEdge(e);
    }
    // The edges pointed at this colour, so it goes after the last of them has been freed.
    delete red;
}

// The GPU path keeps a glyph as a small record of font, index, colour and matrix; glyphs drawn
// from the same colour gather in one run instead of each making a colour of its own.
TEST_F(EmbeddedFontTest, GlyphsOnTheGpuQueueRecordsOnOneGlyphColour)
{
    SCharacter* font = fakeFont();
    raster_test::RecordingRenderInterface gpu;
    RColor* solid = new RColor(&r, false);
    solid->setColorType(kColorSolid);
    solid->rgba = RPixel{10, 20, 30, 255};
    RColor* other = new RColor(&r, false);
    other->setColorType(kColorSolid);
    // A second colour in the chain shows where the new one goes: behind the last, not directly
    // behind the colour being drawn with.
    solid->next = other;
    // Here the edge list is null and the GPU is set, the reverse of the canvas test, and that
    // sends the glyphs to the records.
    const SCharacter::GlyphDrawTarget target{nullptr, &player->raster(), &state, &gpu};
    const MATRIX m1 = fixedMatrix(0x10000, 0, 0, 0x10000, 40, 60);
    const MATRIX m2 = fixedMatrix(0x20000, 0, 0, 0x20000, 80, 60);
    font->drawEmbeddedGlyph(target, 2, solid, 1, &m1);
    font->drawEmbeddedGlyph(target, 2, solid, 2, &m2);
    // One glyph colour, appended at the chain's end.
    RColor* glyphColour = other->next;
    ASSERT_NE(glyphColour, nullptr);
    EXPECT_EQ(glyphColour->kind, kColorGreyGlyphs);
    EXPECT_EQ(glyphColour->next, nullptr);
    auto* run = static_cast<RDensityInfo*>(glyphColour->record);
    // Two draw calls leave one run with two records; a null next on the glyph colour has already
    // shown that the second call made no further colour.
    ASSERT_EQ(run->secondaryCount, 2);
    const RGlyphShapeRecord& first = run->secondaries[0];
    EXPECT_EQ((std::vector<int>(first.colour, first.colour + 4)), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(first.font, font);
    EXPECT_EQ(first.glyphIndex, 1);
    EXPECT_EQ(first.matrix.tx, 40);
    EXPECT_EQ(run->secondaries[1].glyphIndex, 2);
    // Each record keeps the matrix of its own draw call: the first has tx 40, the second the scale
    // 0x20000.
    EXPECT_EQ(run->secondaries[1].matrix._fixed.a, 0x20000);
    // Nothing was rasterised as edges: no outline was asked for.
    for (const std::string& call : fake.calls)
        EXPECT_EQ(call.rfind("outline", 0), std::string::npos) << call;
    // The draw call created this colour, and the test deletes it along with the two it made
    // itself.
    delete glyphColour;
    delete other;
    delete solid;
}

TEST_F(EmbeddedFontTest, FreeingTheCharacterClosesWhatItOpened)
{
    SCharacter* font = fakeFont();
    // This question is asked for its side effect: it makes the character open stream, font and
    // scaler and build the code table, so all four counts have something to fall from.
    EXPECT_EQ(font->codeForGlyphIndex(2), 'B');
    EXPECT_EQ(fake.liveScalers, 1);
    font->freeData();
    EXPECT_EQ(fake.liveStreams + fake.liveFonts + fake.liveScalers + fake.liveBlocks, 0);

    // A record made around a font of the text services keeps that font.
    SCharacter record(nullptr, 0, 0, 0);
    const std::vector<uint8_t> bytes = display_test::FakeFontServices::fontBytes();
    EmbeddedFontStream* stream = fake.createStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    EmbeddedFontObject* outside = fake.openFont(stream);
    // The record is given a finished font instead of bytes. It then behaves like a DefineFont4
    // character, but does not own the font it was given.
    SCharacter::initTextServicesFont(&record, &fake, outside);
    EXPECT_EQ(record.m_type, SCharacter::kFont);
    EXPECT_EQ(record.m_tagCode, kTagFont4);
    EXPECT_EQ(record.u.font.flags, SCharacter::kFontWideCodesFlag);
    EXPECT_EQ(record.getFontData(), outside);
    EXPECT_EQ(record.glyphIndexForCode('B'), 2);
    ASSERT_NE(record.getTextServicesFont(), nullptr);
    // The record made its scaler itself and closes it; the font came from outside and stays open.
    record.freeData();
    EXPECT_EQ(fake.liveFonts, 1);
    EXPECT_EQ(fake.liveScalers, 0);
    // The font is closed before the stream it was opened from, and closing it leaves the stream
    // for its creator to close.
    fake.closeFont(outside);
    EXPECT_EQ(fake.liveStreams, 1);
    fake.closeStream(stream);
}

TEST_F(EmbeddedFontTest, TheRasterisersGlyphLinesReachTheFont)
{
    // The elements the GPU glyph path tessellates: the square's move and
    // four lines at the outline scale, in twips.
    SCharacter* font = fakeFont();
    // At 4 pixels to the em the square, a quarter to three quarters of an em wide and half an em
    // high, spans 1 to 3 pixels and is 2 pixels high: x from 20 to 60 twips and y from 0 to -40.
    MATRIX outline = fixedMatrix(0x10000 * 4, 0, 0, 0x10000 * 4, 0, 0);
    FontGlyphPaths::prepare(font, 1, &outline);
    std::vector<std::string> steps;
    GlyphPathElement e{};
    for (int32_t code = FontGlyphPaths::next(font, nullptr, &e); code != kGlyphPathEnd;
         code = FontGlyphPaths::next(font, nullptr, &e)) {
        const std::string at = std::to_string(e.point.x) + "," + std::to_string(e.point.y);
        steps.push_back(code == kGlyphPathMove ? "move " + at : (e.isLine ? "line " : "curve ") + at);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"move 20,0", "line 60,0", "line 60,-40", "line 20,-40",
                                               "line 20,0"}));
    // A glyph the font cannot outline leaves nothing from the previous one.
    FontGlyphPaths::prepare(font, 1, &outline);
    // Glyph 40 is not in the font. The glyph 1 prepared just before has to be gone, otherwise the
    // next step would still come from it.
    FontGlyphPaths::prepare(font, 40, &outline);
    EXPECT_EQ(FontGlyphPaths::next(font, nullptr, &e), kGlyphPathEnd);

    raster_test::RecordingRenderInterface gpu;
    auto* shape = new raster_test::RecordingShape;
    shape->bytes = 64;
    EXPECT_TRUE(FontGlyphPaths::cacheShape(font, &gpu, 1, shape));
    EXPECT_EQ(FontGlyphPaths::findCachedShape(font, 1), shape);
    EXPECT_EQ(FontGlyphPaths::findCachedShape(font, 2), nullptr);
    // The cache counts the bytes a shape reports, here 64, and takes them off again when the font
    // drops its shapes.
    EXPECT_EQ(gpu.cache.totalBytes, 64);
    EXPECT_FALSE(FontGlyphPaths::cacheShape(nullptr, &gpu, 1, new raster_test::RecordingShape));
    EXPECT_EQ(FontGlyphPaths::next(nullptr, nullptr, &e), kGlyphPathEnd);
    font->freeGPUShapeCache();
    EXPECT_EQ(gpu.cache.totalBytes, 0);
}

} // namespace embedded_font_test
