// The planes of a kit's decoded frame, for a texture upload.
#pragma once

#include <cstdint>

struct FramePlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    // The alpha plane of a VP6-with-alpha frame; null otherwise.
    const uint8_t* a = nullptr;
    int32_t yStride = 0;
    int32_t uvStride = 0;
    int32_t aStride = 0;
    int32_t width = 0;
    int32_t height = 0;
};
