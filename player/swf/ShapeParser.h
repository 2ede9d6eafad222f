// ShapeParser: reads the drawing data of a shape, morph shape or font glyph
// straight out of the movie's bytes each time the character is turned into
// edges: the fill and line style arrays, then the shape records one by one
// as edges and style changes. Every point goes through the drawing matrix as
// it is read, every solid colour and gradient stop through the drawing
// colour transform, and each style becomes one rasteriser colour (RColor).
//
// A shape: construct, set the format members from the tag code, getStyles,
// then getEdge until it answers kEndOfShape or m_outOfRange is set (new
// style groups are read inside getEdge). A morph shape: getMorphStyles, the
// caller reading the start and end edges. A glyph: m_fillCount 1,
// m_lineCount 0, the caller reads the two index widths, then getEdge.
//
// Nothing throws: every failure sets m_outOfRange, and out-of-range style
// indices become 0 so drawing goes on with the styles that exist.
#pragma once

#include <cstdint>

#include "player/classic/model/SParser.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/geometry/SPOINT.h"

class RColor;
class ScriptPlayer;
class ShapeGridMapping;
class ShapeParserHost;
struct GradientDefinition;
struct RRaster;

// One line style: its colour, its width in drawing units, the miter limit
// (8.8) and the LineStyle2 flags word (0 for LineStyle).
struct ShapeLineStyle {
    RColor* colour;
    uint16_t width;
    uint16_t miterLimit;
    uint16_t flags;
};

class ShapeParser : public SParser {
public:
    // Inline style storage: fills 0..255, lines 0..127.
    static constexpr int32_t kInlineFills = 256;
    static constexpr int32_t kInlineLines = 128;
    // The grid point before first use, in both coordinates.
    static constexpr int32_t kNoGridPoint = 0x7FFFFFF;
    static constexpr uint16_t kDefaultMiterLimit = 0x300;

    // getEdge's answers besides 0 (an edge): the end record, or the flags of
    // a style-change record.
    static constexpr int kEndOfShape = 0x80;
    static constexpr int kMoveTo = 0x01;
    static constexpr int kFill0 = 0x02;
    static constexpr int kFill1 = 0x04;
    static constexpr int kLine = 0x08;
    static constexpr int kNewStyles = 0x10;

    // The LineStyle2 flags word.
    static constexpr uint16_t kLinePixelHinting = 0x0001;
    static constexpr uint16_t kLineNoVScale = 0x0002;
    static constexpr uint16_t kLineNoHScale = 0x0004;
    static constexpr uint16_t kLineHasFill = 0x0008;
    static constexpr uint16_t kLineJoinMask = 0x0030;
    static constexpr uint16_t kLineJoinMiter = 0x0020;
    static constexpr uint16_t kLineNoClose = 0x0400;

    // Attaches the data from start for length bytes (-1: unbounded). A start
    // outside the data asks the core player to quit.
    ShapeParser(ScriptPlayer* movie, ShapeParserHost* displayList, uint8_t* data, int32_t start, int32_t length,
                const MATRIX& matrix);
    // Frees heap style arrays and hands the colours back to the display
    // list's pool (deletes them without a display list).
    ~ShapeParser();
    ShapeParser(const ShapeParser&) = delete;
    ShapeParser& operator=(const ShapeParser&) = delete;

    // One style group: fill styles, line styles, then the two index widths.
    bool getStyles();
    // One shape record: 0 for an edge (filled in, and the grid edge when one
    // is asked for), kEndOfShape, or the style-change flags.
    int getEdge(QuadCurve* edge, QuadCurve* gridEdge = nullptr);
    // One FILLSTYLE into a colour.
    void getFillStyle(RColor* colour);
    // The morph forms: every value a start and an end, blended by m_ratio;
    // no style may be read at or past endPosition.
    bool getMorphStyles(int32_t endPosition);
    void getMorphFillStyle(RColor* colour);
    void transformPoint(const SPOINT& point, SPOINT* out) const;

    // a + (r x (b - a) >> 16) + bit 15 of r x (b - a), in 64 bits.
    static int32_t blend(int32_t a, int32_t b, uint16_t ratio);

    // For a clip layer: with a clip colour (which joins the parser's colour
    // list) every fill style paints with it; in every case the line styles
    // lose their colours, so that the clip draws no strokes.
    void useClipColour(RColor* clip);
    // Hands the colour list (linked through next, oldest first) to the
    // caller, who then owns it; the style arrays still name its colours.
    RColor* takeColours();

    const ShapeLineStyle& lineStyle(int32_t index) const { return m_lines[index]; }
    RColor* fillStyle(int32_t index) const { return m_fills[index]; }
    RColor* colourList() const { return m_colours; }
    // Whether the style arrays are the inline storage.
    bool fillsInline() const { return m_fills == m_inlineFills; }
    bool linesInline() const { return m_lines == m_inlineLines; }

    ShapeParserHost* m_displayList;
    ScriptPlayer* m_movie;
    MATRIX m_matrix;
    ColorTransform m_colorTransform;
    uint16_t m_ratio = 0;
    // Passed to every new RColor.
    RRaster* m_renderSource = nullptr;
    int32_t m_fillBase = 0;
    int32_t m_lineCount = 0;
    int32_t m_fillCount = 0;
    int32_t m_fillIndexBits = 0;
    int32_t m_lineIndexBits = 0;
    bool m_colorsHaveAlpha = false;
    bool m_smoothingForced = false;
    bool m_fillSourceOption = true;
    bool m_lenientIndices = false;
    uint8_t m_fillWinding = 0;
    uint8_t m_lineStyleFormat = 0;
    ShapeGridMapping* m_gridMapping = nullptr;
    int32_t m_currentLine = 0;
    int32_t m_currentFill0 = 0;
    int32_t m_currentFill1 = 0;
    SPOINT m_rawPoint{0, 0};
    SPOINT m_currentPoint{0, 0};
    SPOINT m_gridPoint{kNoGridPoint, kNoGridPoint};

private:
    // A new colour pushed on the colour list with an order number.
    RColor* newColour(int32_t order);
    // Room for count + 1 fills (or lines): the inline storage up to its size,
    // else a heap array; false (inline storage back) when none can be had.
    bool sizeFillArray(int32_t count);
    bool sizeLineArray(int32_t count);
    void freeFillArray();
    void freeLineArray();
    // A count byte, or 0xFF and a 16-bit count raised to at least minimum.
    int32_t readStyleCount(int32_t minimumExtended);
    // The solid-colour path: transform, premultiply, mark transparency.
    void setSolid(RColor* colour, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    void readSolid(RColor* colour);
    void readMorphSolid(RColor* colour);
    // The fill and line arrays of a style group, plain or morph.
    bool readStyleArrays(bool morph, int32_t endPosition);
    void readGradient(RColor* colour, uint8_t type);
    void readBitmap(RColor* colour, uint8_t type);
    void makeGradient(RColor* colour, uint8_t type, const MATRIX& matrix, uint8_t modeBits,
                      const GradientDefinition& definition, bool transparent, int16_t focal);
    void makeBitmapFill(RColor* colour, uint8_t type, uint16_t id, const MATRIX& matrix);
    void checkPosition();
    void buildSource(RColor* colour);
    // A line's width through the grid or the matrix, recomputed for the
    // no-scale flags.
    uint16_t lineWidth(int32_t raw, uint16_t flags) const;
    // The LineStyle2 flags and miter limit into the entry; whether it has a fill.
    bool readLineFlags(ShapeLineStyle* line);
    void blendMatrix(const MATRIX& start, const MATRIX& end, MATRIX* out) const;
    bool usesFloatMatrices() const;
    void gridMap(const SPOINT& point, SPOINT* out) const;

    RColor* m_colours = nullptr;
    RColor** m_colourTail = &m_colours;
    RColor** m_fills;
    ShapeLineStyle* m_lines;
    RColor* m_inlineFills[kInlineFills];
    ShapeLineStyle m_inlineLines[kInlineLines];
};
