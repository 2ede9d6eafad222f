// The file source with its worker thread: plays that end and close in time,
// ten sources playing, seeking and downloading at once, and the worker's
// wait for ring room before the end of sequence it adds, which must hold no
// lock (a gate holds the worker there while this thread drains the ring).
#include "FileSourceFixture.h"
#include "tests/media/streams/files/MovieSpecs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>

using namespace filesourcetest;
using filesource::FileStream;
using Clock = std::chrono::steady_clock;

namespace {

int stressMilliseconds()
{
    const char* text = std::getenv("ZINTH_FILESOURCE_STRESS_MS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1500;
}

Bytes videoFlv(uint32_t lastTime)
{
    Bytes file = flvHeader();
    addTag(file, 9, 0, avcConfig(1));
    addTag(file, 8, 0, aacConfig(2));
    for (uint32_t t = 0; t <= lastTime; t += 40) {
        addTag(file, 9, t, t % 2000 == 0 ? avcKey(uint8_t(t)) : avcInter(uint8_t(t)));
        addTag(file, 8, t, aacFrame(uint8_t(t)));
    }
    return file;
}

// Drains the ring until the flags show one of bits and at least atLeast
// messages were taken, or the time is up; the messages taken
// are counted. The flags are read before each drain: the worker posts its
// last messages before it sets the end flag, so a drain after the flag was
// seen takes them all (read after the drain, a flag set meanwhile would leave
// messages behind). A seek keeps the end flag of an earlier pass while it
// clears the ring, so a play that seeked may show the flag before the
// messages of its new pass arrive: atLeast waits for them.
bool drainUntil(FileStream& source, uint32_t bits, std::chrono::milliseconds limit, size_t* taken = nullptr,
                size_t atLeast = 0)
{
    const auto end = Clock::now() + limit;
    size_t own = 0;
    size_t* count = taken ? taken : &own;
    while (Clock::now() < end) {
        const bool seen = (source.currentFlags() & bits) != 0;
        *count += drain(source).size();
        if (seen && *count >= atLeast)
            return true;
        std::this_thread::yield();
    }
    return false;
}

class FileSourceThreadsTest : public FileSourceTest {};

TEST_F(FileSourceThreadsTest, AWorkerPlaysToTheEndAndEndsSoonAfterClose)
{
    const std::string path = saved("ten.flv", videoFlv(10000));
    RecordingStream* stream = newRecordingStream();
    files->version = 11;
    auto source = std::make_unique<FileStream>(stream, 11, files.get());
    source->play(fileUrl(path));
    size_t taken = 0;
    ASSERT_TRUE(drainUntil(*source, FileStream::endOfData, std::chrono::seconds(20), &taken));
    taken += drain(*source).size();
    EXPECT_GE(taken, 2u + 2 * 251);
    source->service();
    EXPECT_EQ(stream->codes().front(), "NetStream.Play.Start");
    // The worker now waits on its event; closing ends it at once.
    const auto start = Clock::now();
    source.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(FileSourceThreadsTest, TenSourcesPlaySeekAndDownloadAtOnce)
{
    std::vector<Bytes> movies;
    for (int k = 0; k < 10; ++k)
        movies.push_back(k % 2 ? boxes::buildMovie({boxes::avcTrack(200 + 30 * k), boxes::aacTrack(150)}).file
                               : videoFlv(4000 + 1000 * uint32_t(k)));
    std::mt19937 random(1950);
    const auto end = Clock::now() + std::chrono::milliseconds(stressMilliseconds());
    int rounds = 0;
    while (Clock::now() < end || rounds == 0) {
        ++rounds;
        std::vector<std::unique_ptr<FileStream>> sources;
        std::vector<size_t> sent(10, 0);
        std::vector<size_t> taken(10, 0);
        for (int k = 0; k < 10; ++k) {
            RecordingStream* stream = newRecordingStream();
            sources.push_back(std::make_unique<FileStream>(stream, 11, files.get()));
            if (k < 5) {
                sources[k]->play(fileUrl(saved("local" + std::to_string(k) + (k % 2 ? ".mp4" : ".flv"), movies[k])));
            } else {
                UrlResolution url;
                url.set(("http://127.0.0.1/d" + std::to_string(k)).c_str(), nullptr, false);
                sources[k]->play(url);
            }
        }
        for (int step = 0; step < 400; ++step) {
            const int k = int(random() % 10);
            FileStream& source = *sources[k];
            if (k >= 5 && sent[k] < movies[k].size()) {
                const size_t n = std::min<size_t>(1 + random() % 20000, movies[k].size() - sent[k]);
                source.pushData(movies[k].data() + sent[k], uint32_t(n), int64_t(movies[k].size()));
                sent[k] += n;
                if (sent[k] == movies[k].size())
                    source.pushData(nullptr, 0, 0);
            }
            if (random() % 8 == 0)
                // Inside every file (the shortest lasts 3.5 s): a seek past the
                // end before anything was taken would leave nothing to take.
                source.requestSeek(int32_t(random() % 3500));
            taken[k] += drain(source).size();
            source.service();
        }
        // Every local file, and every download that arrived whole, played.
        for (int k = 0; k < 10; ++k) {
            if (k < 5 || sent[k] == movies[k].size()) {
                drainUntil(*sources[k], FileStream::endOfData, std::chrono::seconds(10), &taken[k], 1);
                EXPECT_GT(taken[k], 0u) << k;
            }
        }
        for (auto& source : sources) {
            const auto start = Clock::now();
            source.reset();
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        }
    }
    EXPECT_GT(rounds, 0);
}

TEST_F(FileSourceThreadsTest, TheWaitForRingRoomBeforeTheAddedEndHoldsNoLock)
{
    Bytes file = flvHeader();
    addTag(file, 9, 0, avcConfig(1));
    addTag(file, 9, 0, avcKey(2));
    addTag(file, 9, 4000, avcInter(3));
    RecordingStream* stream = newRecordingStream();
    auto source = drivenSource(stream, 11);
    source->play(fileUrl(saved("end.flv", file)));
    for (int k = 0; k < 100 && !(source->currentFlags() & FileStream::endOfData); ++k)
        ASSERT_TRUE(source->runPass());
    ASSERT_TRUE(source->currentFlags() & FileStream::endOfData);
    ASSERT_EQ(drain(*source).size(), 3u);
    // Fill the ring to its last free slot: the end of sequence finds no room.
    while (source->freeMessageSlots() > 1) {
        WKMessage* filler = WKMessage::create(1);
        filler->setType(20);
        source->postMessage(filler);
    }
    std::promise<void> atWait;
    std::promise<void> drained;
    std::shared_future<void> drainedSeen = drained.get_future().share();
    bool announced = false;
    // The worker is held at its first wait until the ring is drained: its
    // polling wait would otherwise find room halfway through the drain and
    // add the end of sequence among the fillers.
    source->beforeRingRoomWait = [&] {
        if (!announced) {
            announced = true;
            atWait.set_value();
            drainedSeen.wait();
        }
    };
    source->setPollingWaits(true);
    std::thread worker([&] { source->runPass(); });
    atWait.get_future().wait();
    // The worker is at its wait: this thread takes the source's lock to
    // drain the ring, which it could not if the worker held it.
    const std::vector<Seen> fillers = drain(*source);
    drained.set_value();
    source->wakeWorker();
    worker.join();
    EXPECT_EQ(fillers.size(), 255u);
    const std::vector<Seen> added = drain(*source);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].time, 4001u);
    EXPECT_EQ(added[0].body, (Bytes{0x17, 0x02, 0, 0, 0}));
    source->setPollingWaits(false);
}

}  // namespace
