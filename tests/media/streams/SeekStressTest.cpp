// In-buffer seeks and frame steps under load: script's seeks and steps on
// the player thread while the receive thread pushes media, random command
// frames and H.264 packet types at the intake between seeks, and a queue of
// a hundred thousand messages each way, all in bounded time.
#include "tests/media/streams/SeekFixture.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace streamtest {
namespace {

using SeekStressTest = SeekFixture;
using Clock = std::chrono::steady_clock;

// Matches by prefix, since rfind with position 0 succeeds only at the start of the string. An
// event that carries more text after its code still counts.
int countOf(const std::vector<std::string>& events, const char* code)
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [code](const std::string& e) {
        return e.rfind(code, 0) == 0;
    }));
}

// Two threads share one queue. The receive thread only appends, while the test's own thread plays,
// seeks and steps. The pushes needed grow with k, so neither side can finish before the other has
// begun.
TEST_F(SeekStressTest, SeeksAndStepsWhileTheReceiveThreadPushesMedia)
{
    constexpr int kOperations = 1000;
    NetStream* stream = seekingStream(2000);
    stream->backBufferTimeMs = 4000;
    StreamPlaybackQueue& queue = stream->playback;
    receiveClip(stream, 7, 2000, true);
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> pushed{0};
    std::thread receive([&] {
        while (!go.load())
            std::this_thread::yield();
        // Goes on from the clip, which ends at 2000, at the same 40 ms spacing. The cap of 3000
        // pushes ends the thread even without stop, and it lies above the 1998 pushes the last
        // operation waits for, so that wait cannot hang.
        for (uint32_t t = 2040; !stop.load() && pushed.load() < 3 * kOperations; t += 40) {
            // A key frame falls on each full second (3000, 4000 and so on), the rest are inter
            // frames. Audio joins every fifth frame and is not counted in pushed.
            queue.append(t % 1000 == 0 ? h264At(t, 1, 1, 40) : h264At(t, 2, 1, 40), false);
            if (t % 200 == 0)
                queue.append(audioAt(t), false);
            pushed.fetch_add(1);
        }
    });
    std::mt19937 random(196);
    go.store(true);
    const auto start = Clock::now();
    int seeks = 0, done = 0;
    for (int k = 0; k < kOperations; ++k) {
        // Each operation waits for the receive thread to be two messages
        // further on, so the two always overlap.
        while (pushed.load() < static_cast<uint32_t>(2 * k))
            std::this_thread::yield();
        playVideo(stream, static_cast<int>(random() % 4));
        const int32_t current = queue.currentVideoTime < 0 ? 0 : queue.currentVideoTime;
        // Takes up what playVideo raised, so that the counts below belong to this one operation.
        report(stream);
        if (random() % 3 == 0) {
            // From -10 to 10, zero included.
            const int64_t frames = static_cast<int64_t>(random() % 21) - 10;
            stream->step(frames, nullptr, 0);
            const std::vector<std::string> heard = report(stream);
            EXPECT_LE(countOf(heard, "NetStream.Step.Notify"), 1) << k;
            EXPECT_EQ(countOf(heard, "NetStream.Seek.Notify"), 0) << k;
        } else {
            // Spans 3000 ms before the current time to 1999 ms after it: at 5000 the target lies
            // in 2000 to 6999. The clamp keeps an early target from wrapping in the unsigned cast.
            const uint32_t target = static_cast<uint32_t>(std::max<int64_t>(0, current - 3000 + static_cast<int64_t>(random() % 5000)));
            // A target equal to the current time counts as forward. Either result is accepted, but
            // the notification must agree with it: one when the buffer served the seek, none when
            // it did not.
            const bool inBuffer = stream->seekInBuffer(target, nullptr, 0, target >= static_cast<uint32_t>(current), false);
            ++seeks;
            done += inBuffer;
            const std::vector<std::string> heard = report(stream);
            EXPECT_EQ(countOf(heard, "NetStream.Seek.Notify"), inBuffer ? 1 : 0) << k << " to " << target;
        }
        // The client-side seek the decoding path would run ends here.
        stream->clientSeekActive = 0;
        // The receive thread may be in the middle of an append. Without the lock the lists could
        // change while they are compared with their counters.
        rtmpwire::SectionScope hold(queue.lock());
        ASSERT_TRUE(countersMatch(queue)) << k;
        ASSERT_TRUE(backListsLinked(queue)) << k;
    }
    stop.store(true);
    receive.join();
    // The first seeks land in the clip queued before the thread started.
    EXPECT_GT(done, 0) << seeks;
    EXPECT_GE(pushed.load(), static_cast<uint32_t>(2 * (kOperations - 1)));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(120));
}

// Everything runs on one thread from a fixed seed, so a failing round and step come back on every
// run. The generator is shared by all rounds, so a later round can be reached only through the
// earlier ones.
TEST_F(SeekStressTest, RandomCommandFramesAtTheIntakeWhileSeeksRun)
{
    std::mt19937 random(4242);
    const auto start = Clock::now();
    for (int round = 0; round < 200; ++round) {
        NetStream* stream = seekingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        queue.awaitKeyFrame = 0;
        uint32_t t = 0;
        for (int k = 0; k < 1500; ++k) {
            // The increment may be 0, so neighbouring messages can share a timestamp.
            t += random() % 50;
            const uint32_t choice = random() % 10;
            std::vector<uint8_t> payload(random() % 8, 0);
            for (uint8_t& b : payload)
                b = static_cast<uint8_t>(random());
            WKMessage* m = nullptr;
            if (choice == 0) {
                m = mediaMessage(WKMessage::kTypeOwnRule, t, payload);
            } else if (choice <= 2) {
                // A command frame of any command byte, of any codec.
                payload.resize(std::max<size_t>(payload.size(), 1 + random() % 2));
                // The high nibble 5 marks a command frame and the low one is any codec. The resize
                // above guarantees at least one byte for this write, even when the random payload
                // was empty.
                payload[0] = static_cast<uint8_t>(0x50 | (random() % 16));
                if (payload.size() > 1)
                    payload[1] = static_cast<uint8_t>(random() % 6);
                m = mediaMessage(WKMessage::kTypeVideo, t, payload);
            } else if (choice <= 6) {
                // H.264 of packet types 0 to 5, any frame type, short or long.
                payload.resize(random() % 2 ? payload.size() : 24);
                // Half the payloads keep their 0 to 7 bytes, so empty and truncated H.264 messages
                // reach the intake too. Frame type 5 is among the choices, which makes some of
                // these command frames.
                if (!payload.empty())
                    payload[0] = static_cast<uint8_t>((random() % 6) << 4 | 7);
                if (payload.size() > 1)
                    payload[1] = static_cast<uint8_t>(random() % 6);
                m = mediaMessage(WKMessage::kTypeVideo, t, payload);
            } else if (choice == 7) {
                m = videoAt(t, 1 + random() % 3, 2);
            } else {
                m = audioAt(t, random() % 12);
            }
            queue.append(m, false);
            switch (random() % 8) {
            case 0:
                playVideo(stream, static_cast<int>(random() % 8));
                break;
            case 1:
                // The forward flag is drawn apart from the target, so it may contradict the real
                // direction.
                stream->seekInBuffer(t > 600 ? t - random() % 600 : 0, nullptr, 0, random() % 2, false);
                break;
            case 2:
                stream->step(static_cast<int64_t>(random() % 9) - 4, nullptr, 0);
                break;
            case 3:
                // The state stays until this case is drawn again, so later seeks and steps run
                // paused as well.
                stream->paused = static_cast<uint8_t>(random() % 2);
                break;
            case 4:
                queue.dropVideoCommandFrames();
                break;
            case 5:
                queue.rewindToKeyFrame();
                break;
            case 6:
                // Whatever is at the head is handed over, command frame or not, even a message
                // without data.
                if (WKMessage* head = queue.lists[WKMessage::kKindVideo].head)
                    queue.handleVideoCommandFrame(head, random() % 2);
                break;
            default:
                break;
            }
            ASSERT_TRUE(countersMatch(queue)) << round << "/" << k;
            ASSERT_TRUE(backListsLinked(queue)) << round << "/" << k;
        }
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(120));
}

// 200000 frames 10 ms apart cover 2000 s, with a key frame every 50 s. Half are played, and the
// back-buffer time of 100000 s exceeds the whole span.
TEST_F(SeekStressTest, AHundredThousandMessagesEachWaySeekAndStepInBoundedTime)
{
    NetStream* stream = seekingStream(1000);
    stream->backBufferTimeMs = 100000000;
    StreamPlaybackQueue& queue = stream->playback;
    constexpr uint32_t kMessages = 100000;
    for (uint32_t k = 0; k < 2 * kMessages; ++k)
        queue.append(h264At(k * 10, k % 5000 == 0 ? 1 : 2, 1, 20, 8), false);
    playVideo(stream, kMessages);
    ASSERT_EQ(queue.countOfKind(WKMessage::kKindVideo), kMessages);
    // Started after the filling, so the limit covers the seeks and steps alone. Scanning a list of
    // 100000 once per message would take 10^10 visits.
    const auto start = Clock::now();
    std::mt19937 random(7);
    for (int k = 0; k < 40; ++k) {
        const uint32_t target = static_cast<uint32_t>(random() % (2 * kMessages * 10));
        stream->seekInBuffer(target, nullptr, 0, random() % 2, false);
        stream->clientSeekActive = 0;
    }
    // The extremes ask for far more frames than either side holds, and INT32_MIN has no positive
    // counterpart in 32 bits. The steps of 50000 stay within the size of one half.
    for (int64_t frames : {int64_t{INT32_MIN}, int64_t{INT32_MAX}, int64_t{-50000}, int64_t{50000}})
        stream->step(frames, nullptr, 0);
    EXPECT_EQ(queue.stepTarget(INT32_MIN), StreamPlaybackQueue::kNone);
    EXPECT_EQ(queue.stepTarget(INT32_MAX), StreamPlaybackQueue::kNone);
    EXPECT_TRUE(countersMatch(queue));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
}  // namespace streamtest
