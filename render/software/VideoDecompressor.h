// The frames of a video as the bitmaps see them: a kind-6 bitmap shows the
// current frame of its decompressor. The video code derives its decoders
// from this class. Holders count themselves in; the holder that drops the
// last count deletes the decompressor.
#pragma once

#include <cstdint>

class VideoDecompressor {
public:
    virtual ~VideoDecompressor() = default;

    // One 0xAARRGGBB pixel of the current frame at (x, y); false when no
    // frame is available.
    virtual bool fetchFrameData(int32_t x, int32_t y, uint32_t* out) = 0;
    // count consecutive pixels of the frame row from (u, v) in 16.16; false
    // when no frame is available.
    virtual bool fetchRow(int32_t u, int32_t v, int32_t count, uint32_t* out) = 0;

    void retain() { ++m_refCount; }
    // Drops one count; deletes the decompressor at zero.
    void release()
    {
        if (--m_refCount <= 0)
            delete this;
    }
    int32_t refCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};
