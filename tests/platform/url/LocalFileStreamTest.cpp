// Local files through the platform URL stream: read inline up to one block
// (65,536 bytes), on the reader thread above it, with at most four
// undelivered blocks in flight; the order of the load's steps; and the
// reader's early end once its stream is closed (a closed load of a huge file
// no longer reads on to the end, and a player's shut-down during the read
// returns at once). The reader is held by its queue, never raced.
#include "tests/platform/url/UrlStreamFixture.h"
#include "tests/support/foundation/HostPathsForTests.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <algorithm>
#include <filesystem>
#include <random>

namespace urltest {

namespace {

std::string patternBytes(size_t size, uint32_t seed = 7)
{
    std::string bytes(size, '\0');
    uint32_t x = seed;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

class LocalFileStreamTest : public UrlStreamFixture {
protected:
    void SetUp() override
    {
        UrlStreamFixture::SetUp();
        hub.setURLStreamHooks(URLStream::hooks());
    }
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = paths.root() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string fileUrl(const std::string& path) { return "file://" + path; }
    // A file of that size that holds no data blocks; empty on failure.
    std::string sparseFile(const std::string& name, int64_t size)
    {
        const std::string path = paths.root() + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return {};
        const bool sized = ::ftruncate(fd, size) == 0;
        ::close(fd);
        return sized ? path : std::string();
    }
    // Waits (a bounded time) for the closed stream's transfer to end: its
    // reader set the finished flag and its thread has ended (the stream is
    // deletable).
    bool waitFinished(URLStream* stream, double seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        while (!stream->isDeletable()) {
            if (secondsSince(start) > seconds)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    HostPathsForTests paths;
};

// The edge table of the local-file road: the size decides the road, the
// steps follow the Part's order, and the bytes arrive whole.
TEST_F(LocalFileStreamTest, TheSizeChoosesInlineOrTheReaderThread)
{
    struct Row {
        const char* name;
        size_t size;
        bool synchronous;
        bool onThread;
        std::vector<std::string> atStart;
        int blocks;
    };
    const std::vector<Row> rows = {
        {"exactly one block", 65536, false, false, {"start", "response 65536", "complete"}, 2},
        {"one byte more", 65537, false, true, {"start", "response 65537"}, 2},
        {"one byte more, synchronous", 65537, true, false, {"start", "response 65537", "complete"}, 3},
        {"empty", 0, false, false, {"start", "complete"}, 1},
        {"one byte", 1, false, false, {"start", "response 1", "complete"}, 2},
        {"ten blocks", 655360, false, true, {"start", "response 655360"}, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = patternBytes(row.size);
        const std::string path = writeFile("file.bin", bytes);
        URLStream::OpenRequest request;
        request.synchronous = row.synchronous;
        TestStream* stream = newStream(fileUrl(path), request);
        const int64_t threadsBefore = PlatformURLStream::openCounts().readerThreads.load();
        ASSERT_TRUE(stream->startTransfer());
        EXPECT_EQ(player->log(stream), row.atStart);
        EXPECT_EQ(PlatformURLStream::openCounts().readerThreads.load() - threadsBefore, row.onThread ? 1 : 0);
        ASSERT_TRUE(driveToEnd(stream));
        std::vector<std::string> whole = row.atStart;
        if (row.onThread)
            whole.push_back("complete");
        EXPECT_EQ(player->log(stream), whole);
        EXPECT_EQ(player->body(stream), bytes);
        EXPECT_EQ(player->blocks(stream), row.blocks);
        EXPECT_EQ(stream->finalUrls, std::vector<std::string>{fileUrl(path)});
        EXPECT_EQ(stream->m_httpStatus, 0u);
        EXPECT_TRUE(waitFinished(stream, 10));
        const int id = stream->clientId();
        reap();
        EXPECT_FALSE(listed(id)) << "a closed, finished stream is deleted by the manager";
    }
}

// The reader marks its stream finished as its last touch of it, a moment
// before its thread ends; the thread object's destructor waits for a running
// function in steps of 20 ms, so a stream deleted in that moment put the
// owning thread to sleep for a whole step (on nearly every load when the main
// loop kept up with the reader). A closed stream whose reader thread still
// runs is therefore not deletable: the sweep leaves it for a later turn. The
// thread is held by a gate between the mark and its end.
TEST_F(LocalFileStreamTest, AStreamWaitsForItsReaderThreadToEndBeforeItIsDeleted)
{
    struct ReaderTail {
        static void run(void* self) { static_cast<ReaderTail*>(self)->gate.wait(); }
        std::shared_future<void> gate;
    };
    class GatedReaderStream : public TestStream {
    public:
        using TestStream::TestStream;
        bool startTail(ReaderTail* tail)
        {
            m_fileTransfer = true;
            return m_readerThread.start(&ReaderTail::run, tail, 0);
        }
    };
    std::promise<void> open;
    ReaderTail tail{open.get_future().share()};
    auto* stream = new GatedReaderStream(player.get());
    URLStream::OpenRequest request;
    request.url.set(fileUrl(paths.root() + "/none.bin").c_str(), nullptr, false);
    stream->open(request);
    const int id = stream->clientId();
    ASSERT_TRUE(stream->startTail(&tail));
    // The reader's mark: closed and finished, its thread not yet ended.
    stream->setClosed(true);
    stream->setCanDelete(true);
    EXPECT_FALSE(stream->isDeletable());
    const auto start = std::chrono::steady_clock::now();
    reap();
    EXPECT_LT(secondsSince(start), 0.01 * testsupport::kSanitizerSlowdown) << "the sweep waited for the thread";
    EXPECT_TRUE(listed(id)) << "deleted while its reader thread ran";
    open.set_value();
    ASSERT_TRUE(drive([&] {
        reap();
        return !listed(id);
    }));
}

TEST_F(LocalFileStreamTest, FailuresBeforeAndAfterTheStart)
{
    // A missing file fails before the start; a refused start fails after
    // the file was opened; a refused final URL ends nothing here.
    TestStream* missing = newStream(fileUrl(paths.root() + "/none.bin"));
    EXPECT_FALSE(missing->startTransfer());
    EXPECT_EQ(player->log(missing), std::vector<std::string>{"failed"});

    const std::string path = writeFile("some.bin", patternBytes(100));
    player->startAnswer = false;
    TestStream* refused = newStream(fileUrl(path));
    EXPECT_FALSE(refused->startTransfer());
    EXPECT_EQ(player->log(refused), (std::vector<std::string>{"start", "failed"}));
    player->startAnswer = true;

    TestStream* barred = newStream(fileUrl(path));
    barred->finalUrlAnswer = false;
    EXPECT_FALSE(barred->startTransfer());
    EXPECT_TRUE(player->log(barred).empty());
    EXPECT_EQ(barred->m_errorCode, 0);

    // A file that is a directory cannot be read.
    TestStream* folder = newStream(fileUrl(paths.root()));
    EXPECT_FALSE(folder->startTransfer());
    EXPECT_EQ(player->ends(folder), 1);
    EXPECT_EQ(player->log(folder).back(), "failed");
}

TEST_F(LocalFileStreamTest, ApplicationUrlsReadBelowTheirRootOnly)
{
    const std::string root = paths.root() + "/app";
    std::filesystem::create_directories(root + "/data");
    std::ofstream(root + "/data/notes.txt") << "notes of the bundle";
    writeFile("secret.txt", "outside");
    player->applicationRoot = root;
    struct Row {
        const char* url;
        bool success;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"app:/data/notes.txt", true, "notes of the bundle"},
        {"APP:/data/notes.txt", true, "notes of the bundle"},
        {"app:/data/missing.txt", false, ""},
        {"app:/../secret.txt", false, ""},
        {"app-storage:/data/notes.txt", true, "notes of the bundle"},
    };
    for (const Row& row : rows) {
        TestStream* stream = newStream(row.url);
        stream->startTransfer();
        ASSERT_TRUE(driveToEnd(stream)) << row.url;
        EXPECT_EQ(player->log(stream).back(), row.success ? "complete" : "failed") << row.url;
        EXPECT_EQ(player->body(stream), row.body) << row.url;
    }
}

// The reader has at most four blocks undelivered: it waits for the owning
// thread to deliver one, and a close releases it at once.
TEST_F(LocalFileStreamTest, TheReaderWaitsWithFourBlocksInFlight)
{
    const std::string bytes = patternBytes(20 * PlatformURLStream::kBlockBytes);
    const std::string path = writeFile("twenty.bin", bytes);
    for (const bool closeWhileWaiting : {false, true}) {
        SCOPED_TRACE(closeWhileWaiting ? "closed while waiting" : "delivered");
        TestStream* stream = newStream(fileUrl(path));
        int mostInFlight = 0;
        player->onData = [&](URLStream* s, int32_t) {
            if (s == stream)
                mostInFlight = std::max(mostInFlight, stream->messagesQueued());
        };
        ASSERT_TRUE(stream->startTransfer());
        // Nothing is delivered: the reader fills its queue and waits there.
        const auto start = std::chrono::steady_clock::now();
        while (stream->messagesQueued() < PlatformURLStream::kMaxQueuedBlocks && secondsSince(start) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(stream->messagesQueued(), PlatformURLStream::kMaxQueuedBlocks);
        // A reader that did not wait would be through the file by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(stream->messagesQueued(), PlatformURLStream::kMaxQueuedBlocks);
        EXPECT_FALSE(stream->canDelete()) << "the reader waits";
        EXPECT_EQ(player->blocks(stream), 0);
        if (closeWhileWaiting) {
            stream->failLoad();
            EXPECT_TRUE(waitFinished(stream, 2 * testsupport::kSanitizerSlowdown));
            pump();
            EXPECT_EQ(player->blocks(stream), 0) << "a closed stream takes nothing";
            EXPECT_EQ(player->log(stream).back(), "failed");
        } else {
            ASSERT_TRUE(driveToEnd(stream));
            EXPECT_EQ(player->body(stream), bytes);
            EXPECT_EQ(player->log(stream).back(), "complete");
            EXPECT_LE(mostInFlight, PlatformURLStream::kMaxQueuedBlocks);
        }
        player->onData = nullptr;
    }
}

// A closed load of a huge file: the reader tests the closed flag before each
// round, so it ends within a moment (it used to read on to the end of the
// file, keeping the disk busy and the stream undeletable).
TEST_F(LocalFileStreamTest, AClosedLoadStopsItsReaderAtOnce)
{
    const std::string path = sparseFile("huge.bin", int64_t{2} << 30);
    // The shut-down's file is larger: holes read fast once their pages are
    // cached, and a reader that read on would still be at it.
    const std::string larger = sparseFile("larger.bin", int64_t{16} << 30);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(larger.empty());

    // Closed after its first block.
    TestStream* stream = newStream(fileUrl(path));
    std::chrono::steady_clock::time_point closedAt;
    player->onData = [&](URLStream* s, int32_t) {
        if (s == stream && !s->isClosed()) {
            closedAt = std::chrono::steady_clock::now();
            s->failLoad();
        }
    };
    ASSERT_TRUE(stream->startTransfer());
    ASSERT_TRUE(drive([&] { return player->blocks(stream) >= 1; }));
    ASSERT_TRUE(waitFinished(stream, 10));
    EXPECT_LT(secondsSince(closedAt), 0.1 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(player->blocks(stream), 1);
    player->onData = nullptr;

    // A player's shut-down in the middle of the read returns at once.
    TestStream* second = newStream(fileUrl(larger));
    ASSERT_TRUE(second->startTransfer());
    ASSERT_TRUE(drive([&] { return player->blocks(second) >= 2; }));
    // The shut-down may delete the stream: it is named by its id after it.
    const int secondId = second->clientId();
    const auto shutdownStart = std::chrono::steady_clock::now();
    hub.shutdownPlayer(&player->messages);
    EXPECT_LT(secondsSince(shutdownStart), 1.0 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(player->log(secondId).back(), "failed");
    EXPECT_FALSE(listed(secondId));
}

// A thousand loads closed at random points (before the start, while the
// reader waits, between deliveries, after the end): every stream ends once
// and is deleted, none leaks.
TEST_F(LocalFileStreamTest, AThousandClosesAtRandomPoints)
{
    const std::string small = writeFile("small.bin", patternBytes(1000));
    const std::string large = writeFile("large.bin", patternBytes(6 * PlatformURLStream::kBlockBytes + 17));
    std::mt19937 random(160);
    std::vector<int> ids;
    for (int i = 0; i < 1000; ++i) {
        TestStream* stream = newStream(fileUrl(random() % 4 == 0 ? small : large));
        ids.push_back(stream->clientId());
        const int closeAfter = static_cast<int>(random() % 5);
        if (closeAfter == 0) {
            stream->failLoad();
        } else {
            stream->startTransfer();
            for (int p = 1; p < closeAfter && player->ends(stream) == 0; ++p) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                pump();
            }
            stream->failLoad();
        }
        EXPECT_EQ(player->ends(stream), 1);
        pump();
        reap();
    }
    ASSERT_TRUE(drive([&] {
        reap();
        for (int id : ids) {
            if (listed(id))
                return false;
        }
        return true;
    }));
}

}  // namespace urltest
