// The classic natives' geometry layer: builders that hand geometry back to
// content as objects of the classic geometry classes (looked up under their
// dotted global path and constructed as "new" would), and readers that turn
// classic values into display nodes, bitmaps, the bitmap-rectangle-point
// triple of the BitmapData natives, bounds objects and converted points.
// Every operation works on the call record of the running native.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class SBitmapCore;
class ScriptObject;
class SObject;
struct ColorTransform;
struct MATRIX;
struct SPOINT;
struct SRECT;

// The class paths the builders construct.
inline constexpr const char* kClassicRectanglePath = "zinth.geom.Rectangle";
inline constexpr const char* kClassicMatrixPath = "zinth.geom.Matrix";
inline constexpr const char* kClassicColorTransformPath = "zinth.geom.ColorTransform";
inline constexpr const char* kClassicBitmapDataPath = "zinth.display.BitmapData";

// The object kind of a classic BitmapData (its native data: the bitmap).
inline constexpr uint8_t kClassicBitmapDataKind = 27;

// The answers of readBitmapRectPoint.
enum BitmapRectPointStatus : int32_t {
    kBitmapRectPointRead = 0,
    kBitmapRectPointNoBitmap = -2,
    kBitmapRectPointNotReady = -3,
    kBitmapRectPointNoRect = -4,
};

// object[name] = value as a number.
void setNumberProperty(ClassicPlayer* player, ScriptObject* object, const char* name, double value);

// The value a dotted class path names from the call's timeline (its scope,
// then the global object); false when it names nothing.
bool resolveClassPath(NativeCallInfo* call, const char* path, ScriptAtom* out);

// new (path)(numbers...) from the call's timeline into out: undefined when
// the path reaches no object or the constructor leaves nothing.
void constructGlobalClass(ScriptAtom* out, NativeCallInfo* call, const char* path, const double* args, int argc);
// The same with the arguments as classic values.
void constructGlobalClassWith(ScriptAtom* out, NativeCallInfo* call, const char* path, const ScriptAtom* args,
                              int argc);

// The builders: result of the call (newBitmapDataObject: the given atom,
// which it answers).
void newRectangleObject(NativeCallInfo* call, int32_t x, int32_t y, int32_t width, int32_t height);
// a, b, c, d as numbers, tx and ty in pixels.
void newMatrixObject(NativeCallInfo* call, const MATRIX& matrix);
// The multipliers / 256, then the offsets.
void newColorTransformObject(NativeCallInfo* call, const ColorTransform& transform);
// A BitmapData whose one-by-one bitmap is released and replaced by bitmap
// (the caller counts bitmap's use). When the path gives something that is
// no BitmapData (content replaced the class), nothing is released or
// installed and the value is answered as made.
ScriptAtom* newBitmapDataObject(ScriptAtom* out, NativeCallInfo* call, SBitmapCore* bitmap);

// The bounds of the object named by thisAtom in the coordinates of the one
// named by argv[0] (itself without one) as {xMin, xMax, yMin, yMax}.
void getBoundsObject(NativeCallInfo* call, bool useDrawnBounds);
// argv[0]'s numeric "x" and "y" mapped in place between the coordinates of
// the timeline named by thisAtom and the stage's.
void convertPointObject(NativeCallInfo* call, bool toLocal);

// The node of a display-object handle or of a target path, else null.
SObject* atomToDisplayNode(NativeCallInfo* call, ScriptAtom value);
// A BitmapData's bitmap, or that of a node showing a bitmap; null otherwise.
SBitmapCore* atomToBitmap(NativeCallInfo* call, ScriptAtom value, bool flush);
// argv[0] bitmap, argv[1] rectangle (pixels), argv[2] point ((0, 0) when
// missing or unreadable).
int32_t readBitmapRectPoint(NativeCallInfo* call, SBitmapCore** bitmap, SRECT* rect, SPOINT* point);
