// The byte input of data generation mode: script plays a null name and then
// appends FLV bytes; the input keeps what it could not use yet and its
// demuxers turn the bytes into the same messages a server would send, which
// go to the stream's playback queue.
//
// Bytes are read from two segments: A, the input's own buffer with what was
// left over from earlier appends, then B, the caller's bytes of the append
// in progress. consumed counts every byte taken since the last reset, so
// the seek points' byte offsets are offsets in what script appended.
//
// The FLV demuxer never recurses and never searches: a tag's DataSize says
// how many bytes its message takes, and a partly arrived tag is filled as
// its bytes come, so nothing larger than one tag header waits in segment A.
#pragma once

#include <cstdint>

class ByteStreamInput;
class NetStream;
class WKMessage;

// A demuxer of appended bytes.
class ByteStreamFormat {
public:
    ByteStreamFormat(ByteStreamInput* input, NetStream* stream)
        : input(input)
        , stream(stream)
    {
    }
    virtual ~ByteStreamFormat() = default;
    ByteStreamFormat(const ByteStreamFormat&) = delete;
    ByteStreamFormat& operator=(const ByteStreamFormat&) = delete;

    // Recognises the file header: decided when enough bytes were there to
    // tell, matched when they are this format's (either may be null).
    virtual void probeHeader(bool* decided, bool* matched) = 0;
    // The next complete message, owned by the caller; null for "not yet".
    virtual WKMessage* readMessage() = 0;
    virtual void reset() = 0;

    ByteStreamFormat* next = nullptr;
    ByteStreamInput* input;
    NetStream* stream;
};

class ByteStreamFormatFLV final : public ByteStreamFormat {
public:
    static constexpr uint32_t kFileHeaderBytes = 9;
    static constexpr uint32_t kTagHeaderBytes = 11;
    static constexpr uint32_t kPreviousTagSizeBytes = 4;

    using ByteStreamFormat::ByteStreamFormat;
    ~ByteStreamFormatFLV() override;

    void probeHeader(bool* decided, bool* matched) override;
    WKMessage* readMessage() override;
    void reset() override;
    // Tells the stream's client of a seek point (time in ms, byte offset).
    void reportSeekPoint(uint32_t timestamp, uint64_t offset);

    // Bytes still to skip before the next tag header.
    uint32_t pendingSkip = 0;
    bool seekPointVideoSeen = false;
    WKMessage* current = nullptr;
    uint64_t tagStart = 0;
    uint32_t filled = 0;
};

class ByteStreamInput {
public:
    ByteStreamInput();
    ~ByteStreamInput();
    ByteStreamInput(const ByteStreamInput&) = delete;
    ByteStreamInput& operator=(const ByteStreamInput&) = delete;

    // Makes the format the only demuxer (the earlier ones deleted).
    void setOnlyFormat(ByteStreamFormat* format);
    void clearFormats();

    // Script's appended bytes (ignored while failed, or while an append is
    // already running on this input).
    void append(const uint8_t* bytes, uint32_t length);
    // Turns buffered bytes into one message for the playback queue; 1 while
    // it produced one, 0 for "not yet" (or no demuxer matched).
    int readNextMessage();
    // "endSequence": the data are complete.
    void endSequence();
    // "resetBegin" (begin: a new file header follows) and "resetSeek" (tags
    // of the same format follow, their times continuing the last shown).
    void reset(bool begin);

    // ---- What the demuxers read through
    uint64_t available() const { return (lengthA - positionA) + (lengthB - positionB); }
    // Copies n unread bytes without taking them (n <= available()).
    void peek(uint32_t n, uint8_t* destination) const;
    void consume(uint64_t n);
    void copy(uint32_t n, uint8_t* destination)
    {
        peek(n, destination);
        consume(n);
    }

    ByteStreamFormat* formats = nullptr;
    uint8_t* bufferA = nullptr;
    uint32_t lengthA = 0;
    uint32_t positionA = 0;
    const uint8_t* bufferB = nullptr;
    uint32_t lengthB = 0;
    uint32_t positionB = 0;
    uint64_t consumed = 0;
    uint8_t seekClockPending = 0;
    uint8_t seekFramePending = 0;
    ByteStreamFormat* currentFormat = nullptr;
    bool detectHeader = true;
    int64_t timeOffset = 0;
    uint32_t baseTime = 0;
    bool firstMessage = true;
    uint32_t lastAdjustedTime = 0;
    NetStream* stream = nullptr;
    bool busy = false;
    bool failed = false;
    int32_t lastVideoCodec = 0;
    uint32_t lastVideoStreamId = 0;

private:
    // Keeps the unread bytes of both segments in A. A grows by doubling, so
    // bytes that wait over many small appends are copied a bounded number
    // of times.
    void keepUnread();
    // An empty audio message at the last adjusted time (flags as given).
    void appendEmptyAudio(uint8_t flags);

    uint32_t m_capacityA = 0;
};
