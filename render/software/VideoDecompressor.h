// The frames of a video as the bitmaps see them: a kind-6 bitmap shows the
// current frame of its decompressor. The video code derives its decoders
// from this class. Holders count themselves in; the holder that drops the
// last count deletes the decompressor.
#pragma once

#include <cstdint>

class VideoDecompressor {
public:
    VideoDecompressor() = default;
    virtual ~VideoDecompressor();
    VideoDecompressor(const VideoDecompressor&) = delete;
    VideoDecompressor& operator=(const VideoDecompressor&) = delete;

    // One 0xAARRGGBB pixel of the current frame at (x, y); false when no
    // frame is available.
    virtual bool fetchFrameData(int32_t x, int32_t y, uint32_t* out) = 0;
    // count consecutive pixels of the frame row from (u, v) in 16.16; false
    // when no frame is available.
    virtual bool fetchRow(int32_t u, int32_t v, int32_t count, uint32_t* out) = 0;
    // Whether the current frame is held only as a GPU frame (then a bitmap
    // fill of it draws nothing in software).
    virtual bool heldOnlyAsGpuFrame() const { return false; }
    // The decompressor's per-thread temporary rows: count pixels of the frame
    // row from (u, v) into the row of a thread slot, fetched again unless
    // that slot last fetched the same packed position ((u >> 16) << 16 |
    // (v >> 16) & 0xFFFF) with at least count pixels. The row, or none when
    // no frame is available.
    virtual const uint32_t* fetchCachedRow(int32_t slot, int32_t u, int32_t v, int32_t count);

    void retain() { ++m_refCount; }
    // Drops one count; deletes the decompressor at zero.
    void release()
    {
        if (--m_refCount <= 0)
            delete this;
    }
    int32_t refCount() const { return m_refCount; }

protected:
    // A decoder calls this when a new frame replaces the current one.
    void forgetCachedRows();

private:
    int32_t m_refCount = 0;
    // The temporary rows by thread slot (0 the main thread).
    struct CachedRow {
        uint32_t* pixels = nullptr;
        int32_t capacity = 0;
        uint32_t position = 0;
        int32_t count = 0;
    };
    static constexpr int32_t kRowSlots = 16;
    CachedRow m_rows[kRowSlots];
};
