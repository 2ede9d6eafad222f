// The common base of the video decoders, as the bitmaps, the display list
// and the streams see it. A decompressor is shared by counting between a
// stream, a display node and the node's bitmap (a kind-6 bitmap shows its
// current frame); the holder that drops the last count deletes it. It turns
// compressed frames into the node's 32-bit bitmap or into a decoded YUV
// frame the painters fetch from on demand, holds decoding back while its
// video is inactive (the playback gate), and keeps one scratch row per
// painter thread.
//
// The operations that size a node's bitmap (updateFrameBitmap and its
// neighbours) are defined with the decoders in media/streams/video, above
// the display list; the painters' side and the gate live here.
#pragma once

#include <cstdint>

class Canvas;
class SObject;
class VideoDecompressor;
class WKMessage;
struct YUVImage;

// What a decompressor asks of its player. The core player answers it; tests
// use a fake. Main thread only.
class VideoPlayerServices {
public:
    // Counts active videos up (true) or down (false).
    virtual void setVideoActive(bool active) = 0;
    // The key-frame-resume setting: an inactive video that already decoded
    // its frame still decodes key frames.
    virtual bool keyFrameResume() = 0;
    // The stage's pixel size as the player holds it.
    virtual int32_t stageWidth() = 0;
    virtual int32_t stageHeight() = 0;

protected:
    ~VideoPlayerServices() = default;
};

// The conversions of a decoded frame the painters' fetches call, installed
// by the colour conversion module when it is linked in (null until then: a
// fetch then answers false).
struct VideoFrameFetchers {
    void (*pixelARGB)(const YUVImage* image, int32_t x, int32_t y, uint32_t* out);
    void (*rowARGB)(const YUVImage* image, int32_t x16, int32_t y16, int32_t count, uint32_t* out);
    void (*pixel16)(const YUVImage* image, int32_t x, int32_t y, uint16_t* out, int32_t format);
    void (*row16)(const YUVImage* image, int32_t x16, int32_t y16, int32_t count, uint16_t* out, int32_t format);

    static const VideoFrameFetchers*& installed()
    {
        static const VideoFrameFetchers* table = nullptr;
        return table;
    }
};

// Holds decoding back while the video is inactive: one more frame passes,
// then at most key frames (when the player's setting allows them).
class VideoPlaybackGate {
public:
    enum State : int32_t {
        kPlaying = 1,
        kInactive = 2,
        // Inactive after a frame was decoded.
        kInactiveDecoded = 3,
    };

    void setActive(bool active);
    // result 1: a frame was decoded.
    void noteDecoded(int32_t result);
    bool canDecodeFrame(SObject* node, const uint8_t* data, int32_t size);
    bool canDecodeMessage(const WKMessage* message);

    int32_t state = kPlaying;
    VideoPlayerServices* player = nullptr;
    VideoDecompressor* decompressor = nullptr;
};

// A platform video surface. None exists in this system (the view and its
// client answer none); the hooks that would use one stay inert.
class VideoHardwareSurface {
public:
    virtual ~VideoHardwareSurface() = default;
    virtual const char* name() const = 0;
    // What a stream's frame steps and client-side seeks tell a surface that
    // decodes by itself: the time (ms) of the next frame it will show for a
    // query (-1: the current one), -1 when it cannot tell; a step of frames;
    // the seek state going from previous to state (1 while decoding hidden
    // frames).
    virtual int32_t nextFrameTime(int32_t query)
    {
        (void)query;
        return -1;
    }
    virtual void noteStep(int32_t value) { (void)value; }
    virtual void setSeekState(int32_t state, int32_t previous)
    {
        (void)state;
        (void)previous;
    }
};

class VideoDecompressor {
public:
    static constexpr int32_t kScratchSlots = 16;
    // Frames wider or taller than this are not shown.
    static constexpr int32_t kMaxFrameSide = 32766;

    // A decompressor of no player (the painters' tests and frame sources
    // without a stream).
    VideoDecompressor();
    // The gate starts playing and the player is told a video became active.
    VideoDecompressor(VideoPlayerServices* player, void* owner);
    virtual ~VideoDecompressor();
    VideoDecompressor(const VideoDecompressor&) = delete;
    VideoDecompressor& operator=(const VideoDecompressor&) = delete;

    // ---- The decoder's operations (base behaviour where a decoder may keep it)
    // The FLV codec id of the decoder's variant index, -1 past the last.
    virtual int32_t codecId(int32_t index);
    // True exactly when a frame was produced.
    virtual bool decompressMessage(SObject* node, WKMessage* message, bool useDirect, bool defer);
    virtual bool decompressBuffer(SObject* node, const uint8_t* data, int32_t size);
    virtual bool isKeyFrame(SObject* node, const uint8_t* data, int32_t size);
    virtual bool shouldDropFrame(const WKMessage* message);
    // The decoded frame; null when there is none (or the decoder offers no
    // direct painting).
    virtual const YUVImage* getDecodedImage();
    virtual bool flushFrames();
    virtual bool discardFrames();
    // Copies a hardware surface's frame into the node's bitmap and drops the
    // surface; nothing without one.
    virtual void drawFrame(SObject* node);
    virtual int32_t framesNeeded();
    virtual void* configureH264(WKMessage* message);
    virtual bool needsMoreFrames(int32_t queuedFrames);
    virtual Canvas* takeFrameBitmap(SObject* node);
    virtual void markFrameDirty(SObject* node);
    virtual void releaseFrameBitmap();
    virtual void releaseHardwareSurface();
    virtual const char* decoderName() const;

    // ---- The painters' side
    // One 0xAARRGGBB pixel of the current frame at (x, y); false (out
    // untouched) when no frame is available.
    virtual bool fetchFrameData(int32_t x, int32_t y, uint32_t* out);
    // count pixels of the frame row from (x16, y16) in 16.16.
    virtual bool fetchFrameRow(int32_t x16, int32_t y16, int32_t count, uint32_t* out);
    // 16-bit variants: format 5 when flag is set, else 4.
    virtual bool fetchFramePixel16(int32_t x, int32_t y, uint16_t* out, bool flag);
    virtual bool fetchFrameRow16(int32_t x16, int32_t y16, int32_t count, uint16_t* out, bool flag);
    bool fetchRow(int32_t u, int32_t v, int32_t count, uint32_t* out) { return fetchFrameRow(u, v, count, out); }
    // Whether the current frame is held only as a GPU frame (then a bitmap
    // fill of it draws nothing in software).
    virtual bool heldOnlyAsGpuFrame() const { return false; }
    // The scratch buffer of a painter thread (slot threadIndex + 1, indices
    // -1 to 14) holding at least size bytes; a new one forgets what the slot
    // cached. Null for an index outside the slots.
    void* getScratchRow(int32_t size, int32_t threadIndex);
    // False (cached) when the slot last converted key with at least count
    // pixels; otherwise records key and count and answers true (convert
    // now). Painters use key = (x16 & 0xFFFF0000) | (y16 >> 16).
    bool isRowCached(uint32_t key, int32_t count, int32_t threadIndex);
    // count pixels of the frame row from (u, v) in the scratch row of a
    // slot (thread index + 1), converted again unless the slot holds them.
    // The row, or null when no frame is available.
    virtual const uint32_t* fetchCachedRow(int32_t slot, int32_t u, int32_t v, int32_t count);

    // ---- Counting
    void addRef() { ++m_refCount; }
    void retain() { addRef(); }
    // Drops one count; deletes the decompressor at zero.
    void release()
    {
        if (--m_refCount <= 0)
            delete this;
    }
    int32_t refCount() const { return m_refCount; }

    // ---- Frame bitmaps (defined in media/streams/video)
    // Prepares the node's bitmap for a frame of width x height: a direct
    // video bitmap (kind 6) when useDirect allows it, else a cleared 32-bit
    // pixel buffer. False when the frame cannot be shown (too large, or its
    // pixels could not be allocated), the bitmap's pixels then freed.
    bool updateFrameBitmap(SObject* node, int32_t width, int32_t height, bool useDirect, bool hasAlpha);
    // Sets and answers largeFrame: the frame covers more than 110 % of the stage.
    bool setLargeFrame(int32_t width, int32_t height);
    // Asks the node's view for a platform video surface; none exists here.
    void attachHardwareSurface(SObject* node, int32_t key);

    // The message payload is non-empty and its frame type nibble is 1.
    static bool isKeyFrameMessage(const WKMessage* message);

    VideoPlaybackGate gate;
    // Per painter thread: the scratch row, its size in bytes, the key it
    // holds (-1: nothing) and the pixels cached.
    uint8_t* scratchRows[kScratchSlots] = {};
    int32_t scratchSizes[kScratchSlots] = {};
    uint32_t scratchKeys[kScratchSlots] = {};
    int32_t scratchCounts[kScratchSlots] = {};
    // The stream that made the decompressor (not owned); null for embedded
    // video and the camera preview.
    void* owner = nullptr;
    // Frames decoded so far.
    int32_t presentedFrames = 0;
    VideoPlayerServices* player = nullptr;
    // The GPU canvas of the frame (owned).
    Canvas* frameCanvas = nullptr;
    uint8_t canvasDeclined = 0;
    uint8_t canvasFailed = 0;
    uint8_t bitmapRefresh = 1;
    uint8_t hardwareDecoding = 0;
    VideoHardwareSurface* hardwareSurface = nullptr;
    uint8_t largeFrame = 1;

protected:
    // A decoder calls this when a new frame replaces the current one (on the
    // main thread, while no painter runs).
    void forgetCachedRows();

private:
    int32_t m_refCount = 0;
};
