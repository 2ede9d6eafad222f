#include "render/software/BitmapUserLink.h"

BitmapUserLink::BitmapUserLink(SBitmapCore* bitmap, void* user, SCharacter* source)
    : m_bitmap(bitmap), m_user(user), m_source(source)
{
}

BitmapUserLink::~BitmapUserLink()
{
    release();
}

void BitmapUserLink::release()
{
    m_bitmap = nullptr;
    m_user = nullptr;
    m_source = nullptr;
}
