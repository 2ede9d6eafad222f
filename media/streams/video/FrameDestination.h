// The destination record of a frame converted into a node's 32-bit bitmap
// (locked by the caller): the bitmap's size and stride, top row first.
#pragma once

#include "media/streams/video/YUVImage.h"
#include "render/software/SBitmapCore.h"

inline PixelBufferDesc bitmapDestination(const SBitmapCore* bitmap)
{
    PixelBufferDesc destination;
    destination.format = PixelBufferDesc::kFormatARGB32;
    destination.width = bitmap->m_width;
    destination.height = bitmap->m_height;
    destination.stride = bitmap->rowBytes;
    destination.pixels = bitmap->pixels;
    return destination;
}
