#include "render/software/BitmapUserLink.h"

#include "render/software/SBitmapCore.h"

BitmapUserLink::BitmapUserLink(SBitmapCore* bitmap, void* user, SCharacter* source, bool holdUse)
    : m_bitmap(bitmap), m_user(user), m_source(source), m_holdsUse(holdUse && bitmap)
{
    if (m_holdsUse)
        bitmap->addUser();
}

BitmapUserLink::~BitmapUserLink()
{
    release();
}

void BitmapUserLink::release()
{
    SBitmapCore* bitmap = m_bitmap;
    const bool held = m_holdsUse;
    m_bitmap = nullptr;
    m_user = nullptr;
    m_source = nullptr;
    m_holdsUse = false;
    // The use goes back last: it may free the bitmap.
    if (held)
        bitmap->releaseUser();
}
