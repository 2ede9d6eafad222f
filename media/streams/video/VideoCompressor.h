// The base of the video encoder: camera frames in, compressed RTMP video
// messages out. The Sorenson encoder is its only implementation.
#pragma once

#include <cstdint>

class WKMessage;

// The camera's settings a frame carries.
struct VideoCaptureSettings {
    // Every keyFrameInterval-th frame is a key frame (1 or more).
    int32_t keyFrameInterval = 15;
    // Bytes per second; 0 or less: no limit.
    int32_t bandwidth = 16384;
    // 1-100; 0 or less: the bandwidth decides the quality.
    int32_t quality = 0;
};

// One captured frame, as the camera fills it.
struct VideoCaptureFrame {
    // 32-bit pixels B, G, R and an unread fourth byte; any other value: 24-bit B, G, R.
    static constexpr int32_t kPixelFormat32 = 4;
    static constexpr int32_t kPixelFormat24 = 3;

    VideoCaptureSettings settings;
    int32_t width = 0;
    int32_t height = 0;
    float frameRate = 15.0f;
    // Bottom row first, rows packed (width x 3 or x 4 bytes).
    const uint8_t* pixels = nullptr;
    int32_t pixelFormat = kPixelFormat32;
};

class VideoCompressor {
public:
    // The FLV codec id of the encoder's output.
    virtual int32_t codecId() = 0;
    // Encodes one frame into a new message (the caller owns it); null when
    // nothing is sent for it. statistic receives the encoder's last statistic.
    virtual WKMessage* compressFrame(const VideoCaptureFrame& frame, int32_t* statistic) = 0;
    virtual bool isReady() { return true; }
    virtual ~VideoCompressor() = default;
};
