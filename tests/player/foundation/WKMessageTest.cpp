// Message records: header bytes, growth and copies, media kinds, and the
// answers when the system allocator fails.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Hands the message to deleteMessage instead of a plain delete, so messages from create() and
// copyTo() are released when a test ends, also when an ASSERT leaves it early.
struct MessageDelete {
    void operator()(WKMessage* message) const { deleteMessage(message); }
};
using MessagePtr = std::unique_ptr<WKMessage, MessageDelete>;

// The pointer is null when create() gets no memory, so a test that depends on it asserts it first.
MessagePtr make(uint32_t capacity)
{
    return MessagePtr(WKMessage::create(capacity));
}

// Reads past capacity() on purpose: a message keeps kTrailingZeroBytes zero bytes behind its data
// that the capacity does not count. They have to be there again after the buffer is replaced,
// which is why the growth and copy tests call this too.
bool trailingZeros(const WKMessage& message)
{
    for (uint32_t i = 0; i < WKMessage::kTrailingZeroBytes; ++i) {
        if (message.data()[message.capacity() + i] != 0)
            return false;
    }
    return true;
}

TEST(WKMessageTest, NewMessageIsEmptyWithZeroTailEvenAtCapacityZero)
{
    for (uint32_t capacity : {0u, 1u, 64u, 4096u}) {
        SCOPED_TRACE(capacity);
        MessagePtr message = make(capacity);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->capacity(), capacity);
        EXPECT_EQ(message->dataSize(), 0u);
        EXPECT_EQ(message->type(), 0);
        EXPECT_EQ(message->timestamp(), 0u);
        EXPECT_EQ(message->streamId(), 0u);
        EXPECT_EQ(message->mediaKind(), WKMessage::kKindData);
        EXPECT_EQ(message->next, nullptr);
        EXPECT_EQ(message->previous, nullptr);
        // These two fields use -1 for "not set", because 0 is a possible value, while the links
        // start as null and the flags as 0.
        EXPECT_EQ(message->overrideTimestamp, -1);
        EXPECT_EQ(message->streamWord, -1);
        EXPECT_EQ(message->flags, 0);
        EXPECT_TRUE(trailingZeros(*message));
        const std::array<uint8_t, WKMessage::kHeaderBytes> zero{};
        EXPECT_EQ(std::memcmp(message->headerBytes(), zero.data(), zero.size()), 0);
    }
}

TEST(WKMessageTest, HeaderFieldsKeepTheirExactBytes)
{
    struct Case {
        uint32_t size, timestamp, streamId;
        // One type byte, the size in three bytes with the highest first, the time stamp in four,
        // and the stream id in three, again with the highest first.
        std::array<uint8_t, WKMessage::kHeaderBytes> bytes;
    };
    const Case cases[] = {
        // Time stamp A B C D is stored as B C D A.
        {0x000102, 0xA1B2C3D4, 0x0A0B0C, {0x08, 0x00, 0x01, 0x02, 0xB2, 0xC3, 0xD4, 0xA1, 0x0A, 0x0B, 0x0C}},
        // Above 24 bits only the low 24 bits stay.
        {0x12345678, 0x00000001, 0xFF123456, {0x08, 0x34, 0x56, 0x78, 0x00, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56}},
        {0xFFFFFF, 0xFFFFFFFF, 0xFFFFFF, {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        // The sizes set below go far beyond this capacity of 8; the data is not touched, only the
        // header is looked at.
        MessagePtr message = make(8);
        message->setType(WKMessage::kTypeAudio);
        message->setDataSize(c.size);
        message->setTimestamp(c.timestamp);
        message->setStreamId(c.streamId);
        EXPECT_EQ(std::memcmp(message->headerBytes(), c.bytes.data(), c.bytes.size()), 0);
        EXPECT_EQ(message->dataSize(), c.size & 0xFFFFFF);
        // The time stamp comes back whole, unlike the size and the stream id, because its top byte
        // has a place of its own behind the low three.
        EXPECT_EQ(message->timestamp(), c.timestamp);
        EXPECT_EQ(message->streamId(), c.streamId & 0xFFFFFF);
    }
}

TEST(WKMessageTest, AppendResizeAndReallocateGrowButNeverShrink)
{
    MessagePtr message = make(4);
    const uint8_t first[2] = {0x11, 0x22};
    ASSERT_TRUE(message->append(first, 2));
    EXPECT_EQ(message->capacity(), 4u);
    std::vector<uint8_t> more(10);
    for (size_t i = 0; i < more.size(); ++i)
        more[i] = static_cast<uint8_t>(0xA0 + i);
    // 2 bytes held and 10 added need 12, more than the capacity of 4, so the buffer grows to
    // exactly 12 and the first two bytes move along.
    ASSERT_TRUE(message->append(more.data(), 10));
    EXPECT_EQ(message->capacity(), 12u);
    EXPECT_EQ(message->dataSize(), 12u);
    EXPECT_EQ(message->data()[0], 0x11);
    EXPECT_EQ(message->data()[1], 0x22);
    EXPECT_EQ(std::memcmp(message->data() + 2, more.data(), more.size()), 0);
    EXPECT_TRUE(trailingZeros(*message));

    MessagePtr big = make(100);
    // Sets the data size to 10 but leaves the larger capacity of 100 in place.
    ASSERT_TRUE(big->resize(10));
    EXPECT_EQ(big->capacity(), 100u);
    EXPECT_EQ(big->dataSize(), 10u);

    // Unlike resize, reallocate takes the given capacity even when it is smaller, and the zero
    // tail moves to the new end.
    ASSERT_TRUE(big->reallocate(30));
    EXPECT_EQ(big->capacity(), 30u);
    EXPECT_TRUE(trailingZeros(*big));
}

TEST(WKMessageTest, CopyToGrowsTheTargetAndLeavesItsLinksAlone)
{
    MessagePtr source = make(64);
    for (uint32_t i = 0; i < 64; ++i)
        source->data()[i] = static_cast<uint8_t>(i * 3 + 1);
    source->setType(WKMessage::kTypeVideo);
    // Smaller than the capacity on purpose: the copy must carry all 64 bytes of the buffer, not
    // just the 40 that count as data.
    source->setDataSize(40);
    source->setTimestamp(0x01020304);
    source->setStreamId(7);
    source->flags = WKMessage::kFlagEndOfAudio;

    MessagePtr target = make(16);
    // Serves as an address to recognise in next; it is not linked any further.
    WKMessage sentinel(0);
    target->next = &sentinel;
    target->overrideTimestamp = 99;
    target->streamWord = 5;
    target->flags = WKMessage::kFlagEndOfSequence;
    // Copies the header and data and returns the target. The link, the override, the stream word
    // and the flags belong to the target and keep the values set above.
    ASSERT_EQ(source->copyTo(target.get()), target.get());
    EXPECT_EQ(target->capacity(), 64u);
    EXPECT_EQ(std::memcmp(target->data(), source->data(), 64), 0);
    EXPECT_EQ(std::memcmp(target->headerBytes(), source->headerBytes(), WKMessage::kHeaderBytes), 0);
    EXPECT_EQ(target->next, &sentinel);
    EXPECT_EQ(target->overrideTimestamp, 99);
    EXPECT_EQ(target->streamWord, 5);
    EXPECT_EQ(target->flags, WKMessage::kFlagEndOfSequence);
    EXPECT_TRUE(trailingZeros(*target));

    // With no target, copyTo makes a new message that the caller owns. Its flags are 0, although
    // the source has one set.
    MessagePtr made(source->copyTo(nullptr));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->capacity(), 64u);
    EXPECT_EQ(made->mediaKind(), WKMessage::kKindVideo);
    EXPECT_EQ(std::memcmp(made->data(), source->data(), 64), 0);
    EXPECT_EQ(made->flags, 0);
}

TEST(WKMessageTest, MediaKindsByType)
{
    const struct {
        int8_t type;
        int kind;
    } cases[] = {{9, 1}, {8, 0}, {23, 3}, {18, 2}, {20, 2}, {0, 2}, {1, 2}, {15, 2}, {17, 2}, {-1, 2}};
    MessagePtr message = make(0);
    for (const auto& c : cases) {
        message->setType(c.type);
        // The braces turn the int8_t into a number for the message; it would be printed as a
        // character.
        EXPECT_EQ(message->mediaKind(), c.kind) << int{c.type};
    }
}

void* failingMalloc(size_t)
{
    return nullptr;
}

TEST(WKMessageTest, FailedAllocationsLeaveTheMessageAsItWas)
{
    MessagePtr message = make(4);
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_TRUE(message->append(bytes, 3));
    MessagePtr target = make(1);
    // From here to the restoring call the results are only stored. An ASSERT in between could
    // return from the test and leave the failing allocator in place for the tests after it.
    Krgc::SystemMalloc previous = Krgc::replaceSystemMalloc(&failingMalloc);
    // The calls on existing messages need more room than there is, or they would succeed without
    // allocating: 100 and 50 against 4, 3 + 3 = 6 against 4, and a copy of capacity 4 into a
    // target of 1.
    const bool reallocated = message->reallocate(100);
    const bool resized = message->resize(50);
    const bool appended = message->append(bytes, 3);
    WKMessage* copied = message->copyTo(target.get());
    WKMessage* created = WKMessage::create(8);
    Krgc::replaceSystemMalloc(previous);
    EXPECT_FALSE(reallocated);
    EXPECT_FALSE(resized);
    EXPECT_FALSE(appended);
    EXPECT_EQ(copied, nullptr);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(message->capacity(), 4u);
    EXPECT_EQ(message->dataSize(), 3u);
    EXPECT_EQ(message->data()[2], 3);
    EXPECT_EQ(target->capacity(), 1u);
    // A null message is accepted and nothing happens.
    deleteMessage(nullptr);
}

}  // namespace
