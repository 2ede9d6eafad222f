// The playback queue between its threads: the receive thread fills it, the
// player thread resets, drains and reports, and the mixer thread reads it
// under the mixer's lock. The mixer's lock comes before the queue's, so the
// buffer-full notice, which restarts the mixer's output under the mixer's
// lock, must not run under the queue's lock (the tsan preset checks the
// order; a plain run would hang on an inversion).
#include "tests/media/streams/PlaybackFixture.h"

#include <atomic>
#include <thread>

namespace streamtest {
namespace {

using rtmpwire::SectionScope;

// The player's answers with a mixer lock that the buffer-full notice takes.
class MixerPlayer final : public StreamPlayerServices {
public:
    explicit MixerPlayer(SoundPlayerServices* sound) : sound(sound) {}
    SoundPlayerServices* streamSoundServices() override { return sound; }
    VideoPlayerServices* streamVideoServices() override { return nullptr; }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom) override { return nullptr; }
    void streamRequestQuit() override {}
    void streamBufferFull() override
    {
        SectionScope hold(mixerLock);
        fulls.fetch_add(1);
    }
    SoundPlayerServices* sound;
    CriticalSection mixerLock;
    std::atomic<int> fulls{0};
};

using PlaybackThreadsTest = PlaybackFixture;

bool bufferingNow(StreamPlaybackQueue& queue)
{
    SectionScope hold(queue.lock());
    return queue.buffering != 0;
}

TEST_F(PlaybackThreadsTest, FillingResettingAndMixingKeepTheLockOrder)
{
    // The real clock: the threads run as they are scheduled.
    clock.reset();
    constexpr int kFills = 10000;
    MixerPlayer mixer(&players->sound);
    auto* stream = new NetStream(&mixer, connection, nullptr);
    connection->addStream(stream);
    stream->mode = NetStream::kModePlaying;
    stream->setBufferTime(100, false);
    StreamPlaybackQueue& queue = stream->playback;
    std::atomic<bool> done{false};
    std::thread receive([&] {
        uint32_t time = 0;
        for (int k = 0; k < kFills; ++k) {
            // The player thread's reset makes it buffer again.
            while (!bufferingNow(queue))
                std::this_thread::yield();
            queue.append(audioAt(time), false);
            queue.append(audioAt(time + 100), false);
            time += 200;
        }
    });
    std::thread mix([&] {
        while (!done.load()) {
            SectionScope mixing(mixer.mixerLock);
            SectionScope hold(queue.lock());
            (void)queue.catchUpInterval();
        }
    });
    int resets = 0;
    while (resets < kFills) {
        if (mixer.fulls.load() > resets) {
            queue.reset(false, false);
            ++resets;
        }
        queue.reportStatus(stream);
        std::this_thread::yield();
    }
    receive.join();
    done.store(true);
    mix.join();
    EXPECT_EQ(mixer.fulls.load(), kFills);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindAudio), 0u);
    delete stream;
}

// Sixty seconds of media pushed at once by the receive thread while the
// player thread plays them out on an injected clock and reports every tick,
// and appends FLV bytes to a second stream: every stream hears Full before
// any Empty, never two of either in a row, and nothing leaks (asan).
TEST_F(PlaybackThreadsTest, ReceivedAndAppendedStreamsPlayOutWithAConsistentEventOrder)
{
    // The notice of a full buffer comes from both threads: the mixer
    // stand-in counts it under its lock.
    MixerPlayer mixer(&players->sound);
    auto* receivedMade = new NetStream(&mixer, connection, nullptr);
    connection->addStream(receivedMade);
    NetStream* received = playingStream(2000, receivedMade);
    std::vector<std::string> receivedEvents;
    std::atomic<bool> receiveDone{false};
    std::thread receive([&] {
        for (uint32_t t = 0; t < 60000; t += 20) {
            if (t % 40 == 0)
                received->playback.append(videoAt(t, t % 2000 == 0 ? 1 : 2), false);
            received->playback.append(audioAt(t), false);
            if (t % 1000 == 0)
                std::this_thread::yield();
        }
        receiveDone.store(true);
    });
    FlvWriter flv;
    for (uint32_t t = 0; t < 20000; t += 40) {
        flv.video(t, t % 1000 == 0 ? 1 : 2);
        flv.audio(t);
    }
    std::vector<std::string> appendedEvents;
    auto* appended = new SeekPointStream(&mixer, connection, nullptr);
    connection->addStream(appended);
    playingStream(2000, appended);
    appended->dataGenerationMode = 1;
    size_t appendedAt = 0;
    uint32_t playHead[2] = {0, 0};
    auto play = [&](NetStream* stream, uint32_t& head, std::vector<std::string>& into) {
        StreamPlaybackQueue& queue = stream->playback;
        {
            SectionScope hold(queue.lock());
            if (!queue.buffering) {
                head += 20;
                for (int kind : {WKMessage::kKindAudio, WKMessage::kKindVideo}) {
                    while (queue.lists[kind].head && queue.lists[kind].head->timestamp() <= head)
                        queue.popHead(kind);
                }
            }
            if (!queue.buffering && !queue.lists[WKMessage::kKindAudio].head)
                queue.enterBuffering();
        }
        events.clear();
        queue.reportStatus(stream);
        into.insert(into.end(), events.begin(), events.end());
    };
    // Ticks run until all media arrived and both streams played what they
    // could (each then buffers again), however the receive thread was
    // scheduled meanwhile.
    auto settled = [&] {
        if (!receiveDone.load() || appendedAt < flv.bytes.size())
            return false;
        for (NetStream* stream : {received, static_cast<NetStream*>(appended)}) {
            SectionScope hold(stream->playback.lock());
            if (!stream->playback.buffering)
                return false;
        }
        return true;
    };
    for (int tick = 0; tick < 10000000 && !settled(); ++tick) {
        advance(20);
        if (appendedAt < flv.bytes.size()) {
            const size_t n = std::min<size_t>(997, flv.bytes.size() - appendedAt);
            appended->appendBytes(flv.bytes.data() + appendedAt, static_cast<uint32_t>(n));
            appendedAt += n;
        }
        play(received, playHead[0], receivedEvents);
        play(appended, playHead[1], appendedEvents);
    }
    receive.join();
    play(received, playHead[0], receivedEvents);
    play(appended, playHead[1], appendedEvents);
    for (const auto* list : {&receivedEvents, &appendedEvents}) {
        ASSERT_FALSE(list->empty());
        EXPECT_EQ(list->front(), "NetStream.Buffer.Full");
        for (size_t k = 1; k < list->size(); ++k)
            EXPECT_NE((*list)[k], (*list)[k - 1]) << "event " << k << " of " << ::testing::PrintToString(*list);
    }
    // The mixer stand-in goes with this scope: so do its streams.
    delete received;
    delete appended;
}

}  // namespace
}  // namespace streamtest
