// The display node of a text-engine line (character 0xFFF1, kind 14). The
// line object (TextLineObject) holds the shaped runs; the node answers the
// display list's bounds queries from the line's rectangles, keeps the text
// device it draws device-font runs with, and reports the memory it holds.
#pragma once

#include "player/display/node/SObject.h"
#include "render/software/BitmapCacheItem.h"
#include "text/classic/CTEDevice.h"

#include <cstdint>

class Canvas;
class DisplayContext;
class DisplayPlayer;
class SBitmapCore;

namespace tolvane {

class TextLineObject;
class TextSObject;

// The player's bitmap cache keeps the line node's temporary bitmap on its
// books: it counts the bitmap's bytes and, between render passes, may have
// the node release it; the next draw that needs it makes a new one.
class TextSObjectTempBitmapCacheItem final : public BitmapCacheItem {
public:
    static constexpr int32_t kKind = 13;

    TextSObjectTempBitmapCacheItem(BitmapCache* cache, Canvas* bitmap, TextSObject* node);
    ~TextSObjectTempBitmapCacheItem() override;

    // The bitmap's bytes, 0 without one.
    uint64_t byteSize() override;
    // Only while no render pass of the node's list runs: the pass reads the
    // bitmap when it finishes.
    bool canPurge() override;
    // The node releases its bitmap (which deletes this item).
    void purge() override;
    void restore() override {}

    Canvas* bitmap;
    TextSObject* node;
};

class TextSObject final : public SObject {
public:
    // What a fresh node holds, whatever the host's object sizes: the figure
    // script reads through the line's memory accounting.
    static constexpr uint64_t kBaseMemoryUsage = 396;

    TextSObject(DisplayPlayer* player, TextLineObject* line);
    ~TextSObject() override;

    // The node of a line node (null for any other node).
    static TextSObject* of(SObject* node);

    TextLineObject* line() const;
    void setLine(TextLineObject* line) { m_line = line; }
    CTEDevice& device() { return m_device; }

    // The line's ink bounds, in twips.
    void calcCharacterBounds(bool shapeBounds, SRECT* out) override;
    void calcTextBounds(SRECT* out) override;
    // The line's logical bounds, in twips.
    void getLogicalBounds(SRECT* out) const;
    // The ink bounds under m.
    void calcTransformedBounds(const MATRIX& m, SRECT* out) override;

    // Device-font runs draw through the text device: the line asks for
    // outlines of every glyph under scaling mode 3.
    bool hasDeviceGlyphs() const;
    bool hasOutlineGlyphs() const;

    // What the node holds: its own record, the temporary bitmap's pixels
    // and the bitmap's GPU carrier, fill colour and rectangle once made.
    uint64_t memoryUsage() const;
    static constexpr uint64_t kTempTextureBytes = 196;
    static constexpr uint64_t kTempColorBytes = 76;
    static constexpr uint64_t kTempEdgesBytes = 144;

    // The line's glyphs: device-font glyphs first (as fill edges on the
    // node's edge list in software; under a blend layer, and always on the
    // GPU, rasterised into the temporary bitmap, which a rectangle of the
    // node's edges fills or the render interface draws as a texture), then
    // the embedded fonts' glyphs (every glyph under scaling mode 3): glyph
    // records of the node's glyph colour through the distance-field renderer
    // or the text services' glyph images, else outlines (edges in
    // software, glyph shapes of the glyph run on the GPU). On the GPU the
    // glyph runs go to the render interface at once and are made again
    // every pass.
    void draw(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly, bool asMask) override;

    // Drops the temporary bitmap (and the edges and colours that show it).
    void releaseTempBitmap();
    Canvas* tempBitmap() const { return m_tempBitmap; }
    bool tempBitmapLocked() const { return m_tempBitmapLocked; }
    TextSObjectTempBitmapCacheItem* tempBitmapCacheItem() const { return m_tempCacheItem; }

private:
    // The line's device-font glyphs (nothing without any), and the outlines
    // of its other glyphs.
    void drawDeviceGlyphs(const DrawTransform& drawTransform);
    void drawOutlineGlyphs(const DrawTransform& drawTransform);
    // The device-font runs into the temporary bitmap and a rectangle of the
    // bitmap onto the node's edges; false when the bitmap cannot be had
    // (the runs are then drawn as edges).
    bool drawDeviceGlyphsToTempBitmap(const DrawTransform& drawTransform);
    void drawDeviceRuns(const DrawTransform& drawTransform);
    void drawOutlineRuns(const DrawTransform& drawTransform);

    CTEDevice m_device;
    TextLineObject* m_line;  // not owned: the line owns the node
    bool m_tempBitmapLocked = false;
    // The node's colours and edges were made by a GPU pass.
    bool m_builtOnGpu = false;
    // The bitmap's view for the rasteriser's bitmap fill (one use held).
    SBitmapCore* m_tempTexture = nullptr;
    bool m_tempColorMade = false;
    bool m_tempEdgesMade = false;
    Canvas* m_tempBitmap = nullptr;
    DisplayContext* m_tempContext = nullptr;
    TextSObjectTempBitmapCacheItem* m_tempCacheItem = nullptr;
};

// Makes placement build line nodes of this class (run when the text engine
// is linked in).
void installTextLineNodeAnswers();

}  // namespace tolvane
