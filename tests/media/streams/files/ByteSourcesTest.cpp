// The byte sources: memory chunks at their edges, the file sources over the
// platform file manager, and the saved read position across the lock, also
// with a filling thread held in lockstep by gates.
#include "media/streams/files/BaseIO.h"
#include "player/security/OSXFileManager.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> patternBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    std::mt19937 random(seed);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

std::vector<uint8_t> readAll(BaseIO& io, int64_t from, int32_t count)
{
    std::vector<uint8_t> out(size_t(count > 0 ? count : 0));
    io.seekTo(from, BaseIO::kFromStart);
    int32_t got = -1;
    EXPECT_TRUE(io.read(out.data(), count, &got));
    out.resize(size_t(got < 0 ? 0 : got));
    return out;
}

TEST(MemIOTest, ReadsAcrossChunkEdgesAndNeverPastTheData)
{
    const auto bytes = patternBytes(300000, 1);
    MemIO io;
    EXPECT_FALSE(io.isOpen());
    ASSERT_TRUE(io.open());
    EXPECT_TRUE(io.isOpen());
    ASSERT_TRUE(io.write(bytes.data(), int32_t(bytes.size())));
    struct Case {
        int64_t from;
        int32_t count;
        size_t expected;
    };
    const Case cases[] = {
        {262100, 100, 100},              // spans the first two chunks
        {262143, 2, 2},                  // one byte on each side of the edge
        {0, 300000, 300000},             // everything
        {299990, 100, 10},               // the tail only
        {300000, 10, 0},                 // at the end
        {0, 0, 0},                       // nothing asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const auto got = readAll(io, c.from, c.count);
        ASSERT_EQ(got.size(), c.expected);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + c.from));
        int64_t position = -1;
        EXPECT_TRUE(io.tell(&position));
        EXPECT_EQ(position, c.from + int64_t(c.expected));
    }
}

TEST(MemIOTest, SeeksStayInsideTheDataAndWritesEndIt)
{
    const auto bytes = patternBytes(1000, 2);
    MemIO io;
    io.open();
    io.write(bytes.data(), 1000);
    struct Case {
        int64_t offset;
        int whence;
        int64_t expected;
    };
    const Case cases[] = {
        {10, BaseIO::kFromEnd, 1000},   // beyond the end: the end
        {-10, BaseIO::kFromEnd, 990},
        {500, BaseIO::kFromStart, 500},
        {-600, BaseIO::kFromCurrent, 0},  // before the start: the start
        {INT64_MAX, BaseIO::kFromCurrent, 1000},
        {INT64_MIN, BaseIO::kFromEnd, 0},
    };
    for (const Case& c : cases) {
        int64_t position = -1;
        EXPECT_TRUE(io.seek(c.offset, c.whence, &position));
        EXPECT_EQ(position, c.expected) << c.offset << " " << c.whence;
    }
    io.seekTo(10, BaseIO::kFromEnd);
    uint8_t scratch[4];
    int32_t got = -1;
    EXPECT_TRUE(io.read(scratch, 4, &got));
    EXPECT_EQ(got, 0);

    io.seekTo(0, BaseIO::kFromStart);
    io.write(bytes.data(), 10);
    int64_t size = 0;
    EXPECT_TRUE(io.getSize(&size));
    EXPECT_EQ(size, 10);
    // A write never grows the data past 4 GiB.
    io.seekTo(0, BaseIO::kFromEnd);
    EXPECT_TRUE(io.getSize(&size));
    EXPECT_EQ(size, 10);
}

TEST(BaseIOTest, LockSavesAndRestoresTheReadersPosition)
{
    const auto bytes = patternBytes(5000, 3);
    MemIO io;
    io.open();
    io.write(bytes.data(), 100);
    io.seekTo(40, BaseIO::kFromStart);
    EXPECT_EQ(io.savedPositionValue(), -1);
    // A fresh source records the position instead of seeking.
    io.lock(true);
    EXPECT_EQ(io.savedPositionValue(), 40);
    io.seekTo(70, BaseIO::kFromStart);
    io.unlock(true);
    EXPECT_EQ(io.savedPositionValue(), 70);
    // The writer moves the position freely without saving.
    io.lock(false);
    io.seekTo(0, BaseIO::kFromEnd);
    io.write(bytes.data() + 100, 4900);
    io.unlock(false);
    EXPECT_EQ(io.savedPositionValue(), 70);
    io.lock(true);
    int64_t position = -1;
    io.tell(&position);
    EXPECT_EQ(position, 70);
    // The lock is re-entrant.
    io.lock(false);
    io.unlock(false);
    io.unlock(false);
    EXPECT_TRUE(io.hasLock());
}

class FileSourceTest : public ::testing::Test {
protected:
    streamfiles::TempFolder folder;
    OSXFileManager manager{folder.path().c_str()};
};

TEST_F(FileSourceTest, ReadFileIOReadsAFileAndAnswersDefaultsWithoutOne)
{
    ASSERT_TRUE(folder.valid());
    const auto bytes = patternBytes(70000, 4);
    const std::string path = folder.file("movie.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

    ReadFileIO io(ZinthFileString(path.c_str()), &manager);
    EXPECT_FALSE(io.isOpen());
    ASSERT_TRUE(io.open());
    int64_t size = 0;
    EXPECT_TRUE(io.getSize(&size));
    EXPECT_EQ(size, 70000);
    const auto got = readAll(io, 65530, 100);
    ASSERT_EQ(got.size(), 100u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 65530));
    EXPECT_FALSE(io.write(bytes.data(), 1));

    ReadFileIO missing(ZinthFileString(folder.file("absent.mp4").c_str()), &manager);
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(missing.isOpen());
    size = 99;
    missing.getSize(&size);
    EXPECT_EQ(size, 0);
    int64_t position = 0;
    missing.tell(&position);
    EXPECT_EQ(position, -1);
    uint8_t byte = 0;
    int32_t count = 5;
    missing.read(&byte, 1, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(FileSourceTest, TempFileIOKeepsTheDownloadUntilItCloses)
{
    ASSERT_TRUE(folder.valid());
    const auto bytes = patternBytes(600000, 5);
    const std::filesystem::path tmp = std::filesystem::path(folder.path()) / "tmp";
    {
        TempFileIO io(&manager);
        EXPECT_FALSE(io.write(bytes.data(), 10));  // no file yet
        ASSERT_TRUE(io.open());
        ASSERT_TRUE(io.write(bytes.data(), 300000));
        ASSERT_TRUE(io.write(bytes.data() + 300000, 300000));
        int64_t size = 0;
        EXPECT_TRUE(io.getSize(&size));
        EXPECT_EQ(size, 600000);
        const auto got = readAll(io, 299990, 20);
        ASSERT_EQ(got.size(), 20u);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 299990));
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// One step at a time, handed between the two threads: the writer appends a
// chunk only when the reader has let go of the source, and the reader reads
// only after the writer's chunk is in. Nothing is left to timing.
class Turns {
public:
    void pass(int to)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_turn = to;
        m_changed.notify_all();
    }
    void await(int mine)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [&] { return m_turn == mine; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_turn = 0;
};

void readWhileFilling(BaseIO& io, const std::vector<uint8_t>& bytes)
{
    std::mt19937 random(7);
    std::vector<size_t> steps;
    for (size_t at = 0; at < bytes.size();) {
        const size_t step = std::min<size_t>(1 + random() % 9000, bytes.size() - at);
        steps.push_back(step);
        at += step;
    }
    Turns turns;
    std::vector<uint8_t> seen;
    std::thread reader([&] {
        for (size_t i = 0; i < steps.size(); ++i) {
            turns.await(1);
            // The first turn starts reading at 0; later turns resume where
            // the reader left off, wherever the writer put the position.
            io.lock(i != 0);
            if (i == 0)
                io.seekTo(0, BaseIO::kFromStart);
            uint8_t buffer[4096];
            for (;;) {
                int32_t got = 0;
                io.read(buffer, sizeof buffer, &got);
                if (got <= 0)
                    break;
                seen.insert(seen.end(), buffer, buffer + got);
            }
            io.unlock(true);
            turns.pass(0);
        }
    });
    size_t at = 0;
    for (size_t step : steps) {
        turns.await(0);
        io.lock(false);
        io.seekTo(0, BaseIO::kFromEnd);
        io.write(bytes.data() + at, int32_t(step));
        io.unlock(false);
        at += step;
        turns.pass(1);
    }
    reader.join();
    EXPECT_EQ(seen, bytes);
}

TEST_F(FileSourceTest, AReaderKeepsItsPositionWhileAWriterAppends)
{
    const auto bytes = patternBytes(200000, 6);
    MemIO memory;
    memory.open();
    readWhileFilling(memory, bytes);
    TempFileIO temp(&manager);
    ASSERT_TRUE(temp.open());
    readWhileFilling(temp, bytes);
}

}  // namespace
