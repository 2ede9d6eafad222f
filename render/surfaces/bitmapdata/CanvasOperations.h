// The pixel operations on the canvases of bitmaps and cached surfaces that
// take a canvas rather than a bitmap: the colour transform (in row bands on
// the render workers), the colour bounds, pixel dissolve, flood fill and
// drawing a decoded image. They lock what they touch and never mark
// changes: the caller marks the rectangle it changed.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

class Canvas;
class RasterGlobals;
class RenderWorkerPool;
class SBitmapCore;
struct DrawTransform;

// ---- Colour transform

// Applies the transform to rect of a 32-bit canvas: nothing for the identity
// (flags 0), a null canvas, one without pixel memory or refusing the lock.
// The rows are shared between up to 15 idle workers of the pool (job kind 3)
// and the calling thread, whatever their number.
void colorTransform(Canvas* canvas, const SRECT& rect, const ColorTransform& transform,
                    RenderWorkerPool* workers = nullptr);
// One band of it, on a locked canvas (clipped here).
void colorTransformBand(Canvas* canvas, const SRECT& rect, const ColorTransform& transform);

// ---- Colour bounds

// The bounds, relative to rect, of the pixels whose (stored word & mask) is
// colour (findColor) or is not (!findColor); (0, 0)-(0, 0) when none
// qualifies. False when the canvas cannot be scanned.
bool getColorBoundsRect(Canvas* canvas, const SRECT& rect, uint32_t mask, uint32_t colour, SRECT* outRect,
                        bool findColor);

// ---- Generators

// The feedback masks of maximal-length shift registers of 0 to 32 bits.
extern const uint32_t dissolveTapTable[33];

// Writes numPixels pixels (and pixel (0, 0) first) of the clipped
// rectangle in the order of a shift register started from randomSeed:
// source pixels, or fillColor when source and destination are the same
// canvas. Answers the register's state after the last step (randomSeed
// when nothing ran); outDestRect receives the destination rectangle when
// given. A source of another format is first copied into a temporary
// canvas of the destination's format through the source canvas's view.
int32_t pixelDissolve(Canvas* source, const SRECT& sourceRect, Canvas* destination, const SPOINT& destPoint,
                      int32_t randomSeed, uint32_t numPixels, uint32_t fillColor, SRECT* outDestRect = nullptr);

// Scanline seed fill from (x, y) inside rect: every pixel connected to it
// with its colour becomes fillColor (stored form). changedRect (empty on
// entry) grows to include each written pixel as a point. True when a pixel
// was written. At most 15,999 row segments are pending at once; a region
// that needs more is filled in part.
bool floodFill(Canvas* canvas, const SRECT& rect, int32_t x, int32_t y, uint32_t fillColor, SRECT* changedRect);

// ---- Drawing a decoded image

// Draws image into canvas under the transform (its matrix in twips, 20 per
// pixel; rewritten in place on the rasteriser's path, so callers pass a
// copy), clipped to clipRect (pixels), with smoothing as asked, at scale
// rasteriser units per pixel. An untransformed full-size draw copies the
// pixels source-over; anything else goes through a rasteriser context of
// the owner (nothing without one).
void drawImage(Canvas* canvas, SBitmapCore* image, DrawTransform* transform, const SRECT& clipRect, bool smoothing,
               int32_t scale, RasterGlobals* owner);
