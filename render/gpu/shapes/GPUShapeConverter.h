// Turns the stored SWF records of a shape, morph shape or glyph into GPU
// shapes: the style arrays become GPU style objects, the shape records drive
// a shape builder (or a morph shape builder), and the finished shapes are
// collected in a shape list. Everything is read through the ShapeParser's
// bounded operations; the character data is never indexed directly.
//
// The converter owns the styles it read until they are attached to a shape;
// styles still held when it goes (a failure part-way) are deleted with it.
#pragma once

#include "player/foundation/geometry/SPOINT.h"

#include <cstdint>

class GPUFillStyle;
class GPUMorphShapeList;
class GPUShapeList;
class GPUStrokeStyle;
class IGPUMorphShape;
class IGPUMorphShapeBuilder;
class IGPUShape;
class IGPUShapeBuilder;
class ShapeParser;

class GPUShapeConverter {
public:
    // The shape list of a shape character at the reader's position (its
    // style arrays), or none. lineStyle2: DefineShape4's LINESTYLE2
    // records; option: handed to the builder (1 for large coordinates).
    static GPUShapeList* buildShapeList(IGPUShapeBuilder* builder, ShapeParser* parser, bool lineStyle2,
                                        uint8_t option);
    // The morph shape list (one morph shape) of a morph character whose
    // end-edges offset is at the reader's position, or none.
    static GPUMorphShapeList* buildMorphShapeList(IGPUMorphShapeBuilder* builder, ShapeParser* parser,
                                                  bool lineStyle2, uint8_t option);
    // One shape of the glyph records at the reader's position (non-zero
    // winding, one fill style given later), or none.
    static IGPUShape* buildGlyphShape(IGPUShapeBuilder* builder, ShapeParser* parser, uint8_t option);

    GPUShapeConverter() = default;
    ~GPUShapeConverter();
    GPUShapeConverter(const GPUShapeConverter&) = delete;
    GPUShapeConverter& operator=(const GPUShapeConverter&) = delete;

    // Style arrays; false when a style cannot be read or the data ends.
    bool readFillStyles(ShapeParser* parser);
    bool readLineStyles(ShapeParser* parser, bool lineStyle2);
    bool readMorphFillStyles(ShapeParser* parser);
    bool readMorphLineStyles(ShapeParser* parser, bool lineStyle2);
    // One style, or none for a type that cannot be read.
    GPUFillStyle* readFillStyle(ShapeParser* parser);
    GPUFillStyle* readGradientFill(ShapeParser* parser, uint8_t type);
    GPUFillStyle* readBitmapFill(ShapeParser* parser, uint8_t type);
    GPUStrokeStyle* readLineStyle(ShapeParser* parser, bool lineStyle2);
    GPUFillStyle* readMorphFillStyle(ShapeParser* parser);
    GPUStrokeStyle* readMorphLineStyle(ShapeParser* parser, bool lineStyle2);
    // One segment of shape records into the builder; *complete tells an
    // end record (inside the data) from a new-styles record.
    IGPUShape* readShapeRecords(ShapeParser* parser, uint8_t option, bool* complete);
    // The start and end records in lockstep into the morph builder.
    IGPUMorphShape* readMorphRecords(ShapeParser* start, ShapeParser* end, uint8_t option);
    // One edge after its type bit: a curve's control and anchor; a straight
    // edge's end as anchor and the midpoint (sums halved by an arithmetic
    // shift) as control. *current moves to the anchor; whether it was
    // straight.
    static bool readEdge(ShapeParser* parser, SPOINT* current, SPOINT* control, SPOINT* anchor);
    // Room for count styles, all none (styles still held are deleted).
    void ensureStyleArray(bool lines, uint32_t count);

    // Attaches fill i and line i (1-based) to the shape; a style the shape
    // refuses is deleted. The arrays hold none afterwards.
    void attachStyles(IGPUShape* shape);
    void attachStyles(IGPUMorphShape* shape);

    IGPUShapeBuilder* builder = nullptr;
    IGPUMorphShapeBuilder* morphBuilder = nullptr;
    uint8_t evenOdd = 1;
    uint32_t fillCount = 0;
    GPUFillStyle** fills = nullptr;
    uint32_t fillCapacity = 0;
    uint32_t lineCount = 0;
    GPUStrokeStyle** lines = nullptr;
    uint32_t lineCapacity = 0;

private:
    void releaseHeldStyles();
    uint32_t readStyleCount(ShapeParser* parser);
    // Reads a style array's count and then each style with readOne into
    // slots (made for the count first); false at the first style that fails
    // or reads past the data.
    template <class Style, class ReadOne>
    bool readStyleArray(ShapeParser* parser, bool lineStyles, Style** const& slots, ReadOne readOne);
};
