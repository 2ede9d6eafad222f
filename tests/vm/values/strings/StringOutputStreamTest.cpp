// The collecting stream: its first buffer, growth to twice the needed size
// exactly when a write would fill the buffer, writes of its own bytes, the
// freeing of replaced and final buffers, and a stream on the heap whose new
// buffer is stored through the marking barrier.
#include "tests/support/vmcore/CoreTest.h"

#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/GCSizeClasses.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/StringOutputStream.h"

#include <random>
#include <string>

namespace tolvane {
namespace {

using Krgc::GC;

// The usable size the collector gives a small request.
size_t classSize(size_t request)
{
    return static_cast<size_t>(Krgc::kSizeClasses[Krgc::sizeClassFor(request)]);
}

bool isFree(const void* item)
{
    return (*GC::stateByteOf(item) & Krgc::kItemMarkBits) == Krgc::kItemFree;
}

class StringOutputStreamTest : public CoreTest {};

TEST_F(StringOutputStreamTest, TheFirstBufferHolds255BytesAndTheNextIsAskedForTwiceTheNeed)
{
    StringOutputStream stream(gc);
    EXPECT_EQ(stream.length(), 0);
    EXPECT_STREQ(stream.c_str(), "");
    const char* first = stream.c_str();
    EXPECT_EQ(GC::Size(first), classSize(StringOutputStream::kInitialBufferBytes));

    const std::string bytes(StringOutputStream::kInitialBufferBytes - 1, 'a');
    EXPECT_EQ(stream.write(bytes.data(), static_cast<int32_t>(bytes.size())), 255);
    EXPECT_EQ(stream.c_str(), first) << "255 bytes and the NUL fit";

    EXPECT_EQ(stream.write("b", 1), 256);
    EXPECT_NE(stream.c_str(), first);
    EXPECT_EQ(GC::Size(stream.c_str()), classSize(2 * 256 + 2));
    EXPECT_TRUE(isFree(first)) << "the replaced buffer goes back at once";
    EXPECT_EQ(std::string(stream.c_str()), bytes + "b");
    EXPECT_EQ(stream.c_str()[256], '\0');
}

// Random writes against a model: the buffer is replaced exactly when the new
// length reaches its size, by one of at least 2 * length + 2 bytes (the size
// class of that request while it is small), and the text is kept.
TEST_F(StringOutputStreamTest, GrowsOnlyWhenAWriteWouldFillTheBuffer)
{
    StringOutputStream stream(gc);
    std::string model;
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i) {
        const size_t count = random() % (i < 300 ? 300 : 3000);
        std::string chunk(count, static_cast<char>('a' + i % 26));
        const char* before = stream.c_str();
        const size_t capacity = GC::Size(before);
        const size_t newLength = model.size() + count;

        ASSERT_EQ(stream.write(chunk.data(), static_cast<int32_t>(count)), static_cast<int32_t>(newLength));
        model += chunk;
        const bool grew = stream.c_str() != before;
        ASSERT_EQ(grew, newLength >= capacity) << "length " << newLength << " capacity " << capacity;
        if (grew) {
            const size_t request = 2 * newLength + 2;
            if (request <= Krgc::kLargestSmallItem)
                ASSERT_EQ(GC::Size(stream.c_str()), classSize(request));
            else
                ASSERT_GE(GC::Size(stream.c_str()), request);
        }
        ASSERT_EQ(stream.length(), static_cast<int32_t>(model.size()));
    }
    EXPECT_EQ(std::string(stream.c_str(), static_cast<size_t>(stream.length())), model);
    EXPECT_EQ(stream.c_str()[stream.length()], '\0');
}

TEST_F(StringOutputStreamTest, AWriteOfTheStreamsOwnBytesSurvivesTheGrowth)
{
    StringOutputStream stream(gc);
    const std::string half(200, 'h');
    stream.writeText(half.c_str());
    // 400 bytes need a new buffer; the bytes come from the old one.
    stream.write(stream.c_str(), stream.length());
    EXPECT_EQ(std::string(stream.c_str()), half + half);
}

TEST_F(StringOutputStreamTest, WriteTextWritesUpToTheNul)
{
    StringOutputStream stream(gc);
    EXPECT_EQ(stream.writeText("abc"), 3);
    EXPECT_EQ(stream.writeText(""), 3);
    EXPECT_EQ(stream.write("d\0e", 3), 6);
    EXPECT_EQ(std::string(stream.c_str(), 6), std::string("abcd\0e", 6));
}

TEST_F(StringOutputStreamTest, DestroyingAStreamOrABufferFreesItsBuffer)
{
    const char* streamBuffer;
    {
        StringOutputStream stream(gc);
        stream.writeText("kept until the end of the scope");
        streamBuffer = stream.c_str();
        ASSERT_FALSE(isFree(streamBuffer));
    }
    EXPECT_TRUE(isFree(streamBuffer));

    const char* bufferBytes;
    {
        StringBuffer buffer(core);
        buffer.writeCString("text");
        bufferBytes = buffer.c_str();
        ASSERT_FALSE(isFree(bufferBytes));
    }
    EXPECT_TRUE(isFree(bufferBytes));

    auto* onHeap = new (gc) StringOutputStream(gc);
    onHeap->writeText("on the heap");
    const char* heapBuffer = onHeap->c_str();
    delete onHeap;
    EXPECT_TRUE(isFree(heapBuffer));
    EXPECT_TRUE(isFree(onHeap)) << "the deleting destructor frees the stream too";
}

class HeapStreamTest : public CoreTest {
protected:
    HeapStreamTest() : CoreTest(GC::kModeIncremental) {}
};

// A stream on the heap that marking has already scanned gets its new buffer
// through the barrier: the stream is queued again and the buffer survives.
TEST_F(HeapStreamTest, AScannedStreamOnTheHeapKeepsItsNewBuffer)
{
    auto* stream = new (gc) StringOutputStream(gc);
    void* rootWord = stream;
    {
        Krgc::GCRoot root(gc, &rootWord, sizeof rootWord);
        gc->startCycle();
        gc->drainMarkStack(false);
        ASSERT_TRUE(GC::isMarked(stream));

        const std::string text(300, 'x');
        stream->writeText(text.c_str());
        const char* grown = stream->c_str();
        EXPECT_EQ(*GC::stateByteOf(stream) & Krgc::kItemMarkBits, Krgc::kItemQueued) << "marked became queued";
        gc->finishMarking(false);
        EXPECT_FALSE(isFree(grown));

        gc->collect(false);
        EXPECT_EQ(std::string(stream->c_str()), text);
    }
    delete stream;
}

}  // namespace
}  // namespace tolvane
