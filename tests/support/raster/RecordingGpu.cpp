/*
 * Stands in for the GPU side of rendering and writes down what it is asked to do instead of
 * drawing. Shape builders log each build and hand out shapes that log their own draws through the
 * same string list, so a test can read builds and draws in the order they happened. The glyph
 * cache gives out slots up to a set capacity, and the render interface copies the arrays of each
 * call for later comparison.
 */
#include "tests/support/raster/RecordingGpu.h"

#include <cstdio>

#include <algorithm>

namespace raster_test {

GlyphCell* RecordingGlyphCache::findGlyph(const RGlyphImage* image)
{
    const auto found = m_byImage.find(image);
    return found == m_byImage.end() ? nullptr : found->second;
}

// Null means the capacity in slots is used up; makeRoom empties the cache so that slots can be
// given out again. Width and height are kept in 8 bits and must stay below 256.
GlyphCell* RecordingGlyphCache::allocateSlot(int32_t width, int32_t height)
{
    if (static_cast<int32_t>(m_regions.size()) >= capacity)
        return nullptr;
    m_regions.push_back(std::make_unique<GlyphCell>(
        GlyphCell{0, static_cast<uint8_t>(m_regions.size()), static_cast<uint8_t>(width),
                  static_cast<uint8_t>(height), nullptr}));
    // Slots lie side by side in one endless row: widths 10 and 12 are placed at x 0 and 10, and
    // the next slot starts at 22. Height plays no part in the placing.
    m_x[m_regions.back().get()] = m_nextX;
    m_nextX += width;
    return m_regions.back().get();
}

void RecordingGlyphCache::storeGlyph(GlyphCell* cell, RGlyphImage* image)
{
    ++uploads;
    cell->image = image;
    // Storing an image again makes findGlyph answer the newer cell.
    m_byImage[image] = cell;
}

// A refusal is counted but keeps the contents. Success drops all the cells at once, so every
// GlyphCell pointer handed out before is dangling and must be looked up or allocated anew.
bool RecordingGlyphCache::makeRoom(int32_t, int32_t)
{
    ++makeRoomCalls;
    if (refuseRoom)
        return false;
    // The lookup tables hold bare pointers to the cells that m_regions owns, so they are cleared
    // together with it.
    m_byImage.clear();
    m_regions.clear();
    m_x.clear();
    m_nextX = 0;
    return true;
}

// %g keeps six significant digits, so tiny rounding differences in the matrix do not change the
// text. Only the alpha terms of the colour transform are printed; a difference in another channel
// does not show.
std::string describeTransform(const DrawTransform& t)
{
    char text[160];
    std::snprintf(text, sizeof text, "m %g %g %g %g %d %d cx %d %d", matrixGetA(&t.matrix), matrixGetB(&t.matrix),
                  matrixGetC(&t.matrix), matrixGetD(&t.matrix), t.matrix.tx, t.matrix.ty, t.colorTransform.aMul,
                  t.colorTransform.aAdd);
    return text;
}

namespace {

// The one shape of a recording list: logs each draw.
class ListLogShape final : public IGPUShape {
public:
    // The log is borrowed and must outlive the shape.
    ListLogShape(int32_t number, std::vector<std::string>* log) : m_number(number), m_log(log) {}
    int32_t drawWithFill(IGPURenderInterface*, const DrawTransform* transform, const Scale9Record* scale9,
                         GPUFillStyle*) override
    {
        m_log->push_back("draw list " + std::to_string(m_number) + " " + describeTransform(*transform) +
                         (scale9 ? " scale9" : ""));
        return 1;
    }
    int64_t byteSize() const override { return 0; }

private:
    int32_t m_number;
    std::vector<std::string>* m_log;
};

class MorphLogShape final : public IGPUMorphShape {
public:
    MorphLogShape(int32_t number, std::vector<std::string>* log) : m_number(number), m_log(log) {}
    int32_t draw(IGPURenderInterface*, const DrawTransform* transform, const Scale9Record* scale9,
                 float ratio) override
    {
        char text[32];
        // Fixed at six decimals, so a ratio of one half reads 0.500000.
        std::snprintf(text, sizeof text, " ratio %.6f", static_cast<double>(ratio));
        m_log->push_back("draw morph list " + std::to_string(m_number) + " " + describeTransform(*transform) + text +
                         (scale9 ? " scale9" : ""));
        return 1;
    }
    int32_t fillStyleCount() const override { return 0; }
    int32_t lineStyleCount() const override { return 0; }
    bool setFillStyle(int32_t, GPUFillStyle*) override { return false; }
    bool setLineStyle(int32_t, GPUStrokeStyle*) override { return false; }
    int64_t byteSize() const override { return 0; }

private:
    int32_t m_number;
    std::vector<std::string>* m_log;
};

}  // namespace

RecordingShapeList::RecordingShapeList(int32_t number, std::vector<std::string>* log) : number(number)
{
    // The shape carries the number of its list, so "build list 2" in the log can be matched with a
    // later "draw list 2".
    addShape(new ListLogShape(number, log));
}

RecordingMorphShapeList::RecordingMorphShapeList(int32_t number, std::vector<std::string>* log) : number(number)
{
    addShape(new MorphLogShape(number, log));
}

GPUMorphShapeList* RecordingMorphShapeBuilder::buildMorphShapeList(ShapeParser*, bool variantFlag,
                                                                   bool largeCoordinates)
{
    // A failed build is logged but uses up no number: after list 1 and a failure, the next success
    // is list 2.
    if (failing) {
        log->push_back("build list failed");
        return nullptr;
    }
    const int32_t number = ++listsBuilt;
    log->push_back("build list " + std::to_string(number) + " " + (variantFlag ? "variant" : "plain") + " " +
                   (largeCoordinates ? "large" : "small"));
    auto* list = new RecordingMorphShapeList(number, log);
    // The size comes from listBytes rather than from any content, so a test can choose how large
    // its lists appear.
    list->byteSize = listBytes;
    return list;
}

IGPUMorphShape* RecordingMorphShapeBuilder::finish()
{
    steps.push_back("finish");
    // This shape logs into steps rather than log, so steps must outlive it. Its number 0 cannot be
    // confused with a built list, as those start at 1.
    return failing ? nullptr : new MorphLogShape(0, &steps);
}

GPUShapeList* RecordingShapeBuilder::buildShapeList(ShapeParser*, bool variantFlag, bool largeCoordinates)
{
    if (failing) {
        log->push_back("build list failed");
        return nullptr;
    }
    // Counting up before use makes the first list number 1, logged for instance as "build list 1
    // plain small".
    const int32_t number = ++listsBuilt;
    log->push_back("build list " + std::to_string(number) + " " + (variantFlag ? "variant" : "plain") + " " +
                   (largeCoordinates ? "large" : "small"));
    auto* list = new RecordingShapeList(number, log);
    list->byteSize = listBytes;
    return list;
}

IGPUShape* RecordingShapeBuilder::finish()
{
    // Counted and logged before the failure check, so a failing finish leaves the same trace as a
    // successful one.
    ++finished;
    steps.push_back("finish");
    return failing ? nullptr : new RecordingShape;
}

IGPUShape* RecordingShapeBuilder::buildRawTriangles(TriangleListData& data)
{
    // Floats per vertex in the texture data: 0 without any, 2 for u and v, 3 when t is included.
    const int32_t stride = data.uvtData ? (data.uvtHasT ? 3 : 2) : 0;
    std::string text = "raw " + std::to_string(data.vertexCount) + " " + std::to_string(data.indexCount) + " stride " +
                       std::to_string(stride) + " cull " + std::to_string(data.culling) + " v";
    // Each vertex has two coordinates, cut to whole numbers towards zero, so 10.9 is logged as 10
    // and -0.5 as 0.
    for (int32_t i = 0; i < 2 * data.vertexCount; ++i)
        text += " " + std::to_string(static_cast<int32_t>(data.vertices[i]));
    if (data.indexCount) {
        text += " i";
        for (int32_t i = 0; i < data.indexCount; ++i)
            text += " " + std::to_string(data.indices[i]);
    }
    steps.push_back(text);
    // The caller's data is reset to its defaults even when the build fails, so the text has to be
    // complete by this point.
    data = TriangleListData{};
    return failing ? nullptr : new RecordingShape;
}

int32_t RecordingRenderInterface::drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform,
                                                      int32_t count, const float* vertices, const float matrix[9])
{
    // Each vertex takes four floats, so a count of 3 copies 12. The copies let a test inspect the
    // call after the caller's arrays are gone.
    Polygon polygon{texture, *transform, std::vector<float>(vertices, vertices + 4 * count), {}};
    std::copy(matrix, matrix + 9, polygon.matrix);
    polygons.push_back(std::move(polygon));
    return polygonResult;
}

void RecordingRenderInterface::drawTextBatch(const float* positions, const float* textureCoordinates,
                                             const uint32_t* colours, int32_t vertexCount, const uint16_t* indices,
                                             int32_t indexCount)
{
    // batchMatrix and batchTexture are stored as they stand at this call, so they must be set
    // before the draw. A vertex takes two position floats, two texture floats and one colour: 4
    // vertices copy 8, 8 and 4 values.
    batches.push_back(Batch{batchMatrix,
                            batchTexture,
                            std::vector<float>(positions, positions + 2 * vertexCount),
                            std::vector<float>(textureCoordinates, textureCoordinates + 2 * vertexCount),
                            std::vector<uint32_t>(colours, colours + vertexCount),
                            vertexCount,
                            std::vector<uint16_t>(indices, indices + indexCount)});
}

}  // namespace raster_test
