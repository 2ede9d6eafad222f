// The natives of BitmapData: a script-owned bitmap of 32-bit pixels.
//
// The pixels live in the canvas of a bitmap-data core (SBitmapCore with
// bits: format 8, premultiplied, for a transparent bitmap; format 7, alpha
// always 0xFF, for an opaque one), or, for a bitmap made from a library
// symbol, in the symbol's image that the core shares until a native reads
// or writes pixels. The natives convert the script's unpremultiplied
// colours, Rectangle and Point arguments into the stored forms, run the
// bitmap operations (render/surfaces/bitmapdata/) and mark the rectangle
// that changed.
//
// Included by the compiled class library, which sees the generated headers.
#pragma once

#include "api/display/BitmapPixels.h"
#include "api/events/EventDispatcherObject.h"
#include "player/foundation/geometry/SRECT.h"
#include "vm/objects/ClassClosure.h"

class Canvas;
class SBitmapCore;
struct DrawTransform;

namespace tolvane {

class ArrayObject;
class BitmapDataObject;
class ByteArrayObject;
class ColorTransformObject;
class DisplayObject;
class MatrixObject;
class PointObject;
class RectangleObject;
class ShaderBitmapTarget;
class String;

// How the store's users learn of changed pixels: the display objects that
// show a bitmap register one. Each listener hears every marked rectangle of
// the bitmaps it watches.
class BitmapChangeListener {
public:
    virtual void bitmapChanged(BitmapDataObject* bitmap, const SRECT& rect) = 0;

protected:
    ~BitmapChangeListener() = default;
};

// How a filter reaches pixels. The class installs one that runs the
// filter's core record; a filter it refuses, or no applier at all, makes
// applyFilter and generateFilterRect report the filter as one that cannot be
// applied (IllegalOperationError 2077).
class BitmapFilterApplier {
public:
    // The rectangle a filter grows the source rectangle to (in the source's
    // coordinates, within sourceBounds); false when it cannot.
    virtual bool growBounds(ScriptObject* filter, const SRECT& sourceRect, const SRECT& sourceBounds,
                            SRECT* out) = 0;
    // Filters the source rectangle of source into outputRect of dest (the
    // grown destination area moved back by the filter's reach) for content
    // of the given SWF version; false on failure.
    virtual bool apply(ScriptObject* filter, const bitmap_pixels::PixelView& source, const SRECT& sourceRect,
                       const bitmap_pixels::PixelView& dest, const SRECT& outputRect, int32_t contentVersion) = 0;

protected:
    ~BitmapFilterApplier() = default;
};

class BitmapDataObject final : public EventDispatcherObject {
public:
    // Error ids of the natives.
    static constexpr int32_t kInvalidBitmapData = 2015;
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kIncorrectType = 2005;
    static constexpr int32_t kNegativeNumber = 2027;
    static constexpr int32_t kFilterFailed = 2077;
    static constexpr int32_t kEndOfFile = 2030;
    static constexpr int32_t kInvalidEnum = 2008;

    BitmapDataObject(VTable* vtable, ScriptObject* delegate);
    ~BitmapDataObject() override;

    uint64_t bytesUsed() const override;

    // ---- Natives
    void ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    BitmapDataObject* clone();
    int32_t get_width();
    int32_t get_height();
    bool get_transparent();
    uint32_t getPixel(int32_t x, int32_t y);
    uint32_t getPixel32(int32_t x, int32_t y);
    void setPixel(int32_t x, int32_t y, uint32_t color);
    void setPixel32(int32_t x, int32_t y, uint32_t color);
    void applyFilter(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                     ScriptObject* filter);
    void colorTransform(RectangleObject* rect, ColorTransformObject* colorTransform);
    Atom compare(BitmapDataObject* otherBitmapData);
    void copyChannel(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                     uint32_t sourceChannel, uint32_t destChannel);
    void copyPixels(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                    BitmapDataObject* alphaBitmapData, PointObject* alphaPoint, bool mergeAlpha);
    void dispose();
    void draw(ScriptObject* source, MatrixObject* matrix, ColorTransformObject* colorTransform, String* blendMode,
              RectangleObject* clipRect, bool smoothing);
    void fillRect(RectangleObject* rect, uint32_t color);
    void floodFill(int32_t x, int32_t y, uint32_t color);
    RectangleObject* generateFilterRect(RectangleObject* sourceRect, ScriptObject* filter);
    RectangleObject* getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor);
    ByteArrayObject* getPixels(RectangleObject* rect);
    bool hitTest(PointObject* firstPoint, uint32_t firstAlphaThreshold, Atom secondObject,
                 PointObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold);
    void merge(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
               uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier, uint32_t alphaMultiplier);
    void noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions, bool grayScale);
    void paletteMap(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                    ArrayObject* redArray, ArrayObject* greenArray, ArrayObject* blueArray, ArrayObject* alphaArray);
    void perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch,
                     bool fractalNoise, uint32_t channelOptions, bool grayScale, ArrayObject* offsets);
    int32_t pixelDissolve(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                          int32_t randomSeed, int32_t numPixels, uint32_t fillColor);
    void scroll(int32_t x, int32_t y);
    void setPixels(RectangleObject* rect, ByteArrayObject* inputByteArray);
    uint32_t threshold(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                       String* operation, uint32_t thresholdValue, uint32_t color, uint32_t mask, bool copySource);
    void lock();
    void unlock(RectangleObject* changeRect);
    ScriptObject* histogram(RectangleObject* hRect);
    void _getVector(ScriptObject* vector, int32_t x, int32_t y, int32_t width, int32_t height);
    void _setVector(ScriptObject* vector, int32_t x, int32_t y, int32_t width, int32_t height);

    // ---- For other natives
    // ArgumentError 2015 unless the bitmap is usable. Drawing goes into the
    // pixels at once here, so no pending drawing waits to be flushed first.
    void checkValid() const { checkUsable(); }
    // Releases the current bitmap (when this is its last user it is freed)
    // and takes bitmap, which this object now uses. A bitmap that is no
    // bitmap-data core (a library character's image) is shared by a core
    // made for it, which takes the use over.
    void setBitmap(SBitmapCore* bitmap);
    // The bitmap to show: the shared library image while the core shares
    // one, else the core (kept, without pixels, after dispose).
    SBitmapCore* bitmap() const;
    // The core with pixels of its own (a shared image is copied first);
    // none after dispose.
    SBitmapCore* ownPixels();
    // The pixels as a view; null pixels when there are none.
    bitmap_pixels::PixelView view() const;
    bool isLocked() const { return m_locked; }
    // The union of the rectangles marked since the last take (empty: none).
    SRECT takeChangedRect();

    static void setChangeListener(BitmapChangeListener* listener);
    static void setFilterApplier(BitmapFilterApplier* applier);
    // The largest sides the running content may make: the player's rule,
    // or the version 10 rule without a player.
    static bool isValidSize(AvmCore* core, int32_t width, int32_t height);

    // The pixels were written from outside the natives (a shader job's
    // result): the whole bitmap changed.
    void markWrittenWhole() { markWhole(); }

private:
    // The usable rule: ArgumentError 2015 unless the bitmap is ready.
    void checkUsable() const;
    // Usable, with pixels of its own: the canvas the natives work on.
    Canvas* pixelCanvas();
    [[noreturn]] void throwInvalid() const;
    // The core's change (copies, texture, mip levels, users) and the
    // listeners'.
    void markChanged(const SRECT& rect);
    // The listeners' part alone (the core marked itself).
    void notifyChanged(const SRECT& rect);
    void markWhole();
    // The source-to-destination family's checks: this usable, the three
    // arguments non-null in order, the source usable.
    void checkCopyArguments(BitmapDataObject* source, RectangleObject* sourceRect, PointObject* destPoint);
    // The destination rectangle of source's sourceRect placed at destPoint,
    // clipped with the source (empty when nothing is left).
    SRECT placedArea(Canvas* source, const SRECT& sourceRect, const SPOINT& destPoint);
    SRECT wholeRect() const;
    // draw's display-object source: its subtree drawn into the pixels
    // (SecurityError when the running code may not read it).
    void drawDisplayObject(DisplayObject* source, const DrawTransform& transform, const SRECT& clip);
    // A new core takes its pixel memory into the collector's count.
    void adopt(SBitmapCore* bitmap);

    SBitmapCore* m_bitmap = nullptr;
    bool m_locked = false;
    SRECT m_changed;
};

class BitmapDataClass final : public ClassClosure {
public:
    explicit BitmapDataClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // A new instance of cls around an existing bitmap, which it now uses.
    static BitmapDataObject* createForBitmap(ClassClosure* cls, SBitmapCore* bitmap);
    // How shader jobs reach BitmapData pixels; the class installs it when
    // it is set up.
    static ShaderBitmapTarget* shaderTarget();
};

}  // namespace tolvane
