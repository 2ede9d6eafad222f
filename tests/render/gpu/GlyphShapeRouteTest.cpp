// The two routes of a glyph shape on the GPU: glyphs of fonts that keep SWF
// shape records (DefineFont, DefineFont2, DefineFont3) are converted from
// their records by the shape builder (non-zero winding, one fill), through
// the rasteriser's player services as the display player answers them;
// other fonts' outlines are walked element by element.
#include "tests/player/display/DrawTest.h"

#include "player/display/text/FontGlyphPaths.h"
#include "player/swf/TagCodes.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "render/software/RDensityInfo.h"
#include "render/software/TextRunGpu.h"
#include "tests/support/raster/RecordingGpu.h"
#include "tests/support/swf/ShapeRecordWriter.h"

#include <memory>
#include <vector>

namespace glyph_shape_route_test {
namespace {

using swftest::ShapeRecordWriter;
using swftest::StyleChange;

// A square with a square hole wound the other way (font units).
std::vector<uint8_t> ringGlyph()
{
    ShapeRecordWriter w;
    w.indexBits(1, 0);
    StyleChange outer;
    outer.fill0 = 1;
    outer.moveTo = std::pair{0, -1000};
    w.styleChange(outer);
    w.straightEdge(1000, 0);
    w.straightEdge(0, 1000);
    w.straightEdge(-1000, 0);
    w.straightEdge(0, -1000);
    StyleChange inner;
    inner.moveTo = std::pair{300, -700};
    w.styleChange(inner);
    w.straightEdge(0, 400);
    w.straightEdge(400, 0);
    w.straightEdge(0, -400);
    w.straightEdge(-400, 0);
    w.end();
    return w.bytes();
}

// The font data as the character keeps it: the 16-bit offset table of two
// glyphs, then their records.
std::vector<uint8_t> fontData()
{
    const std::vector<uint8_t> glyph = ringGlyph();
    std::vector<uint8_t> data;
    const uint16_t offsets[2] = {4, static_cast<uint16_t>(4 + glyph.size())};
    for (uint16_t offset : offsets) {
        data.push_back(static_cast<uint8_t>(offset));
        data.push_back(static_cast<uint8_t>(offset >> 8));
    }
    data.insert(data.end(), glyph.begin(), glyph.end());
    data.insert(data.end(), glyph.begin(), glyph.end());
    return data;
}

class GlyphShapeRouteTest : public DrawTest {
protected:
    SCharacter* font(uint32_t type, uint16_t tagCode)
    {
        SObject* parent = parentIn(10);
        return characterOver(parent->thread.value()->m_movie, type, tagCode, fontData());
    }
};

TEST_F(GlyphShapeRouteTest, FontsOfShapeRecordsAreConvertedOthersWalkTheirOutlines)
{
    struct Case {
        const char* name;
        uint32_t type;
        uint16_t tagCode;
        uint16_t glyph;
        bool fromRecords;
        bool shape;
    };
    const Case cases[] = {
        {"a DefineFont3 glyph", SCharacter::kFont, swftag::kDefineFont3, 0, true, true},
        {"a DefineFont glyph", SCharacter::kFont, swftag::kDefineFont, 1, true, true},
        {"a DefineFont2 glyph past the offset table", SCharacter::kFont, swftag::kDefineFont2, 9, true, false},
        {"a DefineFont4 glyph (an outline)", SCharacter::kFont, swftag::kDefineFont4, 0, false, false},
        {"a shape character", SCharacter::kShape, swftag::kDefineShape, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCharacter* f = font(c.type, c.tagCode);
        Triangulation::TriangulationShapeBuilder builder;
        IGPUShape* made = reinterpret_cast<IGPUShape*>(uintptr_t{1});
        EXPECT_EQ(FontGlyphPaths::recordShape(f, c.glyph, &builder, &made), c.fromRecords);
        std::unique_ptr<IGPUShape> shape(made);
        ASSERT_EQ(shape != nullptr, c.shape);
        if (!shape)
            continue;
        // One fill, under the non-zero rule: the hole (wound the other way)
        // stays empty.
        auto* triangulated = static_cast<Triangulation::TriangulationShape*>(shape.get());
        EXPECT_FALSE(triangulated->isEmpty());
        ASSERT_EQ(triangulated->fillContexts.size(), 1u);
        EXPECT_EQ(triangulated->fillContexts[0]->styleIndex, 1);
        EXPECT_EQ(triangulated->fillContexts[0]->evenOdd, 0);
        EXPECT_EQ(triangulated->edges.size(), 8u);
    }
}

TEST_F(GlyphShapeRouteTest, AGlyphRunTakesTheRecordRouteOnlyForFontsOfShapeRecords)
{
    raster_test::FakeRasterPlayer& raster = player->raster();
    raster_test::RecordingRenderInterface gpu;
    std::vector<SCharacter*> asked;
    raster.glyphRecordShape = [&](SCharacter* f, uint16_t glyph, IGPUShapeBuilder* builder, IGPUShape** shape) {
        asked.push_back(f);
        return FontGlyphPaths::recordShape(f, glyph, builder, shape);
    };
    SCharacter* records = font(SCharacter::kFont, swftag::kDefineFont3);
    SCharacter* compact = font(SCharacter::kFont, swftag::kDefineFont4);
    GlyphPathElement move{{0, 0}, {0, 0}, 0};
    GlyphPathElement line{{100, 0}, {50, 0}, 1};
    raster.outlines[{compact, 0}] = {{kGlyphPathMove, move}, {kGlyphPathSegment, line}};

    RDensityInfo run;
    run.init();
    run.owner = &raster;
    for (SCharacter* f : {records, compact}) {
        RGlyphShapeRecord record{};
        record.colour[3] = 0xFF;
        record.font = f;
        record.matrix = translation(0, 0);
        run.appendSecondary(&record);
    }
    drawTextRunGpu(&run, &gpu);
    run.freeRun();
    EXPECT_EQ(asked, (std::vector<SCharacter*>{records, compact}));
    // Only the compact font's outline was walked: its steps are the
    // builder's, with the even-odd fill of an outline.
    ASSERT_EQ(raster.preparedOutlines.size(), 1u);
    EXPECT_EQ(gpu.builder.steps, (std::vector<std::string>{"begin 1 0", "fill0 1 1", "move 0,0", "line 100,0", "finish"}));
    raster.cachedShapes.clear();
}

}  // namespace
}  // namespace glyph_shape_route_test
