// What a shape reader needs of the drawing pass that drives it: the display
// list turns each style it reads into a rasteriser source and takes its
// colours back into the render-object pool, knows the current render state's
// scale, and reaches the movie's dictionary and the core player. The display
// list implements it; tests use a recording host.
//
// ShapeGridMapping is the 9-slice mapping a drawer hands the reader: points
// and line widths through a scaling grid.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/SPOINT.h"

class RColor;
class RasterPlayerServices;
class SBitmapCore;
class ScriptPlayer;
class ShapeParser;

class ShapeParserHost {
public:
    // Turns a style just read into the colour's rasteriser source (solid,
    // gradient ramp, bitmap fill) with the parser's matrix and colour
    // transform; option is the parser's fill-source option.
    virtual void buildFillSource(ShapeParser& parser, RColor* colour, bool option) = 0;
    // Takes back every colour of the list (linked through RColor::next).
    virtual void recycleRenderObjects(RColor* colours) = 0;
    // The scale factor of the display list's current render state.
    virtual int32_t renderStateScaleFactor() = 0;

    // The bitmap of a bitmap character (type 1) of the movie's dictionary;
    // null when the id names nothing or another type.
    virtual SBitmapCore* findBitmap(ScriptPlayer* movie, uint16_t id) = 0;
    // The core player's rasteriser services (bitmap decoding, the matrix
    // form), or null.
    virtual RasterPlayerServices* rasterPlayer() = 0;
    // The core player's quit request: asking for it, and whether it is set.
    virtual void requestQuit() = 0;
    virtual bool quitRequested() = 0;

protected:
    ~ShapeParserHost() = default;
};

class ShapeGridMapping {
public:
    virtual void mapPoint(const SPOINT& point, SPOINT* out) = 0;
    virtual int32_t mapLineWidth(int32_t width) = 0;

protected:
    ~ShapeGridMapping() = default;
};
