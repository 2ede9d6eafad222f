// Streams that seek inside their buffer: a playing stream whose server
// offers in-buffer seeking, builders of H.264 messages with composition
// offsets, of command frames and of "onMetaData" messages, the playing of
// queued messages into the back buffer as the decoding path does, and
// compact descriptions of the lists with the recount of their
// counters done here, apart from the queue's own.
#pragma once

#include "media/streams/StreamBackBuffer.h"
#include "tests/media/streams/PlaybackFixture.h"

#include <string>
#include <vector>

namespace streamtest {

// H.264 video: frame type (1 key, 2 inter), packet type (0 header, 1 coded
// frame, 2 end of sequence), a composition offset in bytes 2 to 4.
inline WKMessage* h264At(uint32_t timestamp, int frameType = 2, int packetType = 1, int32_t offset = 0,
                         uint32_t size = 24)
{
    std::vector<uint8_t> payload(size, 0x33);
    if (size > 0)
        payload[0] = static_cast<uint8_t>(frameType << 4 | 7);
    if (size > 1)
        payload[1] = static_cast<uint8_t>(packetType);
    if (size >= 5) {
        const uint32_t raw = static_cast<uint32_t>(offset) & 0xFFFFFF;
        payload[2] = static_cast<uint8_t>(raw >> 16);
        payload[3] = static_cast<uint8_t>(raw >> 8);
        payload[4] = static_cast<uint8_t>(raw);
    }
    return mediaMessage(WKMessage::kTypeVideo, timestamp, payload);
}

inline WKMessage* commandFrameAt(uint32_t timestamp, uint8_t command, int codec = 7)
{
    return mediaMessage(WKMessage::kTypeVideo, timestamp, {static_cast<uint8_t>(0x50 | codec), command});
}

// An AMF0 data message: the name, then a number.
inline WKMessage* namedDataAt(uint32_t timestamp, const std::string& name)
{
    std::vector<uint8_t> payload{0x02, 0x00, static_cast<uint8_t>(name.size())};
    payload.insert(payload.end(), name.begin(), name.end());
    payload.insert(payload.end(), {0x00, 0x40, 0x24, 0, 0, 0, 0, 0, 0});
    return mediaMessage(18, timestamp, payload);
}

inline WKMessage* aacAt(uint32_t timestamp, bool header)
{
    return mediaMessage(WKMessage::kTypeAudio, timestamp, {0xAF, static_cast<uint8_t>(header ? 0 : 1), 0x12, 0x10});
}

inline int32_t offsetOf(const WKMessage* m)
{
    const uint32_t raw = static_cast<uint32_t>(m->data()[2]) << 16 | static_cast<uint32_t>(m->data()[3]) << 8 |
                         m->data()[4];
    return (raw & 0x800000u) ? static_cast<int32_t>(raw | 0xFF000000u) : static_cast<int32_t>(raw);
}

// One message as "name@stamp": cmd<N> for command frames, seq, eos and
// nal<frame type> for H.264, v<frame type> for other video, a<size> for
// audio, d for data.
inline std::string describe(const WKMessage* m)
{
    const uint8_t* p = m->data();
    const uint32_t size = m->dataSize();
    std::string name;
    if (m->type() == WKMessage::kTypeVideo) {
        const int frameType = size ? p[0] >> 4 : -1;
        const int codec = size ? p[0] & 15 : -1;
        if (frameType == 5 && size > 1)
            name = "cmd" + std::to_string(p[1]);
        else if (codec == 7 && size > 1)
            name = p[1] == 0 ? "seq" : p[1] == 2 ? "eos" : "nal" + std::to_string(frameType);
        else
            name = "v" + std::to_string(frameType);
    } else if (m->type() == WKMessage::kTypeAudio) {
        name = "a" + std::to_string(size);
    } else {
        name = "d";
    }
    return name + "@" + std::to_string(m->timestamp());
}

inline std::vector<uint32_t> stampsOf(const StreamMessageList& list)
{
    std::vector<uint32_t> stamps;
    for (const WKMessage* m = list.head; m; m = m->next)
        stamps.push_back(m->timestamp());
    return stamps;
}

inline std::vector<std::string> describeList(const StreamMessageList& list)
{
    std::vector<std::string> out;
    for (const WKMessage* m = list.head; m; m = m->next)
        out.push_back(describe(m));
    return out;
}

// The counters of a forward video list counted here: H.264 coded frames
// (DataSize above 3, codec 7, packet type 1) and ends of sequence, and the
// command frames (frame type 5, DataSize above 1) with command 0 (seek
// start) and 1 (seek end); command frames are no H.264 frames.
struct VideoCounts {
    uint32_t codedFrames = 0;
    uint32_t endings = 0;
    uint32_t seekStarts = 0;
    uint32_t seekEnds = 0;
};
inline VideoCounts countVideo(const StreamMessageList& list)
{
    VideoCounts counts;
    for (const WKMessage* m = list.head; m; m = m->next) {
        const uint8_t* p = m->data();
        if (m->type() != WKMessage::kTypeVideo || m->dataSize() < 2)
            continue;
        if ((p[0] >> 4) == 5) {
            counts.seekStarts += p[1] == 0;
            counts.seekEnds += p[1] == 1;
        } else if ((p[0] & 15) == 7) {
            counts.endings += p[1] == 2;
            counts.codedFrames += p[1] == 1 && m->dataSize() > 3;
        }
    }
    return counts;
}

// Whether every back list is linked both ways and in time order.
inline bool backListsLinked(const StreamPlaybackQueue& queue)
{
    for (const StreamMessageList& list : queue.backLists) {
        const WKMessage* before = nullptr;
        for (const WKMessage* m = list.head; m; before = m, m = m->next) {
            if (m->previous != before || (before && before->timestamp() > m->timestamp()))
                return false;
        }
        if (list.tail != before)
            return false;
    }
    return true;
}

// A clip appended as received: video every 40 ms with a key frame every
// second (H.264 with a sequence header first and composition offsets of 40,
// or Sorenson), audio every 100 ms when asked, up to end ms.
inline void receiveClip(NetStream* stream, int codec, uint32_t end, bool audio = false)
{
    StreamPlaybackQueue& queue = stream->playback;
    if (codec == 7)
        queue.append(h264At(0, 1, 0), false);
    for (uint32_t t = 0; t <= end; t += 40) {
        const int frameType = t % 1000 == 0 ? 1 : 2;
        queue.append(codec == 7 ? h264At(t, frameType, 1, 40) : videoAt(t, frameType, codec), false);
        if (audio && t % 100 == 0)
            queue.append(audioAt(t), false);
        if (audio && t % 100 == 80)
            queue.append(audioAt(t + 20), false);
    }
}

class SeekFixture : public PlaybackFixture {
protected:
    // A playing stream whose server offers in-buffer seeking, with
    // in-buffer seek on and recorded content.
    NetStream* seekingStream(uint32_t bufferTimeMs = 4000)
    {
        connection->serverCapabilities = 0x40;
        NetStream* stream = playingStream(bufferTimeMs);
        stream->setInBufferSeek(true);
        stream->playback.recordedContent = 1;
        return stream;
    }
    // The same stream made by the native constructor (its "onStatus"
    // records into codes).
    NetStream* constructedSeekingStream(uint32_t bufferTimeMs, ScriptObject** object = nullptr)
    {
        connection->serverCapabilities = 0x40;
        NetStream* stream = construct(object);
        stream->mode = NetStream::kModePlaying;
        stream->setBufferTime(bufferTimeMs, false);
        stream->setInBufferSeek(true);
        stream->playback.recordedContent = 1;
        return stream;
    }
    // Appends, then plays count video messages into the back buffer as the
    // decoding path does (the audio and data before the next video go
    // with them).
    void playVideo(NetStream* stream, int count)
    {
        StreamPlaybackQueue& queue = stream->playback;
        for (int k = 0; k < count; ++k) {
            WKMessage* video = queue.lists[WKMessage::kKindVideo].head;
            if (!video)
                return;
            for (int kind : {WKMessage::kKindAudio, WKMessage::kKindData}) {
                while (queue.lists[kind].head && queue.lists[kind].head->timestamp() <= video->timestamp()) {
                    WKMessage* taken = queue.takeMessage(kind);
                    stream->addToBackBufferIfPossible(taken, false);
                    deleteMessage(taken);
                }
            }
            WKMessage* taken = queue.takeMessage(WKMessage::kKindVideo);
            queue.currentVideoTime = static_cast<int32_t>(taken->timestamp());
            stream->addToBackBufferIfPossible(taken, false);
            deleteMessage(taken);
        }
    }
    // Appends the messages in order (as received).
    static void receive(NetStream* stream, std::vector<WKMessage*> messages)
    {
        for (WKMessage* m : messages)
            stream->playback.append(m, false);
    }
    // The queue's counters against the recount done here, and its back
    // bytes against its own recount.
    static ::testing::AssertionResult countersMatch(StreamPlaybackQueue& queue)
    {
        // The back bytes kept as messages come and go against a recount.
        const uint64_t kept = queue.backBufferBytes;
        queue.recountBackBytes();
        if (kept != queue.backBufferBytes)
            return ::testing::AssertionFailure() << "back bytes " << kept << " (recount " << queue.backBufferBytes << ")";
        const VideoCounts counts = countVideo(queue.lists[WKMessage::kKindVideo]);
        if (counts.codedFrames == queue.nalUnitCount && counts.endings == queue.endOfSequenceCount &&
            counts.seekStarts == queue.seekStartFrameCount && counts.seekEnds == queue.seekEndFrameCount)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "coded frames " << queue.nalUnitCount << " (recount " << counts.codedFrames << "), endings "
               << queue.endOfSequenceCount << " (recount " << counts.endings << "), seek starts "
               << queue.seekStartFrameCount << " (recount " << counts.seekStarts << "), seek ends "
               << queue.seekEndFrameCount << " (recount " << counts.seekEnds << ")";
    }
};

}  // namespace streamtest
