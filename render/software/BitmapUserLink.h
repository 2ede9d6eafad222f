// BitmapUserLink: joins a bitmap to the node that shows it (a bitmap display
// node), or to the node whose drawing's bitmap fill paints with it, with the
// drawing settings the node's owner chooses (pixel snapping and smoothing)
// and the rectangle of the bitmap's pixels that changed since the node last
// drew them.
//
// The link is made for a bitmap and a user, released with release() (the
// bitmap is forgotten) and then freed. A link made to hold a use of its
// bitmap keeps the bitmap alive however its other users go, enters its node
// in the bitmap's users (which hear of changed pixels), and gives the use
// back (once) when it is released. Every link the player and the display
// classes make is such a link: a node (or a drawing's bitmap fill) may
// outlive the character, the BitmapData or the Bitmap it was made for, and
// must never be left showing a freed bitmap. Links that hold no use serve
// only tests over bitmaps they own themselves.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/SRECT.h"

class SBitmapCore;
struct SCharacter;

class BitmapUserLink {
public:
    // Pixel-snapping modes.
    static constexpr uint8_t kSnapNever = 0;
    static constexpr uint8_t kSnapAlways = 1;
    static constexpr uint8_t kSnapAuto = 2;

    // user: the node, kept as an opaque pointer at this layer; source: the
    // bitmap character the bitmap was made from, or none.
    BitmapUserLink(SBitmapCore* bitmap, void* user, SCharacter* source, bool holdUse = false);
    ~BitmapUserLink();
    BitmapUserLink(const BitmapUserLink&) = delete;
    BitmapUserLink& operator=(const BitmapUserLink&) = delete;

    // The node becomes the link's user, holding a use of the bitmap.
    void setUser(void* node);
    void release();
    // The changed rectangle of the bitmap's pixels grows by rect widened by
    // one pixel on every side, clipped to the bitmap.
    void addDirtyRect(const SRECT& rect);

    SBitmapCore* bitmap() const { return m_bitmap; }
    void* user() const { return m_user; }
    SCharacter* source() const { return m_source; }
    bool holdsUse() const { return m_holdsUse; }

    uint8_t pixelSnapping = kSnapAuto;
    bool smoothing = false;
    // The pixels changed since the user last drew them; empty at first.
    SRECT dirty;
    uint32_t state = 2;
    uint8_t flag = 0;

private:
    SBitmapCore* m_bitmap;
    void* m_user;
    SCharacter* m_source;
    bool m_holdsUse;
};
