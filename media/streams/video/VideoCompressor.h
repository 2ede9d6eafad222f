// The base of the video encoder: camera frames in, compressed video messages
// out. The Sorenson encoder (issue 190) is its only implementation.
#pragma once

#include <cstdint>

class WKMessage;
struct YUVImage;

class VideoCompressor {
public:
    // The FLV codec id of the encoder's output.
    virtual int32_t codecId() = 0;
    // Encodes one frame (key frame when asked) into a new message; null when
    // nothing was produced.
    virtual WKMessage* compressFrame(const YUVImage* frame, uint32_t timestamp, bool keyFrame) = 0;
    virtual bool isReady() { return true; }
    virtual ~VideoCompressor() = default;
};
