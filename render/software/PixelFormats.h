// The pixel format codes of canvases and their sizes.
//
// | code | bytes | layout                                                    |
// |------|-------|-----------------------------------------------------------|
// | 3    | 1     | 8-bit                                                     |
// | 4    | 2     | 5-5-5: red bits 10-14, green 5-9, blue 0-4                |
// | 5    | 2     | 5-6-5: red bits 11-15, green 5-10, blue 0-4               |
// | 6    | 3     | blue, green, red bytes in memory order                    |
// | 7    | 4     | 0xAARRGGBB, alpha always 255                              |
// | 8    | 4     | 0xAARRGGBB, colour premultiplied by alpha                 |
// | other| 0     | not addressable                                           |
#pragma once

#include <cstdint>

constexpr int32_t kPixelFormat8Bit = 3;
constexpr int32_t kPixelFormatRgb555 = 4;
constexpr int32_t kPixelFormatRgb565 = 5;
constexpr int32_t kPixelFormatBgr24 = 6;
constexpr int32_t kPixelFormatArgb32 = 7;
constexpr int32_t kPixelFormatArgb32KeepAlpha = 8;
// Codes 0 .. kPixelFormatCount - 1 index the per-format tables.
constexpr int32_t kPixelFormatCount = 9;

constexpr int32_t bytesPerPixel(int32_t format) {
    switch (format) {
    case kPixelFormat8Bit:
        return 1;
    case kPixelFormatRgb555:
    case kPixelFormatRgb565:
        return 2;
    case kPixelFormatBgr24:
        return 3;
    case kPixelFormatArgb32:
    case kPixelFormatArgb32KeepAlpha:
        return 4;
    default:
        return 0;
    }
}
