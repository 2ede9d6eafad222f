// What the codec-kit adapters share about where a decoded frame goes: the
// destination record of a node's 32-bit bitmap, the node's video character,
// and the plane upload into a GPU canvas texture.
#pragma once

#include "media/streams/video/IVideoBuffer.h"
#include "media/streams/video/YUVImage.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "render/software/SBitmapCore.h"

// The bitmap's size and stride, top row first (locked by the caller).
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

// The node's video character; null for none or another kind.
inline const SCharacter* videoCharacterOf(const SObject* node)
{
    const SCharacter* character = node ? node->character : nullptr;
    return character && character->m_type == SCharacter::kVideo ? character : nullptr;
}

// The decoded planes through the canvas texture, when it takes the frame.
inline void uploadFramePlanes(IVideoBuffer* buffer, const YUVImage* image, const uint8_t* y, int32_t yStride,
                              const uint8_t* u, const uint8_t* v, int32_t uvStride, int32_t height)
{
    if (!buffer->begin(image))
        return;
    buffer->uploadPlanes(y, yStride, u, v, uvStride, height);
    buffer->end();
}
