// The fixture of the drawing tests: the display fixture with a rasteriser
// context over an 8 x 8 memory canvas as its main list's render state,
// makers of shape and morph characters from the SWF test writers, and a
// painter that draws nodes into the canvas.
#pragma once

#include "player/display/draw/DisplayRenderState.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPaint.h"
#include "tests/player/display/DisplayTest.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfBitWriter.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class DrawTest : public DisplayTest {
protected:
    static constexpr uint32_t kWhite = 0xFFFFFFFF;
    static constexpr uint32_t kRed = 0xFFFF0000;

    void SetUp() override
    {
        DisplayTest::SetUp();
        globals = std::make_unique<RasterGlobals>(&player->raster());
        player->raster().globals = globals.get();
        rasterInit(&r, globals.get());
        r.player = &player->raster();
        state.raster = &r;
        state.pixelScale = 1;
        list->renderState = &state;
    }
    void TearDown() override
    {
        // Colours name the context: they go before it.
        list->refreshTree();
        list->renderState = nullptr;
        rasterDestroy(&r);
        globals->destroyWorkerPool();
        DisplayTest::TearDown();
    }

    // An 8 x 8 (or w x h) canvas of the 32-bit format, filled white.
    raster_test::MemoryCanvas* canvas(int32_t width = 8, int32_t height = 8, int32_t factor = 1)
    {
        canvases.push_back(std::make_unique<raster_test::MemoryCanvas>(width, height, 8));
        raster_test::MemoryCanvas* c = canvases.back().get();
        c->fill(kWhite);
        rasterAttachCanvas(&r, c, nullptr, factor);
        rasterEnsureRowBuffers(&r);
        state.pixelScale = factor;
        return c;
    }

    // Matrices in the fixed and float forms.
    static MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty)
    {
        MATRIX m{};
        m.form = kMatrixFormFixed;
        m._fixed = MatrixFixedCoefficients{a, b, c, d};
        m.tx = tx;
        m.ty = ty;
        return m;
    }
    static MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty)
    {
        MATRIX m = fixedMatrix(0, 0, 0, 0, tx, ty);
        m.form = kMatrixFormFloat;
        m._fp = MatrixFloatCoefficients{a, b, c, d};
        return m;
    }
    static MATRIX translation(int32_t tx, int32_t ty) { return fixedMatrix(0x10000, 0, 0, 0x10000, tx, ty); }

    // A closed square path from the pen.
    static void writeSquare(swftest::ShapeRecordWriter& w, int32_t side)
    {
        w.straightEdge(side, 0);
        w.straightEdge(0, side);
        w.straightEdge(-side, 0);
        w.straightEdge(0, -side);
    }

    // A character over bytes the fixture keeps.
    SCharacter* characterOver(ScriptPlayer* movie, uint32_t type, uint16_t tagCode, std::vector<uint8_t> bytes)
    {
        data.push_back(std::move(bytes));
        SCharacter* c = newCharacter(movie, type);
        c->m_tagCode = tagCode;
        c->m_data = data.back().data();
        c->m_dataLength = static_cast<int32_t>(data.back().size());
        return c;
    }

    // The body of a morph shape after its bounds: the offset, the styles and
    // the two edge streams (offset given or the true one).
    static std::vector<uint8_t> morphBody(const swftest::MorphStyles& styles, int version,
                                          const std::vector<uint8_t>& startEdges,
                                          const std::vector<uint8_t>& endEdges, int64_t offset = -1)
    {
        swftest::SwfBitWriter s;
        swftest::writeMorphStyleArrays(s, styles, version);
        const std::vector<uint8_t> styleBytes = s.data();
        swftest::SwfBitWriter w;
        w.u32(static_cast<uint32_t>(offset >= 0 ? offset : static_cast<int64_t>(styleBytes.size() + startEdges.size())));
        w.bytes(styleBytes);
        w.bytes(startEdges);
        w.bytes(endEdges);
        return w.take();
    }

    // Twips to render units at the state's factor, in the float form.
    MATRIX stageScale() const
    {
        MATRIX m;
        matrixSetScaleFloat(static_cast<float>(state.pixelScale) / 20.0f, static_cast<float>(state.pixelScale) / 20.0f,
                            &m);
        return m;
    }
    // The node's own matrix followed by the stage scale.
    DrawTransform transformOf(SObject* node)
    {
        list->stageMatrix = stageScale();
        DrawTransform parentTransform;
        node->buildDrawTransform(node, &parentTransform, false, false, false);
        DrawTransform t;
        matrixConcat(&node->matrix, &parentTransform.matrix, &t.matrix);
        t.colorTransform = kIdentityColorTransform;
        return t;
    }
    // Draws the node and paints its edges into the attached canvas.
    void paint(SObject* node)
    {
        node->draw(transformOf(node), nullptr, false, false);
        rasterAddShape(&r, node->edgeCache, node->colorSourceCache, nullptr, nullptr);
        rasterFinishPass(&r);
    }
    // The canvas as text rows: '#' for a pixel of the colour, '.' else.
    static std::string picture(raster_test::MemoryCanvas* c, uint32_t colour)
    {
        std::string out;
        for (int32_t y = 0; y < c->height(); ++y) {
            for (int32_t x = 0; x < c->width(); ++x)
                out += c->pixel32(x, y) == colour ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    // When ZINTH_DISPLAY_DUMP_DIR is set, a failing test leaves its frame.
    void dumpOnFailure(raster_test::MemoryCanvas* c, const std::string& name)
    {
        const char* dir = std::getenv("ZINTH_DISPLAY_DUMP_DIR");
        if (dir && HasFailure())
            c->writePngFrame(std::string(dir) + "/" + name + ".png");
    }

    std::unique_ptr<RasterGlobals> globals;
    RRaster r{};
    DisplayRenderState state;
    std::vector<std::unique_ptr<raster_test::MemoryCanvas>> canvases;
    std::deque<std::vector<uint8_t>> data;
};
