// Playing streams for the playback queue's tests: a classic stream whose
// "onStatus" records code and description, a process clock that only the
// test moves (the manual clock), builders of media messages in the FLV payload conventions
// and of FLV byte streams, and a stream that records its seek points.
#pragma once

#include "tests/media/streams/StreamNatives.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/core/ElapsedClock.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace streamtest {

// A message of type with the payload bytes.
inline WKMessage* mediaMessage(int8_t type, uint32_t timestamp, const std::vector<uint8_t>& payload,
                               uint32_t streamId = 1)
{
    WKMessage* message = WKMessage::create(static_cast<uint32_t>(payload.size()));
    message->setType(type);
    message->setDataSize(static_cast<uint32_t>(payload.size()));
    message->setTimestamp(timestamp);
    message->setStreamId(streamId);
    if (!payload.empty())
        std::memcpy(message->data(), payload.data(), payload.size());
    return message;
}

// Audio: format byte 0x22 (MP3) and size - 1 body bytes.
inline WKMessage* audioAt(uint32_t timestamp, uint32_t size = 10, uint8_t formatByte = 0x22)
{
    std::vector<uint8_t> payload(size, 0x55);
    if (size)
        payload[0] = formatByte;
    return mediaMessage(WKMessage::kTypeAudio, timestamp, payload);
}

// Video: frame type and codec in byte 0, for H.264 the packet type in byte 1.
inline WKMessage* videoAt(uint32_t timestamp, int frameType = 1, int codec = 2, int packetType = 1,
                          uint32_t size = 20)
{
    std::vector<uint8_t> payload(size, 0);
    if (size > 0)
        payload[0] = static_cast<uint8_t>(frameType << 4 | codec);
    if (size > 1 && codec == 7)
        payload[1] = static_cast<uint8_t>(packetType);
    for (uint32_t k = 2; k < size; ++k)
        payload[k] = static_cast<uint8_t>(timestamp + k);
    return mediaMessage(WKMessage::kTypeVideo, timestamp, payload);
}

// An FLV byte stream built tag by tag.
class FlvWriter {
public:
    explicit FlvWriter(uint8_t flags = 0x05, uint32_t dataOffset = 9)
    {
        bytes = {'F', 'L', 'V', 1, flags};
        pushBigEndian(dataOffset, 4);
        for (uint32_t k = 9; k < dataOffset; ++k)
            bytes.push_back(0xEE);
        pushBigEndian(0, 4);
    }
    // Appends a tag; answers the offset of its first header byte.
    size_t tag(uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& payload, uint32_t streamId = 0)
    {
        const size_t start = bytes.size();
        bytes.push_back(type);
        pushBigEndian(static_cast<uint32_t>(payload.size()), 3);
        pushBigEndian(timestamp & 0xFFFFFF, 3);
        bytes.push_back(static_cast<uint8_t>(timestamp >> 24));
        pushBigEndian(streamId, 3);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        pushBigEndian(static_cast<uint32_t>(payload.size() + 11), 4);
        return start;
    }
    size_t video(uint32_t timestamp, int frameType, int codec = 2, uint32_t size = 16, int packetType = 1)
    {
        std::vector<uint8_t> payload(size, static_cast<uint8_t>(timestamp));
        if (size)
            payload[0] = static_cast<uint8_t>(frameType << 4 | codec);
        if (size > 1 && codec == 7)
            payload[1] = static_cast<uint8_t>(packetType);
        return tag(9, timestamp, payload);
    }
    size_t audio(uint32_t timestamp, uint32_t size = 8)
    {
        std::vector<uint8_t> payload(size, 0x11);
        if (size)
            payload[0] = 0x22;
        return tag(8, timestamp, payload);
    }
    void pushBigEndian(uint32_t value, int count)
    {
        for (int k = count - 1; k >= 0; --k)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    }
    std::vector<uint8_t> bytes;
};

// A stream that records the seek points of its appended bytes.
class SeekPointStream final : public NetStream {
public:
    using NetStream::NetStream;
    void seekPointReached(uint32_t timestamp, uint64_t offset) override { seekPoints.emplace_back(timestamp, offset); }
    std::vector<std::pair<uint32_t, uint64_t>> seekPoints;
};

class PlaybackFixture : public NativesFixture {
protected:
    void SetUp() override
    {
        NativesFixture::SetUp();
        // Well after the process clock's start, so times below stay positive.
        clock.emplace(ElapsedClock::process().startMicroseconds() * 1000 + 5000000000ull);
    }
    void TearDown() override
    {
        NativesFixture::TearDown();
        clock.reset();
    }
    // The process clock moves only here (the test's threads read it).
    void advance(uint64_t milliseconds) { clock->advanceMilliseconds(milliseconds); }

    // A stream in play mode with a classic object that records its status
    // events as "code" or "code|description".
    NetStream* playingStream(uint32_t bufferTimeMs, NetStream* made = nullptr)
    {
        NetStream* stream = made;
        if (!stream) {
            stream = new NetStream(players.get(), connection, nullptr);
            connection->addStream(stream);
        }
        ScriptObject* object = classic->newScriptObject(0);
        classic->keep(object);
        ScriptObject* handler = classic->newFunction([this](NativeCallInfo& info) {
            ScriptObject* infoObject = info.argc ? info.argv[0].toScriptObject() : nullptr;
            std::string text = property(infoObject, "code");
            const std::string description = property(infoObject, "description");
            if (description != "<absent>")
                text += "|" + description;
            events.push_back(text);
            info.result = ScriptAtom::undefined();
        });
        object->setVariableByCString("onStatus", ScriptAtom::object(handler), 0);
        stream->classicObject = object;
        stream->mode = NetStream::kModePlaying;
        stream->setBufferTime(bufferTimeMs, false);
        return stream;
    }
    SeekPointStream* appendingStream(uint32_t bufferTimeMs)
    {
        auto* stream = new SeekPointStream(players.get(), connection, nullptr);
        connection->addStream(stream);
        playingStream(bufferTimeMs, stream);
        stream->dataGenerationMode = 1;
        return stream;
    }
    // Lets the report window pass and reports.
    std::vector<std::string> report(NetStream* stream)
    {
        advance(StreamPlaybackQueue::kReportWindowMs);
        events.clear();
        stream->playback.reportStatus(stream);
        return events;
    }

    std::vector<std::string> events;
    std::optional<ScopedManualClock> clock;
};

}  // namespace streamtest
