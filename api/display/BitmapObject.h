// The native side of Bitmap: a display object showing a BitmapData.
//
// The node's character is a bitmap display record whose link
// (BitmapUserLink) joins the shown bitmap to the node and carries the two
// drawing settings, pixel snapping and smoothing; both are read and written
// only through the link. Showing another BitmapData replaces the link (the
// settings return to the link's defaults) and resizes the record's bounds.
// A Bitmap made by script gets a node and a record of its own on first show.
//
// The Bitmaps showing a BitmapData hear of its changed pixels through one
// BitmapChangeListener and mark their nodes changed.
//
// Included by the compiled class library.
#pragma once

#include "api/display/DisplayObject.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/software/BitmapBackgroundDecoder.h"

class BitmapUserLink;
class SBitmapCore;
struct SCharacter;

namespace tolvane {

class BitmapDataObject;

class BitmapObject : public DisplayObject, public BackgroundDecodeContent {
public:
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kInvalidEnum = 2008;
    static constexpr int32_t kNotABitmapSymbol = 2079;
    static constexpr int32_t kOutOfMemory = 1000;

    BitmapObject(VTable* vtable, ScriptObject* delegate);
    ~BitmapObject() override;

    // ---- Natives
    void ctor(BitmapDataObject* bitmapData, String* pixelSnapping, bool smoothing);
    BitmapDataObject* get_bitmapData() { return m_bitmapData; }
    void set_bitmapData(BitmapDataObject* value);
    String* get_pixelSnapping();
    void set_pixelSnapping(String* value);
    bool get_smoothing();
    void set_smoothing(bool value);

    // The link of the node's record (null without a node or a bitmap record).
    BitmapUserLink* link() const;

    // ---- A loaded image decoded in the background: the decoder holds the
    // object by its own counts and decodes the bitmap its record shows.
    void addRef() override { incrementRef(); }
    void release() override { decrementRef(); }
    SBitmapCore* loadedImageBitmap() override;
    // The pixels of the shown BitmapData changed in rect (bitmap pixels):
    // the node repaints that part of its area.
    void shownPixelsChanged(const SRECT& rect);
    // Moves the changed rectangle not yet repainted into pixels and empties
    // it; true when the shown bitmap has its pixel store.
    bool takeChangedPixels(SRECT* pixels);

private:
    // The construction steps that follow the display-object base's.
    void constructFromNodeOrSymbol();
    // A new record of the running movie showing bitmap, with its link.
    SCharacter* newBitmapRecord(SBitmapCore* bitmap);
    // Replaces the link of the node's record by a new link of bitmap and
    // sets the record's bounds to the bitmap's size.
    void relink(SBitmapCore* bitmap);
    // Releases the empty bitmap shown for null, when one is held.
    void releaseEmptyBitmap();

    Krgc::WriteBarrierRC<BitmapDataObject*> m_bitmapData;
    // The empty bitmap shown for a null BitmapData (owned, counted).
    SBitmapCore* m_emptyBitmap = nullptr;
    // The union of the shown pixels changed since the last repaint.
    SRECT m_changedPixels = {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
};

class BitmapClass final : public DisplayObjectClassBase {
public:
    explicit BitmapClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
