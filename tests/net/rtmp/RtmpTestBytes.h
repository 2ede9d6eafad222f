// Chunk streams built byte by byte for the reader and writer tests, and a
// reader wired to an in-memory driver that records the reader's events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "net/rtmp/ChunkStreamReader.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "net/rtmp/ChunkChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/RtmpWireDriver.h"

namespace rtmptest {

struct ChunkBytes {
    std::vector<uint8_t> bytes;

    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void be24(uint32_t v) { u8(v >> 16), u8(v >> 8), u8(v); }
    void be32(uint32_t v) { u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v); }
    void le32(uint32_t v) { u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24); }

    void basic(int format, int32_t id)
    {
        if (id < 64) {
            u8((format << 6) | id);
        } else if (id < 320) {
            u8(format << 6);
            u8(id - 64);
        } else {
            u8((format << 6) | 1);
            u8((id - 64) & 0xFF);
            u8((id - 64) >> 8);
        }
    }
    // A time field of 0xFFFFFF or more goes in the extended time.
    void header0(uint32_t time, uint32_t length, uint8_t type, uint32_t streamId)
    {
        be24(time >= 0xFFFFFF ? 0xFFFFFF : time);
        be24(length);
        u8(type);
        le32(streamId);
        if (time >= 0xFFFFFF)
            be32(time);
    }
    void header1(uint32_t delta, uint32_t length, uint8_t type)
    {
        be24(delta);
        be24(length);
        u8(type);
    }
    void header2(uint32_t delta) { be24(delta); }
    void fill(uint32_t count, uint8_t value)
    {
        bytes.insert(bytes.end(), count, value);
    }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

    // A whole message: a format-0 chunk, then format-3 chunks, each payload
    // at most chunkSize; body byte i is (seed + i) & 0xFF.
    void message(int32_t id, uint32_t time, uint8_t type, uint32_t streamId, uint32_t length, uint32_t chunkSize,
                 uint8_t seed = 0)
    {
        uint32_t done = 0;
        bool first = true;
        do {
            basic(first ? 0 : 3, id);
            if (first)
                header0(time, length, type, streamId);
            else if (time >= 0xFFFFFF)
                be32(time);
            first = false;
            const uint32_t piece = std::min(chunkSize, length - done);
            for (uint32_t i = 0; i < piece; ++i)
                u8(seed + done + i);
            done += piece;
        } while (done < length);
    }
    // A protocol control message of a 4-byte value on chunk stream 2.
    void control(uint8_t type, uint32_t value)
    {
        basic(0, 2);
        header0(0, 4, type, 0);
        be32(value);
    }
    void peerBandwidth(uint32_t value, uint8_t limit)
    {
        basic(0, 2);
        header0(0, 5, 6, 0);
        be32(value);
        u8(limit);
    }
};

// S0 = version, then S1 and S2 of 1536 bytes each (S1 byte i = i * 7).
inline std::vector<uint8_t> serverHandshake(uint8_t version = 3, uint32_t s2Echo = 0, uint32_t s2Server = 0)
{
    std::vector<uint8_t> out;
    out.push_back(version);
    for (uint32_t i = 0; i < 1536; ++i)
        out.push_back(static_cast<uint8_t>(i * 7));
    ChunkBytes s2;
    s2.be32(s2Echo);
    s2.be32(s2Server);
    s2.fill(1528, 0x55);
    out.insert(out.end(), s2.bytes.begin(), s2.bytes.end());
    return out;
}

// One to eight seeded edits: a byte replaced, a bit flipped, a byte
// inserted, or a run of up to 64 bytes cut.
template <class Random>
void mutateBytes(std::vector<uint8_t>& bytes, Random& random)
{
    const int edits = 1 + random() % 8;
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] = static_cast<uint8_t>(random());
            break;
        case 1:
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 2:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
            break;
        default:
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 1 + random() % 64)));
            break;
        }
    }
}

struct ReaderEventRecord {
    int event;
    uintptr_t argument;
    uint32_t second;
    std::vector<uint8_t> payload;  // of a message argument
    int8_t type = 0;
};

// A reader over an in-memory driver. Events are recorded and, when a writer
// is attached, passed on to it as the transport would.
struct ReaderHarness {
    testsupport::RtmpWireDriver driver;
    ChunkStreamReader reader{nullptr};
    ChunkStreamWriter* writer = nullptr;
    std::vector<ReaderEventRecord> events;

    ReaderHarness()
    {
        reader.setReadFunction(&testsupport::RtmpWireDriver::readFunction, &driver);
        reader.setEventFunction(&ReaderHarness::onEvent, this);
    }

    static bool onEvent(void* context, int event, uintptr_t argument, uint32_t second)
    {
        auto* self = static_cast<ReaderHarness*>(context);
        ReaderEventRecord record{event, argument, second, {}, 0};
        const bool messageArgument = event == 1 || event == 2 || event == 5 || event == 9;
        if (messageArgument && argument) {
            auto* message = reinterpret_cast<WKMessage*>(argument);
            record.payload.assign(message->data(), message->data() + message->dataSize());
            record.type = message->type();
        }
        if (event == 7 || event == 8)
            record.payload.assign(reinterpret_cast<const uint8_t*>(argument),
                                  reinterpret_cast<const uint8_t*>(argument) + 1536);
        self->events.push_back(record);
        if (self->writer)
            return self->writer->handleReaderEvent(event, argument, second);
        if (event == 1)
            deleteMessage(reinterpret_cast<WKMessage*>(argument));
        return true;
    }

    // Reads as a transport does: again after every message and after every
    // null answer while bytes are still buffered. The messages are the
    // caller's.
    std::vector<WKMessage*> drain()
    {
        std::vector<WKMessage*> out;
        for (;;) {
            bool more = false;
            if (WKMessage* message = reader.readMessage(&more))
                out.push_back(message);
            else if (!more || reader.error())
                break;
        }
        return out;
    }
    int count(int event) const
    {
        int n = 0;
        for (const auto& record : events)
            n += record.event == event;
        return n;
    }
};

inline void deleteAll(std::vector<WKMessage*>& messages)
{
    for (WKMessage* message : messages)
        deleteMessage(message);
    messages.clear();
}

// A reader past its handshake, fed in pieces of the given size.
struct ChunkReaderRig : ReaderHarness {
    explicit ChunkReaderRig(uint32_t piece = 1000)
    {
        driver.setReadPieces(piece, piece);
        driver.push(rtmptest::serverHandshake());
        auto none = drain();
        EXPECT_TRUE(none.empty());
        events.clear();
    }
};

inline bool bodyIs(const WKMessage* message, uint32_t length, uint8_t seed)
{
    if (message->dataSize() != length)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        if (message->data()[i] != static_cast<uint8_t>(seed + i))
            return false;
    }
    return true;
}

// A writer past its handshake, writing into a driver.
struct WriterRig {
    ScopedManualClock clock{7000 * 1000000ull};
    testsupport::RtmpWireDriver out;
    ChunkStreamWriter writer{nullptr};

    WriterRig()
    {
        writer.setWriteFunction(&testsupport::RtmpWireDriver::writeFunction, &out);
        bool wrote = false;
        writer.writeNext(&wrote);
        auto s1 = rtmptest::serverHandshake();
        writer.onPeerS1(s1.data() + 1, 0);
        writer.writeNext(&wrote);
        EXPECT_EQ(writer.link().handshakeState, ChunkStreamWriter::kHandshakeDone);
        out.takeWritten();
    }
    // Writes until nothing more goes out; returns the messages given back.
    std::vector<WKMessage*> run(int limit = 100000)
    {
        std::vector<WKMessage*> done;
        for (int i = 0; i < limit; ++i) {
            bool wrote = false;
            WKMessage* message = writer.writeNext(&wrote);
            if (message)
                done.push_back(message);
            else if (!wrote)
                break;
        }
        return done;
    }
};

// A source over a list of prepared messages with their reported times.
struct ListSource {
    std::vector<std::pair<WKMessage*, uint32_t>> items;
    size_t next = 0;

    ~ListSource()
    {
        for (size_t i = next; i < items.size(); ++i)
            deleteMessage(items[i].first);
    }
    void add(int8_t type, uint32_t length, uint32_t time, uint32_t streamId = 0, uint8_t seed = 0)
    {
        WKMessage* message = WKMessage::create(length);
        for (uint32_t i = 0; i < length; ++i)
            message->data()[i] = static_cast<uint8_t>(seed + i);
        message->setDataSize(length);
        message->setType(type);
        message->setStreamId(streamId);
        message->setTimestamp(time);
        items.emplace_back(message, time);
    }
    static WKMessage* take(void* context, int32_t, uint32_t* streamId, uint32_t* time)
    {
        auto* self = static_cast<ListSource*>(context);
        if (self->next == self->items.size())
            return nullptr;
        auto [message, reported] = self->items[self->next++];
        *streamId = message->streamId();
        *time = reported;
        return message;
    }
};

inline ChunkChannel* addSourceChannel(ChunkStreamWriter& writer, ListSource& source, uint32_t weight = 10)
{
    auto* channel = new ChunkChannel();
    channel->setSource(&ListSource::take, &source);
    EXPECT_TRUE(writer.addChannel(channel, weight, 2));
    return channel;
}

}  // namespace rtmptest
