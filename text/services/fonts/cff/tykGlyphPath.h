#pragma once
// The glyph path between the charstring interpreter and a path sink: it
// offsets segments outward to darken thin stems, fits horizontal stem edges
// to the pixel grid through a hint map built from the glyph's stem hints and
// the blue zones, and emits device-space moves, lines and cubic curves.
// Hinting acts on y only: vertical stems are collected but not fitted.

#include <cstdint>

#include "text/services/fonts/cff/tykArray.h"
#include "text/services/fonts/cff/tykBlues.h"
#include "text/services/fonts/cff/tykCffSetup.h"

namespace tyk {

struct tykPathPoint {
    std::int32_t x, y;  // 16.16
};

enum : std::int32_t {
    tykPathMove = 1,
    tykPathLine = 2,
    tykPathQuadratic = 3,
    tykPathCubic = 4,
};

// One path element: pt0 is the current device point, pt1 to pt3 the
// element's own points (as many as the kind uses).
struct tykPathElement {
    tykPathPoint pt0, pt1, pt2, pt3;
    std::int32_t kind;
};

// The receiving end of a glyph's outline; an outline sink or a rasteriser
// embeds it as its first member.
struct tykPathSink {
    void (*move)(tykPathSink* sink, const tykPathElement* element);
    void (*line)(tykPathSink* sink, const tykPathElement* element);
    void (*quadratic)(tykPathSink* sink, const tykPathElement* element);
    void (*cubic)(tykPathSink* sink, const tykPathElement* element);
};

// A stem hint in character space, and where a hint map last put it.
struct tykStemHint {
    std::int32_t used;
    std::int32_t min, max;      // 16.16 font units
    std::int32_t minDS, maxDS;  // 16.16 device units
};

constexpr std::int32_t tykHintMaskMaxBits = 96;

// Which stems are in force: bit k (most significant first) is stem k,
// horizontal stems first, then vertical ones.
struct tykHintMask {
    tykStatus* status;
    std::int32_t valid;
    std::int32_t isNew;
    std::int32_t bitCount;
    std::int32_t byteCount;
    std::uint8_t bits[12];
};

void tykHintMaskInit(tykHintMask* mask, tykStatus* status);
bool tykHintMaskSetCount(tykHintMask* mask, std::int32_t bitCount);
void tykHintMaskSetAll(tykHintMask* mask, std::int32_t bitCount);
inline bool tykHintMaskIsValid(const tykHintMask* mask) { return mask->valid != 0; }
inline bool tykHintMaskIsNew(const tykHintMask* mask) { return mask->isNew != 0; }
inline void tykHintMaskSetNew(tykHintMask* mask, bool isNew) { mask->isNew = isNew; }
inline std::uint8_t* tykHintMaskBits(tykHintMask* mask) { return mask->bits; }

// Makes one edge of stem index of stems: the bottom one when bottom is set.
void tykHintEdgeInit(tykHintEdge* edge, tykArray* stems, std::uint32_t index, const tykCffHinting* scaler,
                     std::int32_t hintOrigin, std::int32_t scale, bool bottom);

constexpr std::int32_t tykHintMapCapacity = 192;

// An upward move left for the second pass of an adjustment.
struct tykHintMove {
    std::int32_t edge;
    std::int32_t move;
};

struct tykHintMap {
    const tykCffHinting* scaler;
    tykHintMap* initialMap;
    tykArray* hintMoves;  // of tykHintMove
    std::int32_t valid;
    std::int32_t hinted;
    std::int32_t scale;
    std::int32_t count;
    std::int32_t lastIndex;
    tykHintEdge edges[tykHintMapCapacity];
};

void tykHintMapInit(tykHintMap* map, const tykCffHinting* scaler, tykHintMap* initialMap, tykArray* hintMoves,
                    std::int32_t scale);
inline bool tykHintMapIsValid(const tykHintMap* map) { return map->valid != 0; }
// Inserts the pair (bottom, top; either may be invalid) in order, or refuses.
void tykHintMapInsert(tykHintMap* map, tykHintEdge* bottom, tykHintEdge* top);
void tykHintMapBuild(tykHintMap* map, tykArray* hStems, tykArray* vStems, tykHintMask* mask,
                     std::int32_t hintOrigin, bool initial);
void tykHintMapAdjust(tykHintMap* map);
std::int32_t tykHintMapMap(tykHintMap* map, std::int32_t csCoord);

struct tykGlyphPath {
    const tykCffHinting* scaler;
    tykPathSink* sink;
    tykArray hintMoves;
    std::int32_t scaleX, scaleC, scaleY;
    tykCffMatrix matrix;
    std::int32_t pathIsOpen;
    std::int32_t darken;
    std::int32_t moveIsPending;
    tykArray* hStems;
    tykArray* vStems;
    tykHintMask* mask;
    std::int32_t hintOriginY;
    const tykBlues* blues;
    std::int32_t xOffset, yOffset;
    std::int32_t miterLimit;
    std::int32_t snapThreshold;
    tykPathPoint offsetStart0, offsetStart1;
    tykPathPoint currentCS, currentDS;
    tykPathPoint start;
    std::int32_t elemIsQueued;
    std::int32_t prevElemKind;
    tykPathPoint prevElemP0, prevElemP1, prevElemP2, prevElemP3;
    // Last: only their headers and used edges are ever written.
    tykHintMap hintMap;
    tykHintMap firstHintMap;
    tykHintMap initialHintMap;
};

void tykGlyphPathInit(tykGlyphPath* path, const tykCffHinting* scaler, tykMemory* memory, tykStatus* status,
                      tykPathSink* sink, std::int32_t scaleY, tykArray* hStems, tykArray* vStems, tykHintMask* mask,
                      std::int32_t hintOrigin, const tykBlues* blues, const tykCffMatrix* matrix);
void tykGlyphPathFree(tykGlyphPath* path);
void tykGlyphPathMoveTo(tykGlyphPath* path, std::int32_t x, std::int32_t y);
void tykGlyphPathLineTo(tykGlyphPath* path, std::int32_t x, std::int32_t y);
void tykGlyphPathCurveTo(tykGlyphPath* path, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         std::int32_t x3, std::int32_t y3);
void tykGlyphPathClose(tykGlyphPath* path);

// The steps the operations above are made of.
tykPathPoint tykGlyphPathOffset(const tykGlyphPath* path, tykPathPoint from, tykPathPoint to);
bool tykGlyphPathIntersect(const tykGlyphPath* path, tykPathPoint p, tykPathPoint q, tykPathPoint r,
                           tykPathPoint s, tykPathPoint* intersection);
void tykGlyphPathPushPrevious(tykGlyphPath* path, tykHintMap* map, tykPathPoint* nextP0, tykPathPoint nextP1,
                              bool close);
void tykGlyphPathPushMove(tykGlyphPath* path, tykHintMap* map, tykPathPoint point);
tykPathPoint tykGlyphPathHintPoint(const tykGlyphPath* path, tykHintMap* map, tykPathPoint point);

} // namespace tyk
