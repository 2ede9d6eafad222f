// Mp3Decoder: the MPEG audio frame engine over libmad. It takes MPEG audio
// bytes in buffers of any size and decodes one frame per call into signed
// 16-bit PCM (layers I to III of MPEG-1, 2 and 2.5, free format and
// variable bit rates included; layer III's bit reservoir stays inside the
// library).
//
// Its own work is the glue around the library: the unconsumed tail of a
// buffer is kept and joined to the next one; every hand-over leaves the
// stream unsynchronised, so a buffer may begin anywhere; samples are rounded
// and clipped to 16 bits; and a caller that owns the block the engine reads
// in place can ask whether the engine still reads it and rebase the engine
// when the block moves (under the lock, for callers on another thread).
#pragma once

#include <cstdint>

#include <mad.h>

#include "vm/gc/PlatformCriticalSection.h"

class Mp3Decoder {
public:
    // Decode statuses.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kNeedsData = 1;
    static constexpr int32_t kFailed = 3;
    static constexpr int32_t kNoOutput = 4;

    // A tail that starts at no frame is cut to its last this many bytes:
    // more than the largest frame and the library's 8-byte guard.
    static constexpr int32_t kMaxFramelessTail = 8192;

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Empties the engine and prepares the library for a new stream.
    void reset();
    // Returns the library's buffers and the engine's own.
    void finish();
    // Hands length bytes over; answers the bytes accepted (0 or length).
    int32_t feed(int32_t length, const uint8_t* bytes);
    // The end of a complete stream: when the kept tail starts at a frame the
    // library found, hands it over once more, followed by the library's
    // guard of zero bytes, so that the last frame decodes too (the library
    // decodes a frame only when 8 bytes follow it). Answers whether it did.
    bool finishInput();
    // Decodes at most one frame into out (outBytes bytes of room); written
    // receives the bytes written, sampleRate and channels the format of a
    // header decoded in this call (untouched otherwise).
    int32_t decode(int16_t* out, int32_t outBytes, int32_t* written, int32_t* sampleRate, int32_t* channels);
    bool containsInput(const uint8_t* block, int32_t length);
    void rebaseInput(const uint8_t* oldBlock, int32_t oldLength, const uint8_t* newBlock);

    // One library sample (28 fractional bits) rounded and clipped to 16 bits.
    static int16_t convertSample(mad_fixed_t sample);

    int32_t keptTailLength() const { return tailLength; }
    bool readingJoinedBuffer() const { return joinBuffer && madStream.buffer == joinBuffer; }

private:
    // Keeps the bytes from start to the end of the library's buffer as the
    // tail; false when no memory could be had.
    bool keepTail(const uint8_t* start, bool atFrame);
    void handOver(const uint8_t* buffer, int32_t length, bool synchronised);
    int32_t deliver(int16_t* out, int32_t outBytes);

    mad_frame madFrame;
    mad_stream madStream;
    mad_synth madSynth;
    int32_t state = 0;
    int32_t deliveredFrames = 0;
    int32_t availableFrames = 0;
    int32_t tailLength = 0;
    bool prepared = false;
    uint8_t* joinBuffer = nullptr;
    uint8_t* tailBuffer = nullptr;
    // The kept tail starts at a frame header the library found.
    bool tailAtFrame = false;
    // The current buffer is the closing hand-over of finishInput; the tail
    // stays kept until its frame decodes.
    bool closingBuffer = false;
    PlatformCriticalSection lock;
};
