// A reader thread parses a movie while a writer appends it in random chunk
// sizes, the two handing the source back and forth through a gate. The
// reader keeps its own position across the lock; its final parse equals a
// whole-file parse.
#include "media/streams/files/MP4File.h"
#include "MovieSpecs.h"
#include "RealFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace boxes;

// Whose turn it is: 0 the writer, 1 the reader, 2 done.
class Gate {
public:
    void pass(int to)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_turn = to;
        m_changed.notify_all();
    }
    // The turn is tested under the mutex before any sleep, so a pass() that ran earlier is not
    // lost, and a wake-up meant for the other side just sleeps again.
    void await(int mine)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [&] { return m_turn == mine; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Starting at the writer means the reader's first pass already finds one chunk in the source.
    int m_turn = 0;
};

struct ReaderResult {
    bool complete = false;
    bool stopped = false;
    size_t passes = 0;
    std::vector<MP4File::SampleDescriptor> samples;
    uint64_t messageTotal = 0;
};

ReaderResult parseWhileFilling(BaseIO& io, const Bytes& bytes, uint32_t seed)
{
    std::mt19937 random(seed);
    ReaderResult result;
    Gate gate;
    // A plain bool is enough: it is written while the writer holds the turn and read after
    // await(1), so the gate's mutex orders the two.
    bool finished = false;
    std::thread reader([&] {
        auto file = std::make_unique<MP4File>();
        for (;;) {
            gate.await(1);
            if (finished)
                break;
            // The reader's own position comes back with the lock; the parse
            // reads from the start, and the position it leaves is saved.
            io.lock(true);
            const int64_t saved = io.savedPositionValue();
            int64_t position = -1;
            io.tell(&position);
            EXPECT_EQ(position, saved);
            ++result.passes;
            // Once an outcome is reached parse() is not called again, but the remaining turns
            // still check the position.
            if (!result.complete && !result.stopped) {
                result.complete = file->parse(&io, -1, -1);
                result.stopped = file->stopped;
            }
            io.unlock(true);
            gate.pass(0);
        }
        // Filled in on the reader thread after its loop; the caller may read result only because
        // join() comes before the return.
        if (result.complete) {
            result.messageTotal = file->messageTotal;
            result.samples = streamfiles::allSamples(*file);
        }
    });
    size_t at = 0;
    while (at < bytes.size()) {
        gate.await(0);
        // A step is 1 to 20000 bytes, clamped to what is left: a draw of 7000 with 50 bytes
        // remaining writes 50.
        const size_t step = std::min<size_t>(1 + random() % 20000, bytes.size() - at);
        io.lock(false);
        io.seekTo(0, BaseIO::kFromEnd);
        io.write(bytes.data() + at, int32_t(step));
        io.unlock(false);
        at += step;
        gate.pass(1);
    }
    // Waits for the pass over the last chunk. Setting the flag earlier could end the reader before
    // it had parsed the complete file.
    gate.await(0);
    finished = true;
    gate.pass(1);
    reader.join();
    return result;
}

void expectSameAsWholeParse(const Bytes& bytes, const ReaderResult& result)
{
    auto whole = std::make_unique<MP4File>();
    ASSERT_TRUE(parseBytes(*whole, bytes));
    ASSERT_TRUE(result.complete);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.messageTotal, whole->messageTotal);
    const auto expected = streamfiles::allSamples(*whole);
    // Must stay an ASSERT, because the loop below indexes both lists by the expected count.
    ASSERT_EQ(result.samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.samples[i].offset, expected[i].offset) << i;
        EXPECT_EQ(result.samples[i].size, expected[i].size) << i;
        EXPECT_EQ(result.samples[i].time, expected[i].time) << i;
    }
}

class FillingThreadTest : public ::testing::Test {
protected:
    // Declared before manager, whose initializer takes its path; members are built in declaration
    // order.
    streamfiles::TempFolder folder;
    OSXFileManager manager{folder.path().c_str()};

    void check(const Bytes& bytes)
    {
        {
            MemIO memory;
            memory.open();
            const ReaderResult result = parseWhileFilling(memory, bytes, 21);
            // Fails if the movie fits into a single chunk, as nothing would then have been parsed
            // while incomplete.
            EXPECT_GT(result.passes, 1u);
            expectSameAsWholeParse(bytes, result);
        }
        TempFileIO temp(&manager);
        ASSERT_TRUE(temp.open());
        expectSameAsWholeParse(bytes, parseWhileFilling(temp, bytes, 22));
    }
};

TEST_F(FillingThreadTest, AGeneratedMovie)
{
    check(buildMovie({avcTrack(300), aacTrack(400)}).file);
}

TEST_F(FillingThreadTest, AnFfmpegMovie)
{
    STREAMFILES_NEED_FFMPEG();
    check(streamfiles::fileBytes(streamfiles::RealFiles::instance().path("movie.mp4")));
}

}  // namespace
