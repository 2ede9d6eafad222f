// The camera's encoder: captured frames become Sorenson H.263 RTMP video
// messages (first payload byte 0x12 for a key frame, 0x22 for an inter
// frame), with key frames at the camera's interval and the frame size kept
// to the camera's bandwidth, or a fixed quality. Frames that would push the
// measured rate over the bandwidth are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/streams/video/VideoCompressor.h"

class BandwidthMeter;
class VideoPlayerServices;
struct H263Encoder;

class SorensonVideoCompressor final : public VideoCompressor {
public:
    static constexpr int32_t kSorenson = 2;
    // The largest frame side encoded; larger frames give no message.
    static constexpr int32_t kMaxSide = 4096;

    // meter: the camera's meter of sent bytes (not owned; may be null).
    SorensonVideoCompressor(VideoPlayerServices* player, BandwidthMeter* meter);
    ~SorensonVideoCompressor() override;

    int32_t codecId() override { return kSorenson; }
    WKMessage* compressFrame(const VideoCaptureFrame& frame, int32_t* statistic) override;
    bool isReady() override { return true; }

    void addRef() { ++refCount; }
    // Deletes the compressor when the last count goes.
    void release()
    {
        if (--refCount <= 0)
            delete this;
    }
    // The output buffer's bytes for a frame: ((h + 15) & ~15) x ((w + 15) & ~15) x 4 + 1,024.
    static size_t outputBytes(int32_t width, int32_t height);

    int32_t refCount = 1;
    VideoPlayerServices* player;
    int32_t width = -1;
    int32_t height = -1;
    int32_t pixelFormat = -1;
    H263Encoder* kitEncoder = nullptr;
    // The source picture as the kit reads it.
    int32_t sourceFormat = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t sourceBottomUp = 0;
    int32_t sourceStride = 0;
    const uint8_t* sourcePixels = nullptr;
    uint8_t* outputBuffer = nullptr;
    size_t outputCapacity = 0;
    int32_t keyFrameCounter = 0;
    int32_t lastBandwidth = -1;
    int32_t lastQuality = -1;
    int32_t frameBudget = 0;
    int32_t quality = 0;
    int32_t lastStatistic = 0;
    BandwidthMeter* bandwidthMeter;

private:
    // Points the source record at the frame's pixels.
    void setSource(const VideoCaptureFrame& frame);
    // A new encoder (and output buffer) for the frame's size and format.
    void recreateEncoder(const VideoCaptureFrame& frame);
    void destroyEncoder();
};
