// The synchronous stream: the settings of a new stream, close before any
// open, a synchronous open in each mode with its refusals, reads through the
// 4096-byte block buffer (one platform read serves a block, a read at 5000
// fills to the block boundary), the end of the file (EOFError 2030, nothing
// consumed) and the closed stream (IOError 2029); small writes held until the
// flush message and large ones written at once, an update stream checked
// against a model of its file through reads, writes, moves and cuts, runs of
// an append stream at the end, moves inside the buffer touching no file, a
// cut at the position and a cut the file refuses (IOError, the size still
// right), 200 MB through update and append; then the write queue and the
// byte queue of the asynchronous stream.
#include "tests/api/filesystem/FileStreamFixture.h"

#include "api/filesystem/FileStream.h"
#include "api/filesystem/FileStreamObject.h"
#include "api/filesystem/FileStreamWriteQueue.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <cmath>
#include <string>

namespace tolvane {
namespace file_stream_sync_test {

class FileStreamSyncTest : public FileStreamFixture {};

TEST_F(FileStreamSyncTest, ANewStreamHasItsDefaultsAndClosesQuietly)
{
    FileStreamObject* s = stream();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::isinf(s->get_readAhead()) && s->get_readAhead() > 0);
    EXPECT_EQ(s->get_objectEncoding(), 3u);
    EXPECT_FALSE(run([&] { s->close(); }).raised) << "close before open does nothing";
    const Thrown available = run([&] { s->get_bytesAvailable(); });
    EXPECT_EQ(available.id, 2029);
    EXPECT_EQ(available.className, "IOError");
}

TEST_F(FileStreamSyncTest, OpenRefusesWhatItCannotOpen)
{
    FileStreamObject* s = stream();
    const struct Row {
        const char* label;
        std::function<void()> open;
        const char* className;
        int32_t id;
    } rows[] = {
        {"null file", [&] { s->open(nullptr, nullptr); }, "TypeError", 2007},
        {"no path", [&] { s->open(emptyFile(), nullptr); }, "IllegalOperationError", 2037},
        {"unknown mode", [&] { s->open(fileIn("any"), str("readwrite")); }, "ArgumentError", 2004},
        {"mode in capitals", [&] { s->open(fileIn("any"), str("READ")); }, "ArgumentError", 2004},
        {"missing file", [&] { s->open(fileIn("missing"), nullptr); }, "IOError", 3003},
        {"a directory", [&] { s->open(file(folder), str("read")); }, "IOError", 3006},
    };
    for (const Row& row : rows) {
        const Thrown thrown = run(row.open);
        EXPECT_EQ(thrown.className, row.className) << row.label << ": " << thrown.message;
        EXPECT_EQ(thrown.id, row.id) << row.label;
        EXPECT_EQ(s->stream(), nullptr) << row.label;
    }
}

TEST_F(FileStreamSyncTest, ReadsGoThroughBlockSizedBuffers)
{
    const std::string data = pattern(10000);
    writeFile("data.bin", data);
    FileStreamObject* s = stream();
    ASSERT_FALSE(run([&] { s->open(fileIn("data.bin"), nullptr); }).raised);
    auto* sync = dynamic_cast<FileStreamSync*>(s->stream());
    ASSERT_NE(sync, nullptr);
    uint32_t available = 0;
    EXPECT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(available, 10000u);
    ByteArrayObject* target = bytes();
    // Ten bytes read one block; the rest of the block needs no platform read.
    ASSERT_FALSE(run([&] { s->readBytes(target, 0, 10); }).raised);
    EXPECT_EQ(sync->platformReads(), 1u);
    ASSERT_FALSE(run([&] { s->readBytes(target, 10, 4086); }).raised);
    EXPECT_EQ(sync->platformReads(), 1u);
    EXPECT_EQ(sync->getPosition(), 4096u);
    // More than a block with the buffer empty goes straight to the file.
    ASSERT_FALSE(run([&] { s->readBytes(target, 4096, 5000); }).raised);
    EXPECT_EQ(sync->platformReads(), 2u);
    // Past the end: EOFError, nothing consumed.
    const Thrown past = run([&] { s->readBytes(target, 9096, 905); });
    EXPECT_EQ(past.className, "EOFError");
    EXPECT_EQ(past.id, 2030);
    EXPECT_EQ(sync->getPosition(), 9096u);
    // Length 0: everything available.
    ASSERT_FALSE(run([&] { s->readBytes(target, 9096, 0); }).raised);
    EXPECT_EQ(contentOf(target), data);
    EXPECT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(available, 0u);
    // Closed: the guards refuse, the object keeps its stream.
    EXPECT_FALSE(run([&] { s->close(); }).raised);
    EXPECT_NE(s->stream(), nullptr);
    const Thrown closed = run([&] { s->readBytes(target, 0, 1); });
    EXPECT_EQ(closed.id, 2029);
    const Thrown nullBytes = run([&] {
        s->open(fileIn("data.bin"), str("read"));
        s->readBytes(nullptr, 0, 0);
    });
    EXPECT_EQ(nullBytes.id, 2007);
}

TEST_F(FileStreamSyncTest, WritingModesOpenWithoutReading)
{
    writeFile("existing.txt", "old contents");
    FileStreamObject* s = stream();
    const struct Row {
        const char* mode;
        const char* name;
        bool readable;
        std::string contentAfter;
    } rows[] = {
        {"write", "existing.txt", false, ""},
        {"append", "made/appended.txt", false, ""},
        {"update", "made/updated.txt", true, ""},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(run([&] { s->open(fileIn(row.name), str(row.mode)); }).raised) << row.mode;
        EXPECT_TRUE(exists(row.name)) << row.mode;
        EXPECT_EQ(readFile(row.name), row.contentAfter) << row.mode;
        const Thrown read = run([&] { s->get_bytesAvailable(); });
        EXPECT_EQ(read.raised, !row.readable) << row.mode;
    }
    // A second open released the first stream.
    EXPECT_FALSE(run([&] { s->open(fileIn("existing.txt"), nullptr); }).raised);
    EXPECT_NE(s->stream(), nullptr);
}

TEST_F(FileStreamSyncTest, SmallWritesWaitForTheFlushMessageAndLargeOnesGoStraightOut)
{
    FileStreamObject* s = stream();
    ASSERT_FALSE(run([&] { s->open(fileIn("w.bin"), str("write")); }).raised);
    auto* sync = dynamic_cast<FileStreamSync*>(s->stream());
    ASSERT_NE(sync, nullptr);
    const std::string data = pattern(5150);
    ASSERT_FALSE(run([&] { s->writeBytes(bytes(data.substr(0, 100)), 0, 0); }).raised);
    EXPECT_EQ(readFile("w.bin").size(), 0u) << "100 bytes stay in the buffer";
    EXPECT_TRUE(sync->flushPending());
    ASSERT_FALSE(run([&] { s->writeBytes(bytes(data.substr(100, 50)), 0, 0); }).raised);
    EXPECT_EQ(readFile("w.bin").size(), 0u);
    player->asyncManager()->pump(50);
    EXPECT_FALSE(sync->flushPending());
    EXPECT_EQ(readFile("w.bin"), data.substr(0, 150)) << "one delivered message flushed both writes";
    EXPECT_FALSE(player->asyncManager()->hasQueuedMessages()) << "the second write posted no message";
    // More than a block with the buffer empty: in the file at once.
    ASSERT_FALSE(run([&] { s->writeBytes(bytes(data.substr(150)), 0, 0); }).raised);
    EXPECT_EQ(readFile("w.bin"), data);
    EXPECT_EQ(sync->bufferEnd(), 0u);
    EXPECT_EQ(sync->getPosition(), data.size());
}

// Every operation of an update stream checked against a plain string that
// models the file: reads, writes of sizes around the block size, moves
// inside and outside the buffer, and cuts.
TEST_F(FileStreamSyncTest, UpdateStreamsAgreeWithAModelOfTheFile)
{
    std::string model = pattern(10000, 1);
    writeFile("model.bin", model);
    FileStreamObject* s = stream();
    ASSERT_FALSE(run([&] { s->open(fileIn("model.bin"), str("update")); }).raised);
    uint64_t position = 0;
    uint32_t seed = 7;
    ByteArrayObject* into = bytes();
    ByteArrayObject* from = bytes();
    const auto next = [&](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    const uint32_t sizes[] = {1, 5, 10, 100, 4095, 4096, 4097, 5000, 9000};
    for (int step = 0; step < 400; ++step) {
        const uint32_t op = next(10);
        const uint32_t n = sizes[next(9)];
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " n " + std::to_string(n));
        if (op < 4) {
            fill(into, "");
            const Thrown t = run([&] { s->readBytes(into, 0, n); });
            if (position + n > model.size()) {
                EXPECT_EQ(t.id, 2030);
            } else {
                ASSERT_FALSE(t.raised) << t.message;
                EXPECT_EQ(contentOf(into), model.substr(position, n));
                position += n;
            }
        } else if (op < 8) {
            const std::string data = pattern(n, static_cast<uint32_t>(step));
            ASSERT_FALSE(run([&] { s->writeBytes(fill(from, data), 0, 0); }).raised);
            if (position > model.size())
                model.resize(position, '\0');
            model.replace(position, std::min<size_t>(n, model.size() - position), data);
            position += n;
        } else if (op == 8) {
            position = next(static_cast<uint32_t>(model.size() + 1));
            ASSERT_FALSE(run([&] { s->set_position(static_cast<double>(position)); }).raised);
        } else if (next(4) == 0) {
            ASSERT_FALSE(run([&] { s->truncate(); }).raised);
            model.resize(position);
        }
        double at = -1;
        uint32_t available = 0;
        ASSERT_FALSE(run([&] {
            at = s->get_position();
            available = s->get_bytesAvailable();
        }).raised);
        ASSERT_EQ(at, static_cast<double>(position));
        ASSERT_EQ(available, position < model.size() ? model.size() - position : 0);
    }
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    EXPECT_EQ(readFile("model.bin"), model);
}

TEST_F(FileStreamSyncTest, ReadTenThenWriteFivePlacesTheBytesAtTenToFourteen)
{
    const std::string original = pattern(10000, 2);
    writeFile("rw.bin", original);
    FileStreamObject* s = stream();
    ASSERT_FALSE(run([&] {
        s->open(fileIn("rw.bin"), str("update"));
        s->readBytes(bytes(), 0, 10);
        s->writeBytes(bytes("HELLO"), 0, 0);
        s->close();
    }).raised);
    std::string expected = original;
    expected.replace(10, 5, "HELLO");
    EXPECT_EQ(readFile("rw.bin"), expected);
}

TEST_F(FileStreamSyncTest, AppendRunsLandAtTheEndAndThePositionCannotBeSet)
{
    writeFile("log.txt", "abc");
    FileStreamObject* s = stream();
    ASSERT_FALSE(run([&] { s->open(fileIn("log.txt"), str("append")); }).raised);
    std::string expected = "abc";
    for (const size_t n : {size_t{3}, size_t{5000}, size_t{2}, size_t{4096}}) {
        const std::string data = pattern(n, static_cast<uint32_t>(n));
        ASSERT_FALSE(run([&] { s->writeBytes(bytes(data), 0, 0); }).raised);
        expected += data;
        double at = 0;
        ASSERT_FALSE(run([&] { at = s->get_position(); }).raised);
        EXPECT_EQ(at, static_cast<double>(expected.size())) << n;
    }
    const Thrown moved = run([&] { s->set_position(0); });
    EXPECT_EQ(moved.className, "IllegalOperationError");
    EXPECT_EQ(moved.id, 2037);
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    EXPECT_EQ(readFile("log.txt"), expected);
}

TEST_F(FileStreamSyncTest, MovesInsideTheBufferTouchNoFile)
{
    const std::string data = pattern(10000, 3);
    writeFile("seek.bin", data);
    FileStreamObject* s = stream();
    ASSERT_FALSE(run([&] { s->open(fileIn("seek.bin"), nullptr); }).raised);
    auto* sync = dynamic_cast<FileStreamSync*>(s->stream());
    ByteArrayObject* into = bytes();
    ASSERT_FALSE(run([&] { s->readBytes(into, 0, 10); }).raised);
    EXPECT_EQ(sync->platformReads(), 1u);
    ASSERT_FALSE(run([&] {
        s->set_position(2000);
        s->readBytes(into, 0, 10);
    }).raised);
    EXPECT_EQ(sync->platformReads(), 1u) << "inside the buffer";
    EXPECT_EQ(contentOf(into), data.substr(2000, 10));
    // Reading at 5000 fills to the next block boundary: 3192 bytes.
    ASSERT_FALSE(run([&] {
        s->set_position(5000);
        s->readBytes(into, 0, 10);
    }).raised);
    EXPECT_EQ(sync->platformReads(), 2u);
    EXPECT_EQ(sync->bufferEnd(), 4096u - 5000u % 4096u);
    EXPECT_EQ(contentOf(into), data.substr(5000, 10));
}

// Finds the descriptor the stream holds on the path and puts a read-only
// descriptor of the same file in its place: the stream's next cut fails.
bool makeDescriptorReadOnly(const std::string& path)
{
    const std::string target = std::filesystem::canonical(path).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path linked = std::filesystem::read_symlink(entry.path(), error);
        if (error || linked.string() != target)
            continue;
        const int held = std::stoi(entry.path().filename().string());
        const int readOnly = ::open(target.c_str(), O_RDONLY);
        if (readOnly < 0)
            return false;
        const bool replaced = ::dup2(readOnly, held) == held;
        ::close(readOnly);
        return replaced;
    }
    return false;
}

TEST_F(FileStreamSyncTest, TruncateCutsAtThePositionAndARefusedCutRaises)
{
    const std::string data = pattern(1000, 4);
    writeFile("cut.bin", data);
    FileStreamObject* s = stream();
    ASSERT_FALSE(run([&] {
        s->open(fileIn("cut.bin"), str("update"));
        s->set_position(100);
        s->truncate();
    }).raised);
    uint32_t available = 1;
    double at = 0;
    ASSERT_FALSE(run([&] {
        available = s->get_bytesAvailable();
        at = s->get_position();
    }).raised);
    EXPECT_EQ(available, 0u);
    EXPECT_EQ(at, 100.0);
    EXPECT_EQ(dynamic_cast<FileStreamSync*>(s->stream())->knownSize(), 100u);
    EXPECT_EQ(readFile("cut.bin"), data.substr(0, 100));

    // A cut the file refuses is an IOError, and the stream's size stays
    // that of the file.
    writeFile("refused.bin", data);
    ASSERT_FALSE(run([&] {
        s->open(fileIn("refused.bin"), str("update"));
        s->set_position(100);
    }).raised);
    ASSERT_TRUE(makeDescriptorReadOnly(path("refused.bin")));
    const Thrown refused = run([&] { s->truncate(); });
    EXPECT_EQ(refused.className, "IOError");
    EXPECT_EQ(refused.id, 2038);
    ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(available, 900u);
    EXPECT_EQ(readFile("refused.bin"), data);
}

// The asynchronous round trip's 200 MB through the synchronous stream: in
// 1 MB writes in update mode and read back by the same stream, then again
// appended to an empty file and read by a new one.
TEST_F(FileStreamSyncTest, TwoHundredMegabytesThroughUpdateAndAppend)
{
    constexpr size_t kBlock = 1 << 20;
    constexpr uint32_t kBlocks = 200;
    ByteArrayObject* block = bytes();
    ByteArrayObject* into = bytes();
    for (const char* mode : {"update", "append"}) {
        const std::string name = std::string(mode) + ".bin";
        FileStreamObject* s = stream();
        ASSERT_FALSE(run([&] {
            s->open(fileIn(name), str(mode));
            for (uint32_t i = 0; i < kBlocks; ++i)
                s->writeBytes(fill(block, pattern(kBlock, i)), 0, 0);
            if (std::string(mode) == "update") {
                s->set_position(0);
            } else {
                s->close();
                s->open(fileIn(name), str("read"));
            }
        }).raised) << mode;
        bool equal = true;
        uint32_t available = 1;
        ASSERT_FALSE(run([&] {
            for (uint32_t i = 0; i < kBlocks && equal; ++i) {
                fill(into, "");
                s->readBytes(into, 0, kBlock);
                equal = contentOf(into) == pattern(kBlock, i);
            }
            available = s->get_bytesAvailable();
            s->close();
        }).raised) << mode;
        EXPECT_TRUE(equal) << mode;
        EXPECT_EQ(available, 0u) << mode;
        EXPECT_EQ(std::filesystem::file_size(path(name)), kBlock * kBlocks) << mode;
    }
}

TEST_F(FileStreamSyncTest, TheWriteQueuePopsInOrderAndCountsWrittenBytes)
{
    FileStreamWriteQueue queue;
    FileStreamWriteRequest* first = queue.newRequest(0);
    queue.pushBack(first);
    queue.totalQueued = 100;
    queue.pendingBytes = 100;
    queue.markWritten(60);
    EXPECT_EQ(queue.pendingBytes, 40u);
    EXPECT_EQ(queue.totalQueued, 100u);
    // The only request: first and last both go.
    EXPECT_EQ(queue.popFront(), first);
    EXPECT_EQ(queue.first, nullptr);
    EXPECT_EQ(queue.last, nullptr);
    EXPECT_EQ(queue.popFront(), nullptr) << "an empty queue stays empty";
    // Two requests in order; the popped one keeps its link.
    FileStreamWriteRequest* second = queue.newRequest(10);
    queue.pushBack(first);
    queue.pushBack(second);
    EXPECT_EQ(queue.popFront(), first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(queue.first, second);
    EXPECT_EQ(queue.last, second);
    // More marked than pending cannot wrap the count.
    queue.markWritten(1000);
    EXPECT_EQ(queue.pendingBytes, 0u);
    // A recycled request comes back emptied as the next new one.
    first->data.append(reinterpret_cast<const uint8_t*>("abc"), 3);
    queue.recycle(first);
    FileStreamWriteRequest* reused = queue.newRequest(77);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->data.bytesAvailable(), 0u);
    EXPECT_EQ(reused->position, 77u);
    queue.pushBack(reused);
    queue.clear();
    EXPECT_EQ(queue.first, nullptr);
    EXPECT_EQ(queue.last, nullptr);
    EXPECT_EQ(queue.spare, nullptr);
    EXPECT_EQ(queue.totalQueued, 0u);
    EXPECT_EQ(queue.pendingBytes, 0u);
}

TEST_F(FileStreamSyncTest, TheByteQueueReadsAcrossChunksAndConsumes)
{
    FileStreamBytes q;
    const std::string data = pattern(3 * FileStreamBytes::kChunkSize + 17);
    q.append(reinterpret_cast<const uint8_t*>(data.data()), 1000);
    q.append(reinterpret_cast<const uint8_t*>(data.data()) + 1000, data.size() - 1000);
    EXPECT_EQ(q.bytesAvailable(), data.size());
    std::string out(FileStreamBytes::kChunkSize + 5, '\0');
    q.readBytes(reinterpret_cast<uint8_t*>(out.data()), out.size(), true);
    EXPECT_EQ(out, data.substr(0, out.size())) << "a peek across a chunk boundary";
    EXPECT_EQ(q.bytesAvailable(), data.size());
    EXPECT_FALSE(q.consume(data.size() + 1)) << "more than available changes nothing";
    EXPECT_TRUE(q.consume(FileStreamBytes::kChunkSize - 3));
    q.readBytes(reinterpret_cast<uint8_t*>(out.data()), 10, false);
    EXPECT_EQ(out.substr(0, 10), data.substr(FileStreamBytes::kChunkSize - 3, 10));
    EXPECT_EQ(q.bytesAvailable(), data.size() - FileStreamBytes::kChunkSize + 3 - 10);
    EXPECT_TRUE(q.consume(q.bytesAvailable()));
    EXPECT_EQ(q.bytesAvailable(), 0u);
}

}  // namespace file_stream_sync_test
}  // namespace tolvane
