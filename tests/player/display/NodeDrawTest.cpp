// Shapes and morph shapes drawn by SObject::draw: the edges and colours the
// walks build, the pixels they paint, the render-data bookkeeping, and
// corrupt or huge records.
#include "tests/player/display/DrawTest.h"

#include "player/display/draw/FillSources.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/TagCodes.h"
#include "render/gpu/interface/GPUCache.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "render/software/BitmapKinds.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/REdge.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cmath>

namespace {

using swftest::FillStyle;
using swftest::ShapeRecordWriter;
using swftest::StyleChange;

constexpr swftest::Rgba kRedRgba{255, 0, 0, 255};

std::vector<const REdge*> edgesOf(const SObject* node)
{
    std::vector<const REdge*> out;
    for (const REdge* e = node->edgeCache; e; e = e->next)
        out.push_back(e);
    return out;
}

int coloursOf(const SObject* node)
{
    int n = 0;
    for (const RColor* c = node->colorSourceCache; c; c = c->next)
        ++n;
    return n;
}

class NodeDrawTest : public DrawTest {
protected:
    // A shape node of a movie of the version.
    SObject* shapeNode(int version, uint16_t tagCode, std::vector<uint8_t> shape, uint8_t shapeFlags = 0)
    {
        SObject* parent = parentIn(version);
        SCharacter* c = characterOver(parent->thread.value()->m_movie, SCharacter::kShape, tagCode, std::move(shape));
        c->u.shape.flags = shapeFlags;
        return place(parent, c, 1);
    }
    SObject* morphNode(int version, std::vector<uint8_t> body, uint16_t ratio, uint16_t tagCode = swftag::kDefineMorphShape)
    {
        SObject* parent = parentIn(version);
        SCharacter* c = characterOver(parent->thread.value()->m_movie, SCharacter::kMorphShape, tagCode, std::move(body));
        SObject* node = place(parent, c, 1);
        node->setRatio(ratio);
        return node;
    }
    // Draws with a plain translation as the whole transform (render units =
    // twips), so that edge coordinates are the records' own.
    void drawAt(SObject* node, int32_t tx = 0, bool edgesOnly = false)
    {
        DrawTransform t;
        t.matrix = translation(tx, 0);
        t.colorTransform = kIdentityColorTransform;
        node->draw(t, nullptr, edgesOnly, false);
    }
    // One fill style, a closed square path of side `side` from (x, y),
    // with the fill on side 0 and/or side 1.
    static std::vector<uint8_t> squareShape(int version, uint32_t fill0, uint32_t fill1, int32_t x, int32_t y,
                                            int32_t side, std::optional<swftest::LineStyle> line = {})
    {
        swftest::ShapeStyles styles;
        styles.fills.push_back(FillStyle::solid(kRedRgba));
        if (line)
            styles.lines.push_back(*line);
        ShapeRecordWriter w(version);
        w.styles(styles);
        StyleChange start;
        start.moveTo = std::pair{x, y};
        start.fill0 = fill0;
        start.fill1 = fill1;
        if (line)
            start.line = 1;
        w.styleChange(start);
        writeSquare(w, side);
        w.end();
        return w.bytes();
    }
    // SHAPE records of a square path (the morph edge streams).
    static std::vector<uint8_t> squareEdges(int32_t x, int32_t y, int32_t side, uint32_t fill0, uint32_t fill1,
                                            uint32_t line, bool withStyles)
    {
        ShapeRecordWriter w(3);
        w.indexBits(withStyles ? 1 : 0, withStyles ? 1 : 0);
        StyleChange start;
        start.moveTo = std::pair{x, y};
        if (withStyles) {
            start.fill0 = fill0;
            start.fill1 = fill1;
            start.line = line;
        }
        w.styleChange(start);
        writeSquare(w, side);
        w.end();
        return w.bytes();
    }
    static swftest::MorphStyles redMorphStyles(std::optional<uint16_t> lineWidth = {})
    {
        swftest::MorphStyles styles;
        swftest::MorphFillStyle fill;
        fill.startColor = kRedRgba;
        fill.endColor = kRedRgba;
        styles.fills.push_back(fill);
        if (lineWidth) {
            swftest::MorphLineStyle line;
            line.startWidth = line.endWidth = *lineWidth;
            line.startColor = line.endColor = {0, 0, 255, 255};
            styles.lines.push_back(line);
        }
        return styles;
    }
};

TEST_F(NodeDrawTest, ShapeEdgesTakeTheirFillRules) {
    // fill 0 none and fill 1 A: stored as fill 0 = A, rule 1 (2 when the
    // DefineShape4 shape winds non-zero in SWF 10); the same fill on both
    // sides: rule 0 with both colours.
    struct Case {
        int version;
        uint16_t tag;
        uint8_t shapeFlags;
        uint32_t fill0, fill1;
        uint8_t rule;
        bool second;
    };
    const Case cases[] = {
        {10, swftag::kDefineShape3, 0, 0, 1, kEdgeRuleFirst, false},
        {10, swftag::kDefineShape4, 0x04, 0, 1, kEdgeRuleWinding, false},
        {9, swftag::kDefineShape4, 0x04, 0, 1, kEdgeRuleFirst, false},
        {10, swftag::kDefineShape3, 0, 1, 0, kEdgeRuleFirst, false},
        {10, swftag::kDefineShape3, 0, 1, 1, kEdgeRuleBoth, true},
    };
    for (const Case& c : cases) {
        const int shapeVersion = c.tag == swftag::kDefineShape4 ? 4 : 3;
        SObject* node =
            shapeNode(c.version, c.tag, squareShape(shapeVersion, c.fill0, c.fill1, 0, 0, 100), c.shapeFlags);
        drawAt(node);
        const auto edges = edgesOf(node);
        ASSERT_EQ(edges.size(), 2u) << c.version << " " << c.fill0 << c.fill1;
        ASSERT_EQ(coloursOf(node), 1);
        for (const REdge* e : edges) {
            EXPECT_EQ(e->fillRule, c.rule) << c.version << " " << c.fill0 << c.fill1;
            EXPECT_EQ(e->color0, node->colorSourceCache);
            EXPECT_EQ(e->color1, c.second ? node->colorSourceCache : nullptr);
        }
    }
}

TEST_F(NodeDrawTest, MorphEdgesInterpolateAtTheRatio) {
    // A square whose left side moves from x = a to x = b; the vertical edge
    // at x = a + blend lies at the interpolated coordinate, rounded half up.
    struct Case {
        uint16_t ratio;
        int32_t from, to, shift;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 3, 0, 0},
        {0x8000, 0, 3, 0, 2},
        {65535, 0, 20000, 0, 20000},
        // Through a translation of -20000: 0 and 40000 give 39999 at 65535.
        {65535, 0, 40000, -20000, -20000 + 39999},
        {0x4000, 100, 500, 0, 200},
    };
    for (const Case& c : cases) {
        // Start: (from, 0)..(from + 1000, 100); end: (to, 0)..(to + 1000, 100).
        auto edges = [](int32_t x) {
            ShapeRecordWriter w(3);
            w.indexBits(1, 0);
            StyleChange start;
            start.moveTo = std::pair{x, 0};
            start.fill0 = 1;
            w.styleChange(start);
            w.straightEdge(1000, 0);
            w.straightEdge(0, 100);
            w.straightEdge(-1000, 0);
            w.straightEdge(0, -100);
            w.end();
            return w.bytes();
        };
        SObject* node = morphNode(10, morphBody(redMorphStyles(), 1, edges(c.from), edges(c.to)), c.ratio);
        drawAt(node, c.shift);
        bool found = false;
        for (const REdge* e : edgesOf(node)) {
            if (e->x0 == c.expected && e->x1 == c.expected)
                found = true;
        }
        EXPECT_TRUE(found) << c.ratio << " " << c.from << " " << c.to;
        EXPECT_FALSE(player->quitRequested());
    }
}

TEST_F(NodeDrawTest, MorphSidesOfOneFillBoundItAndZeroWidthMorphLinesDrawNothing) {
    // Both sides the same fill: the morph edge bounds that fill (rule 1).
    SObject* same = morphNode(10, morphBody(redMorphStyles(), 1, squareEdges(0, 0, 100, 1, 1, 0, true),
                                            squareEdges(0, 0, 200, 0, 0, 0, false)),
                              0);
    drawAt(same);
    ASSERT_FALSE(edgesOf(same).empty());
    for (const REdge* e : edgesOf(same)) {
        EXPECT_EQ(e->fillRule, kEdgeRuleFirst);
        EXPECT_EQ(e->color1, nullptr);
    }
    // Fill 1 alone on a morph edge: the fill is the edge's first colour.
    SObject* right = morphNode(10, morphBody(redMorphStyles(), 1, squareEdges(0, 0, 100, 0, 1, 0, true),
                                             squareEdges(0, 0, 200, 0, 0, 0, false)),
                               0);
    drawAt(right);
    ASSERT_FALSE(edgesOf(right).empty());
    for (const REdge* e : edgesOf(right))
        EXPECT_NE(e->color0, nullptr);

    // A line of width 0 and no fill: nothing in a morph, a hairline in a shape.
    SObject* morphLine = morphNode(10, morphBody(redMorphStyles(0), 1, squareEdges(0, 0, 100, 0, 0, 1, true),
                                                 squareEdges(0, 0, 200, 0, 0, 0, false)),
                                   0);
    drawAt(morphLine);
    EXPECT_TRUE(edgesOf(morphLine).empty());
    swftest::LineStyle hairline;
    hairline.width = 0;
    hairline.color = {0, 0, 255, 255};
    SObject* shapeLine = shapeNode(10, swftag::kDefineShape3, squareShape(3, 0, 0, 0, 0, 100, hairline));
    drawAt(shapeLine);
    EXPECT_FALSE(edgesOf(shapeLine).empty());
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(NodeDrawTest, CorruptMorphOffsetsStopThePlayerAndDrawNothing) {
    const std::vector<uint8_t> start = squareEdges(0, 0, 100, 1, 0, 0, true);
    const std::vector<uint8_t> end = squareEdges(0, 0, 200, 0, 0, 0, false);
    const size_t length = morphBody(redMorphStyles(), 1, start, end).size();
    struct Case {
        int64_t offset;
        bool quits;
    };
    const Case cases[] = {
        {-1, false},
        {0x80000004, true},
        // The offset word itself makes position + 4 + offset one past the data.
        {static_cast<int64_t>(length) - 3, true},
        {static_cast<int64_t>(length), true},
        {0x7FFFFFFF, true},
    };
    for (const Case& c : cases) {
        player->setQuitRequested(false);
        SObject* node = morphNode(10, morphBody(redMorphStyles(), 1, start, end, c.offset), 0);
        drawAt(node);
        EXPECT_EQ(player->quitRequested(), c.quits) << c.offset;
        if (c.quits) {
            EXPECT_TRUE(edgesOf(node).empty()) << c.offset;
            EXPECT_EQ(coloursOf(node), 0) << c.offset;
        } else {
            EXPECT_FALSE(edgesOf(node).empty());
        }
    }
}

TEST_F(NodeDrawTest, CorruptShapeRecordsStopThePlayer) {
    std::vector<uint8_t> shape = squareShape(3, 1, 0, 0, 0, 100);
    // Cut inside the records: the reader runs past the data.
    shape.resize(shape.size() - 3);
    SObject* node = shapeNode(10, swftag::kDefineShape3, shape);
    drawAt(node);
    EXPECT_TRUE(player->quitRequested());
}

TEST_F(NodeDrawTest, ASquareFillsExactlyItsPixels) {
    raster_test::MemoryCanvas* c = canvas();
    SObject* node = shapeNode(10, swftag::kDefineShape3,
                              swftest::filledRectangleShape(3, FillStyle::solid(kRedRgba), 80, 80));
    node->matrix = translation(20, 20);
    paint(node);
    EXPECT_EQ(picture(c, kRed),
              "........\n"
              ".####...\n"
              ".####...\n"
              ".####...\n"
              ".####...\n"
              "........\n"
              "........\n"
              "........\n");
    EXPECT_EQ(picture(c, kWhite).find('#'), 0u);
    int white = 0;
    for (char ch : picture(c, kWhite))
        white += ch == '#';
    EXPECT_EQ(white, 64 - 16);
    dumpOnFailure(c, "square");
}

TEST_F(NodeDrawTest, ASelfOverlappingStarWindsByVersion) {
    // A five-pointed star drawn in one path of 40 x 40 pixels: its centre is
    // crossed twice, so it is filled under non-zero winding only.
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int i = 0; i < 5; ++i) {
        const double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        points.emplace_back(static_cast<int32_t>(std::lround(400 + 380 * std::cos(angle))),
                            static_cast<int32_t>(std::lround(400 + 380 * std::sin(angle))));
    }
    auto star = [&points]() {
        swftest::ShapeStyles styles;
        styles.fills.push_back(FillStyle::solid(kRedRgba));
        ShapeRecordWriter w(4);
        w.styles(styles);
        StyleChange start;
        start.moveTo = points[0];
        start.fill0 = 1;
        w.styleChange(start);
        for (int i = 1; i <= 5; ++i) {
            const auto& from = points[i - 1];
            const auto& to = points[i % 5];
            w.straightEdge(to.first - from.first, to.second - from.second);
        }
        w.end();
        return w.bytes();
    };
    for (const int version : {10, 9}) {
        raster_test::MemoryCanvas* c = canvas(40, 40);
        SObject* node = shapeNode(version, swftag::kDefineShape4, star(), 0x04);
        paint(node);
        EXPECT_EQ(c->pixel32(20, 20), version >= 10 ? kRed : kWhite) << version;
        // A point of the star is filled either way.
        EXPECT_EQ(c->pixel32(20, 4), kRed) << version;
        dumpOnFailure(c, "star" + std::to_string(version));
    }
}

TEST_F(NodeDrawTest, AMorphAtItsEndsPaintsItsStartAndEndShapes) {
    const std::vector<uint8_t> body =
        morphBody(redMorphStyles(), 1, squareEdges(20, 20, 40, 1, 0, 0, true), squareEdges(40, 40, 80, 0, 0, 0, false));
    for (const auto& [ratio, x, side] : {std::tuple{uint16_t{0}, 20, 40}, std::tuple{uint16_t{65535}, 40, 80}}) {
        raster_test::MemoryCanvas* morphCanvas = canvas();
        paint(morphNode(10, body, ratio));
        const std::string morphPicture = picture(morphCanvas, kRed);
        raster_test::MemoryCanvas* shapeCanvas = canvas();
        paint(shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, x, x, side)));
        EXPECT_EQ(morphPicture, picture(shapeCanvas, kRed)) << ratio;
        EXPECT_NE(morphPicture.find('#'), std::string::npos);
        dumpOnFailure(morphCanvas, "morph" + std::to_string(ratio));
    }
}

TEST_F(NodeDrawTest, AFlattenedNodeDrawsFromSwf8OnlyWhenItHasWidth) {
    for (const int version : {8, 7}) {
        SObject* node = shapeNode(version, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 100));
        DrawTransform t;
        t.matrix = translation(0, 0);
        t.matrix._fixed.a = 0;
        t.colorTransform = kIdentityColorTransform;
        node->draw(t, nullptr, false, false);
        // SWF 7 still reads the styles through the dispatch.
        EXPECT_EQ(coloursOf(node), version > 7 ? 0 : 1) << version;
        if (version > 7) {
            EXPECT_TRUE(edgesOf(node).empty());
        }
    }
}

TEST_F(NodeDrawTest, RenderDataIsBuiltOnceAndRebuiltAfterAnEdgesOnlyDraw) {
    canvas();
    SObject* node = shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 100));
    const int32_t before = player->raster().liveEdges();

    // Edges only: the colours are not prepared and the node remembers it.
    drawAt(node, 0, true);
    ASSERT_NE(node->edgeCache, nullptr);
    EXPECT_FALSE(node->colorSourceCache->isBuilt());
    EXPECT_TRUE(node->flags & SObject::EdgesOnlyCache);
    // Another edges-only draw keeps them.
    const REdge* firstEdges = node->edgeCache;
    drawAt(node, 0, true);
    EXPECT_EQ(node->edgeCache, firstEdges);

    // A normal draw rebuilds with prepared colours, once.
    drawAt(node);
    EXPECT_FALSE(node->flags & SObject::EdgesOnlyCache);
    ASSERT_NE(node->colorSourceCache, nullptr);
    EXPECT_TRUE(node->colorSourceCache->isBuilt());
    const int32_t built = player->raster().liveEdges();
    EXPECT_EQ(built - before, 2);
    const REdge* edges = node->edgeCache;
    const RColor* colours = node->colorSourceCache;
    drawAt(node);
    EXPECT_EQ(node->edgeCache, edges);
    EXPECT_EQ(node->colorSourceCache, colours);
    EXPECT_EQ(player->raster().liveEdges(), built);

    // Invalidation gives every edge back.
    node->propagateInvalidation();
    EXPECT_EQ(player->raster().liveEdges(), before);
    EXPECT_EQ(node->colorSourceCache, nullptr);
}

TEST_F(NodeDrawTest, ColoursMadeWithoutARenderStateAreRebuiltOnceThereIsOne) {
    SObject* node = shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 100));
    list->renderState = nullptr;
    drawAt(node);
    ASSERT_NE(node->colorSourceCache, nullptr);
    EXPECT_EQ(node->colorSourceCache->raster, nullptr);
    list->renderState = &state;
    canvas();
    drawAt(node);
    ASSERT_NE(node->colorSourceCache, nullptr);
    EXPECT_EQ(node->colorSourceCache->raster, &r);
    EXPECT_TRUE(node->colorSourceCache->isBuilt());
}

TEST_F(NodeDrawTest, AClipLayerFillsWithOneClipColourAndDrawsNoStrokes) {
    swftest::LineStyle line;
    line.color = {0, 0, 255, 255};
    SObject* node = shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 100, line));
    node->setClipDepth(5);
    drawAt(node);
    const auto edges = edgesOf(node);
    // The two fill sides, no stroke outline.
    ASSERT_EQ(edges.size(), 2u);
    for (const REdge* e : edges)
        EXPECT_EQ(e->color0->kind, kColorClipRegion);
}

TEST_F(NodeDrawTest, MegabyteShapesAndMorphsDrawInBoundedTime) {
    // About a megabyte of zigzag edges; the walks are loops, never recursion.
    swftest::ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid(kRedRgba));
    ShapeRecordWriter w(3);
    w.styles(styles);
    StyleChange start;
    start.moveTo = std::pair{0, 0};
    start.fill0 = 1;
    w.styleChange(start);
    constexpr int kEdges = 650000;
    for (int i = 0; i < kEdges; ++i)
        w.straightEdge(i % 2 ? -3 : 3, i % 2 ? -5 : 5);
    w.end();
    std::vector<uint8_t> shape = w.bytes();
    ASSERT_GE(shape.size(), 1000000u);
    canvas();
    SObject* node = shapeNode(10, swftag::kDefineShape3, shape);
    const double began = testsupport::threadCpuSeconds();
    drawAt(node, 0, true);
    EXPECT_FALSE(player->quitRequested());
    EXPECT_GE(edgesOf(node).size(), static_cast<size_t>(kEdges));

    // A morph whose end stream is a megabyte of ones: the end reader keeps
    // answering style changes that never become edges, and the walk stops.
    std::vector<uint8_t> junk(1 << 20, 0xFF);
    SObject* morph =
        morphNode(10, morphBody(redMorphStyles(), 1, squareEdges(0, 0, 100, 1, 0, 0, true), junk), 0);
    drawAt(morph);
    const double seconds = testsupport::threadCpuSeconds() - began;
    EXPECT_LT(seconds, 20.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace

namespace {

// A bitmap display node over a 6 x 6 opaque bitmap of distinct pixels.
class BitmapNodeTest : public NodeDrawTest {
protected:
    static constexpr int32_t kSide = 6;

    SObject* bitmapNode(uint8_t snapping)
    {
        bitmaps.push_back(std::make_unique<SBitmapCore>());
        SBitmapCore* bitmap = bitmaps.back().get();
        EXPECT_TRUE(bitmap->allocatePixels(kArgb32, kSide, kSide, nullptr, false, true));
        for (int32_t y = 0; y < kSide; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes);
            for (int32_t x = 0; x < kSide; ++x)
                row[x] = source(x, y);
        }
        links.push_back(std::make_unique<BitmapUserLink>(bitmap, nullptr, nullptr));
        BitmapUserLink* link = links.back().get();
        link->pixelSnapping = snapping;
        SObject* parent = parentIn(10);
        SCharacter* c = character(parent, SCharacter::kBitmapObject);
        c->m_bounds = SRECT{0, kSide * 20, 0, kSide * 20};
        c->u.bitmapObject.userLink = link;
        bitmapCharacters.push_back(c);
        return place(parent, c, 1);
    }
    static uint32_t source(int32_t x, int32_t y)
    {
        return 0xFF000000u | static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 40) << 8 | 0x80u;
    }
    // Whether the canvas shows the bitmap unchanged with its corner at (x, y).
    static bool exactCopyAt(raster_test::MemoryCanvas* c, int32_t x0, int32_t y0)
    {
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                if (c->pixel32(x0 + x, y0 + y) != source(x, y))
                    return false;
            }
        }
        return true;
    }
    void TearDown() override
    {
        // The colours name the bitmaps, and the bitmaps sit in the player's
        // bitmap cache: colours, then bitmaps, then the player.
        list->refreshTree();
        for (SCharacter* c : bitmapCharacters)
            c->u.bitmapObject.userLink = nullptr;
        links.clear();
        bitmaps.clear();
        NodeDrawTest::TearDown();
    }

    std::vector<std::unique_ptr<SBitmapCore>> bitmaps;
    std::vector<std::unique_ptr<BitmapUserLink>> links;
    std::vector<SCharacter*> bitmapCharacters;
};

TEST_F(BitmapNodeTest, AutoSnappingLandsAnUnscaledBitmapOnWholePixels) {
    // Four render units a pixel; the node at 1.5 pixels (30 twips) lands on
    // pixel 2 and shows the bitmap pixel for pixel.
    raster_test::MemoryCanvas* c = canvas(16, 16, 4);
    SObject* node = bitmapNode(BitmapUserLink::kSnapAuto);
    node->matrix = translation(30, 30);
    paint(node);
    EXPECT_TRUE(exactCopyAt(c, 2, 2)) << picture(c, kWhite);
    EXPECT_EQ(c->pixel32(1, 1), kWhite);
    EXPECT_EQ(c->pixel32(8, 8), kWhite);
    dumpOnFailure(c, "bitmap-snapped");
}

TEST_F(BitmapNodeTest, TurnedOrNeverSnappedBitmapsAreResampled) {
    // Rotated by one degree the bitmap is not snapped: no exact copy
    // anywhere near.
    {
        raster_test::MemoryCanvas* c = canvas(16, 16, 4);
        SObject* node = bitmapNode(BitmapUserLink::kSnapAuto);
        const float angle = static_cast<float>(M_PI / 180.0);
        node->matrix = floatMatrix(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 30, 30);
        paint(node);
        bool anyCopy = false;
        for (int32_t y = 0; y + kSide <= 16; ++y)
            for (int32_t x = 0; x + kSide <= 16; ++x)
                anyCopy |= exactCopyAt(c, x, y);
        EXPECT_FALSE(anyCopy);
        // It still draws.
        EXPECT_NE(c->pixel32(4, 4), kWhite);
        dumpOnFailure(c, "bitmap-turned");
    }
    // Never snapped at 1.5 pixels: the edge columns are partly covered.
    {
        raster_test::MemoryCanvas* c = canvas(16, 16, 4);
        SObject* node = bitmapNode(BitmapUserLink::kSnapNever);
        node->matrix = translation(30, 30);
        paint(node);
        EXPECT_FALSE(exactCopyAt(c, 2, 2));
        EXPECT_FALSE(exactCopyAt(c, 1, 1));
    }
}

TEST_F(BitmapNodeTest, AMaskBitmapBuildsAClipRectangle) {
    canvas();
    SObject* node = bitmapNode(BitmapUserLink::kSnapAuto);
    node->setClipDepth(3);
    drawAt(node);
    ASSERT_NE(node->colorSourceCache, nullptr);
    EXPECT_EQ(node->colorSourceCache->kind, kColorClipRegion);
    EXPECT_EQ(edgesOf(node).size(), 2u);
    // A bitmap without pixels draws nothing.
    SObject* empty = bitmapNode(BitmapUserLink::kSnapAuto);
    uint8_t* pixels = bitmaps.back()->pixels;
    bitmaps.back()->pixels = nullptr;
    drawAt(empty);
    bitmaps.back()->pixels = pixels;
    EXPECT_EQ(empty->colorSourceCache, nullptr);
    EXPECT_TRUE(edgesOf(empty).empty());
}

}  // namespace

namespace {

// The same nodes on a display list whose context draws on the GPU: shape
// lists built by the recording builder, cached on the character.
class GpuNodeDrawTest : public NodeDrawTest {
protected:
    void SetUp() override
    {
        NodeDrawTest::SetUp();
        gpuContext = std::make_unique<GpuMemoryDisplayContext>(&view, 8, 8);
        list->displayContext = gpuContext.get();
    }
    void TearDown() override
    {
        // The lists go before their characters.
        gpuContext->gpu.cache.evictAll();
        list->displayContext = nullptr;
        NodeDrawTest::TearDown();
        gpuContext.reset();
    }
    std::vector<std::string>& calls() { return gpuContext->gpu.calls; }
    DrawTransform withAlpha(int16_t mul, int16_t add)
    {
        DrawTransform t;
        t.matrix = translation(10, 20);
        t.colorTransform = ColorTransform{kColorTransformHasMultipliers | kColorTransformHasAddends, mul, add, 256, 0,
                                          256, 0, 256, 0};
        return t;
    }

    TestContextView view;
    std::unique_ptr<GpuMemoryDisplayContext> gpuContext;
};

TEST_F(GpuNodeDrawTest, AShapeListIsBuiltOnceAndDrawnForEveryNode) {
    SObject* first = shapeNode(10, swftag::kDefineShape4, squareShape(4, 1, 0, 0, 0, 100));
    SCharacter* shape = first->character;
    shape->m_edgeBounds = SRECT{0, 100, 0, 100};
    SObject* second = place(first->parent.value(), shape, 2);
    const DrawTransform t = withAlpha(256, 0);
    first->draw(t, nullptr, false, false);
    second->draw(t, nullptr, false, false);
    first->draw(t, nullptr, false, false);
    const std::string line = "draw list 1 " + raster_test::describeTransform(t);
    EXPECT_EQ(calls(), (std::vector<std::string>{"build list 1 variant small", line, line, line}));
    // No software render data on the GPU.
    EXPECT_EQ(first->edgeCache, nullptr);
    EXPECT_EQ(first->colorSourceCache, nullptr);
    EXPECT_EQ(shape->u.shape.cache[0], static_cast<void*>(gpuContext->gpu.cache.head));
}

TEST_F(GpuNodeDrawTest, InvisibleShapesAreSkippedExceptIntoAStencilMask) {
    SObject* node = shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 100));
    node->character->m_edgeBounds = SRECT{-40000, 100, 0, 100};
    node->draw(withAlpha(0, 0), nullptr, false, false);
    node->draw(withAlpha(100, -100), nullptr, false, false);
    EXPECT_TRUE(calls().empty());
    // Into a mask: the mask's own list, built once.
    gpuContext->gpu.recordingMask = true;
    const DrawTransform t = withAlpha(0, 0);
    node->draw(t, nullptr, false, false);
    node->draw(t, nullptr, false, false);
    const std::string line = "draw list 1 " + raster_test::describeTransform(t);
    EXPECT_EQ(calls(), (std::vector<std::string>{"build list 1 plain large", line, line}));
    EXPECT_EQ(node->character->u.shape.cache[0], nullptr);
    EXPECT_NE(node->character->u.shape.cache[1], nullptr);
}

TEST_F(GpuNodeDrawTest, AFailedBuildIsTriedAgainOnTheNextFrame) {
    SObject* node = shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 100));
    const DrawTransform t = withAlpha(256, 0);
    gpuContext->gpu.builder.failing = true;
    node->draw(t, nullptr, false, false);
    EXPECT_EQ(node->character->u.shape.cache[0], nullptr);
    gpuContext->gpu.builder.failing = false;
    node->draw(t, nullptr, false, false);
    EXPECT_EQ(calls(), (std::vector<std::string>{"build list failed", "build list 1 plain small",
                                                 "draw list 1 " + raster_test::describeTransform(t)}));
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(GpuNodeDrawTest, EvictedListsAreRebuiltAndMorphListsDrawAtTheRatio) {
    SObject* shape = shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 100));
    const std::vector<uint8_t> body =
        morphBody(redMorphStyles(), 2, squareEdges(0, 0, 100, 1, 0, 0, true), squareEdges(0, 0, 200, 0, 0, 0, false));
    SObject* morph = morphNode(10, body, 0x4000, swftag::kDefineMorphShape2);
    GPUCache& cache = gpuContext->gpu.cache;
    const DrawTransform t = withAlpha(256, 0);
    shape->draw(t, nullptr, false, false);
    morph->draw(t, nullptr, false, false);
    EXPECT_EQ(static_cast<void*>(cache.head), morph->character->u.morph.cache[0]);
    // Drawing the shape again makes it the most recent; a limit that holds
    // one list evicts the least recent (the morph's), whose slot empties.
    shape->draw(t, nullptr, false, false);
    EXPECT_EQ(static_cast<void*>(cache.head), shape->character->u.shape.cache[0]);
    cache.limitBytes = 0;
    const std::vector<std::string> expected{
        "build list 1 plain small",
        "draw list 1 " + raster_test::describeTransform(t),
        "build list 1 variant small",
        "draw morph list 1 " + raster_test::describeTransform(t) + " ratio 0.250000",
        "draw list 1 " + raster_test::describeTransform(t),
    };
    EXPECT_EQ(calls(), expected);
    // The limit applies at the next insertion: a new shape's list evicts
    // both older ones.
    SObject* other = shapeNode(10, swftag::kDefineShape3, squareShape(3, 1, 0, 0, 0, 50));
    other->draw(t, nullptr, false, false);
    EXPECT_EQ(shape->character->u.shape.cache[0], nullptr);
    EXPECT_EQ(morph->character->u.morph.cache[0], nullptr);
    EXPECT_NE(other->character->u.shape.cache[0], nullptr);
    morph->draw(t, nullptr, false, false);
    EXPECT_EQ(calls()[calls().size() - 2], "build list 2 variant small");
}

}  // namespace
