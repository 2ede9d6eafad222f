// FileStream as the start-up reads a file with it: the settings of a new
// stream (read-ahead unlimited, object encoding 3), close before any open,
// a synchronous open in each mode with its refusals, reads through the
// 4096-byte block buffer (one platform read serves a block), the end of
// the file (EOFError 2030, nothing consumed) and the closed stream
// (IOError 2029); then the pending-write queue's operations.
#include "tests/api/desktop/DesktopFixture.h"

#include "api/filesystem/FileStream.h"
#include "api/filesystem/FileStreamObject.h"
#include "api/filesystem/FileStreamWriteQueue.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tolvane {
namespace file_stream_natives_test {

class FileStreamNativesTest : public DesktopFixture {
protected:
    FileStreamObject* stream()
    {
        FileStreamObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = static_cast<FileStreamObject*>(
                toplevel->constructWithSignature(toplevel->resolveClassById(kFileStreamClassId), ""));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made ? keep(made) : nullptr;
    }
    ByteArrayObject* bytes()
    {
        return keep(static_cast<ByteArrayObject*>(
            toplevel->constructWithSignature(toplevel->byteArrayClass(), "")));
    }
    std::string contentOf(ByteArrayObject* array)
    {
        ByteArray& a = array->byteArray();
        return std::string(reinterpret_cast<const char*>(a.writableBuffer()), a.length());
    }
    static std::string pattern(size_t n)
    {
        std::string out(n, '\0');
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<char>('a' + i % 26);
        return out;
    }
};

TEST_F(FileStreamNativesTest, ANewStreamHasItsDefaultsAndClosesQuietly)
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

TEST_F(FileStreamNativesTest, OpenRefusesWhatItCannotOpen)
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

TEST_F(FileStreamNativesTest, ReadsGoThroughBlockSizedBuffers)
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

TEST_F(FileStreamNativesTest, WritingModesOpenWithoutReading)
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

TEST_F(FileStreamNativesTest, TheWriteQueuePopsInOrderAndCountsWrittenBytes)
{
    FileStreamWriteQueue queue;
    FileStreamWriteRequest first, second;
    queue.head = &first;
    queue.tail = &first;
    queue.bytesQueued = 100;
    queue.bytesPending = 100;
    queue.markWritten(60);
    EXPECT_EQ(queue.bytesPending, 40u);
    EXPECT_EQ(queue.bytesQueued, 100u);
    // The only request: head and tail both go.
    EXPECT_EQ(queue.popFront(), &first);
    EXPECT_EQ(queue.head, nullptr);
    EXPECT_EQ(queue.tail, nullptr);
    EXPECT_EQ(queue.popFront(), nullptr) << "an empty queue stays empty";
    // Two requests: the head's link is left as it was.
    first.next = &second;
    queue.head = &first;
    queue.tail = &second;
    EXPECT_EQ(queue.popFront(), &first);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(queue.head, &second);
    EXPECT_EQ(queue.tail, &second);
    // More marked than pending cannot wrap the count.
    queue.markWritten(1000);
    EXPECT_EQ(queue.bytesPending, 0u);
    queue.spare = &first;
    queue.clear();
    EXPECT_EQ(queue.head, nullptr);
    EXPECT_EQ(queue.tail, nullptr);
    EXPECT_EQ(queue.spare, nullptr);
    EXPECT_EQ(queue.bytesQueued, 0u);
    EXPECT_EQ(queue.bytesPending, 0u);
}

}  // namespace file_stream_natives_test
}  // namespace tolvane
