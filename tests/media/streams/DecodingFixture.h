// Playing streams that decode: a mixer on the null device whose virtual
// clock is the process clock (the test plays its buffers on its own thread,
// so the mixer's side never runs beside the test), a decompressor that
// records the frames it is given, and Video display objects that consume a
// stream through their timeline.
#pragma once

#include "media/sound/mixer/CSoundChannel.h"
#include "media/streams/StreamSoundLink.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "tests/media/streams/PlaybackFixture.h"

#include <memory>
#include <vector>

namespace streamtest {

// Decodes nothing: every message it is given counts as a decoded frame.
class RecordingDecompressor final : public VideoDecompressor {
public:
    RecordingDecompressor(VideoPlayerServices* services, int32_t codec)
        : VideoDecompressor(services, nullptr), codec(codec)
    {
    }
    int32_t codecId(int32_t index) override { return index == 0 ? codec : -1; }
    bool decompressMessage(SObject*, WKMessage* message, bool, bool defer) override
    {
        frames.push_back(message->timestamp());
        deferred.push_back(defer);
        ++presentedFrames;
        return produce;
    }
    int32_t codec;
    bool produce = true;
    std::vector<uint32_t> frames;
    std::vector<bool> deferred;
};

class DecodingFixture : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        // The null device's clock replaces the manual one: time passes as
        // the test plays buffers or moves it.
        clock.reset();
        harness = std::make_unique<soundtest::MixerHarness>(gc);
        players->mix = &harness->mixer;
    }
    void TearDown() override
    {
        // The streams let go of their channels while the mixer exists.
        for (NetStream* stream : decodingStreams)
            stream->retireSoundChannel();
        players->mix = nullptr;
        harness.reset();
        PlaybackFixture::TearDown();
    }
    void advanceTime(uint64_t milliseconds) { NullAudioOutput::advanceVirtualClock(milliseconds * 1000000ull); }

    // A playing stream with the buffer time whose queue is out of its
    // first buffering (as when its buffer filled).
    NetStream* decodingStream(uint32_t bufferTimeMs)
    {
        NetStream* stream = playingStream(bufferTimeMs);
        decodingStreams.push_back(stream);
        return stream;
    }
    static void markPlaying(NetStream* stream)
    {
        stream->playback.buffering = 0;
        stream->playback.waitForVideo = 0;
        stream->playback.bufferFull = 1;
    }
    // The decompressor the stream keeps (the stream holds its count).
    RecordingDecompressor* giveDecompressor(NetStream* stream, int32_t codec = 2)
    {
        auto* made = new RecordingDecompressor(&players->video, codec);
        made->addRef();
        stream->decompressor = made;
        return made;
    }
    // A Video display object consuming the stream through its timeline.
    SObject* attachVideoNode(NetStream* stream)
    {
        auto* node = new (gc) SObject();
        node->character = &videoCharacter;
        ScriptThread* timeline = newTimeline();
        timeline->setRootNode(node);
        stream->addConsumer(timeline, 0, false);
        return node;
    }
    CSoundChannel* channelOf(NetStream* stream)
    {
        return stream->playback.soundLink ? stream->playback.soundLink->channel : nullptr;
    }

    std::unique_ptr<soundtest::MixerHarness> harness;
    std::vector<NetStream*> decodingStreams;
    SCharacter videoCharacter{nullptr, 1, SCharacter::kVideo, 0};
};

}  // namespace streamtest
