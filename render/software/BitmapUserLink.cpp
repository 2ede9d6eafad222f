/*
 * Ties a node's use of a bitmap to the life of the link and gathers the pixels that changed.
 * m_holdsUse records that a use was taken, through the constructor or setUser, and release, which
 * the destructor also calls, gives it back according to that flag.
 */
#include "render/software/BitmapUserLink.h"

#include <algorithm>

#include "render/software/SBitmapCore.h"

BitmapUserLink::BitmapUserLink(SBitmapCore* bitmap, void* user, SCharacter* source, bool holdUse)
    : m_bitmap(bitmap), m_user(nullptr), m_source(source), m_holdsUse(false)
{
    rectSetEmpty(&dirty);
    if (holdUse && bitmap) {
        if (user) {
            setUser(user);
        } else {
            // With no node the use is anonymous: m_user stays null, and release later passes that
            // null to releaseUser.
            bitmap->addUser();
            m_holdsUse = true;
        }
    } else {
        m_user = user;
    }
    // A bitmap with a canvas of its own is shown from now on.
    if (bitmap && bitmap->bits)
        bitmap->notShownYet = 0;
}

BitmapUserLink::~BitmapUserLink()
{
    release();
}

void BitmapUserLink::setUser(void* node)
{
    m_user = node;
    if (!m_bitmap)
        return;
    m_bitmap->addUser(node);
    m_holdsUse = true;
}

void BitmapUserLink::release()
{
    // The fields are copied and cleared first, so a second release, such as the destructor's,
    // finds m_holdsUse false and does nothing.
    SBitmapCore* bitmap = m_bitmap;
    void* node = m_user;
    const bool held = m_holdsUse;
    m_bitmap = nullptr;
    m_user = nullptr;
    m_source = nullptr;
    m_holdsUse = false;
    // The use goes back last: it may free the bitmap.
    if (held)
        bitmap->releaseUser(node);
}

void BitmapUserLink::addDirtyRect(const SRECT& rect)
{
    if (rectIsEmpty(&rect) || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin)
        return;
    // A change covering 10 to 20 is recorded as 9 to 21.
    const SRECT widened {rect.xmin - 1, rect.xmax + 1, rect.ymin - 1, rect.ymax + 1};
    if (rectIsEmpty(&dirty)) {
        dirty = widened;
    } else {
        dirty = {std::min(dirty.xmin, widened.xmin), std::max(dirty.xmax, widened.xmax),
                 std::min(dirty.ymin, widened.ymin), std::max(dirty.ymax, widened.ymax)};
    }
    dirty.xmin = std::max(dirty.xmin, 0);
    dirty.ymin = std::max(dirty.ymin, 0);
    if (m_bitmap) {
        dirty.xmax = std::min(dirty.xmax, m_bitmap->width());
        dirty.ymax = std::min(dirty.ymax, m_bitmap->height());
    }
    // A rectangle wholly outside the bitmap comes out of the clipping inverted: with width 100,
    // xmin 149 meets xmax 100. It is reset to empty so that the next union starts afresh.
    if (dirty.xmax < dirty.xmin || dirty.ymax < dirty.ymin)
        rectSetEmpty(&dirty);
}
