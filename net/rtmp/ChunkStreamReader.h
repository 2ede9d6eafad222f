// ChunkStreamReader: turns the bytes a transport receives into whole RTMP
// messages.
//
// It reads S0, S1 and S2 of the version-3 handshake first, then chunks
// interleaved over chunk stream ids, one ChunkChannel per id with the last
// header seen there. Messages on chunk stream 2 are protocol control
// messages: the reader acts on them itself and reports what the writer side
// must know through its event callback. Every other message is handed to the
// caller whole.
//
// The reader works in small steps: readMessage reads what the transport has
// buffered and returns as soon as it runs out, keeping its state for the
// next call. A failure (a message above 10485760 bytes, a refused version,
// an unknown control type, a chunk size of 0 or of 2^31 and more, a read
// function that delivers more than asked, more message bytes in assembly
// than the reader holds at once) sets the error flag for good; every later
// call answers null at once.
//
// Memory follows the bytes that arrived, not the lengths announced: a message
// starts with a payload of min(length, 64 KiB) and doubles up to its length
// as its chunks come, and the payloads of all messages in assembly together
// stay within 32 MiB.
#pragma once

#include <cstdint>

#include "net/rtmp/ChunkWire.h"

class ChunkChannel;
class NetConnection;
class WKMessage;

// (context, destination, count, out more-buffered) -> bytes copied, at most
// count; the flag tells whether the transport holds more.
using ChunkReadFunction = uint32_t (*)(void* context, uint8_t* destination, uint32_t count, bool* moreBuffered);
// (context, event, argument, second argument) -> false to close the
// connection. The argument is a message pointer, a buffer pointer or a
// value, by event (rtmpwire::ReaderEvent).
using ChunkEventFunction = bool (*)(void* context, int event, uintptr_t argument, uint32_t second);

// What the reader keeps of the handshake and the receiving half of flow
// control.
struct ChunkReaderLinkState {
    uint32_t handshakeReadTime = 0;
    uint32_t handshakeOutstanding = 2 * rtmpwire::kHandshakeBlockBytes;
    uint8_t* handshakeBuffer = nullptr;
    void* eventContext = nullptr;
    ChunkEventFunction eventFunction = nullptr;
    uint32_t window = rtmpwire::kDefaultWindow;
    uint32_t receivedAtLastAck = 0;
    uint32_t bytesReceived = 0;
    uint8_t acknowledgementsEnabled = 1;
};

class ChunkStreamReader {
public:
    // The first payload of a message, and the bytes all messages in assembly
    // may hold together.
    static constexpr uint32_t kFirstPayloadBytes = 64 * 1024;
    static constexpr uint64_t kAssemblyLimitBytes = 32u * 1024 * 1024;

    explicit ChunkStreamReader(NetConnection* connection);
    ~ChunkStreamReader();
    ChunkStreamReader(const ChunkStreamReader&) = delete;
    ChunkStreamReader& operator=(const ChunkStreamReader&) = delete;

    void setReadFunction(ChunkReadFunction function, void* context);
    void setEventFunction(ChunkEventFunction function, void* context);

    // The next complete message that is not on chunk stream 2 (the caller
    // owns it), or null when the buffered bytes are used up or the reader
    // failed. Call it until it answers null, then test error().
    WKMessage* readMessage(bool* moreBuffered);

    // Acts on one protocol control message and deletes it.
    void handleControlMessage(WKMessage* message);
    // Raises an acknowledgement when more than window >> shift bytes arrived
    // since the last one.
    void checkAcknowledgement(int shift);

    // Destroys every channel with the message it was assembling.
    void destroyChannels();

    bool error() const { return m_error != 0; }
    int32_t chunkSize() const { return m_chunkSize; }
    uint8_t version() const { return m_version; }
    const ChunkReaderLinkState& link() const { return m_link; }
    // The payload bytes held by messages in assembly.
    uint64_t bytesInAssembly() const { return m_bytesInAssembly; }
    // The channel of a chunk stream id, or null when none was seen.
    ChunkChannel* findChannel(int32_t id) const;

private:
    enum State : int {
        kBasicHeader = 1,
        kBasicHeaderRest = 2,
        kMessageHeader = 3,
        kExtendedTime = 4,
        kPayload = 5,
    };

    bool readBytes(uint8_t* destination);
    bool readHandshake();
    bool readChunkPiece(WKMessage** completed);
    ChunkChannel* channelFor(int32_t id);
    bool startMessage(ChunkChannel* channel);
    bool growPayload(ChunkChannel* channel, uint32_t needed);
    void releaseAssembly(ChunkChannel* channel);
    void fail();
    bool raise(int event, uintptr_t argument, uint32_t second);

    ChunkChannel* m_channels = nullptr;
    ChunkChannel* m_current = nullptr;
    ChunkReadFunction m_readFunction = nullptr;
    void* m_readContext = nullptr;
    int m_state = kBasicHeader;
    uint8_t m_basicHeader[3] = {};
    uint32_t m_position = 0;
    int64_t m_count = 0;
    int32_t m_chunkSize = rtmpwire::kDefaultChunkSize;
    uint8_t m_version = 0;
    ChunkReaderLinkState m_link;
    uint8_t m_error = 0;
    NetConnection* m_connection = nullptr;

    // Not of the wire: whether the version was reported yet, the S1 read
    // start, the index of channels by id (pages of 256 made on first use)
    // and the payload bytes held by messages in assembly.
    bool m_versionReported = false;
    uint32_t m_s1Start = 0;
    bool m_moreBuffered = true;
    ChunkChannel** m_index[(rtmpwire::kLargestChunkStreamId >> 8) + 1] = {};
    uint64_t m_bytesInAssembly = 0;
};
