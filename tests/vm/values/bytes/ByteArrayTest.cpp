// ByteArray storage and the typed stream operations over it: growth and its
// limits, lengths and positions, borrowed bytes, domain-memory subscribers,
// byte order, UTF-8 text with and without prefix, and byte ranges.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/strings/String.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// A subscriber that records every notification.
class TestSubscriber final : public GlobalMemorySubscriber {
public:
    void notifyGlobalMemoryChanged(uint8_t* base, uint32_t size) override
    {
        ++notifications;
        lastBase = base;
        lastSize = size;
    }
    int notifications = 0;
    uint8_t* lastBase = nullptr;
    uint32_t lastSize = 0;
};

class ByteArrayTest : public ToplevelTest {
protected:
    // Allocated from the collector because an array refers to its subscribers through weak
    // references, which tests below clear by hand to imitate a dead subscriber.
    TestSubscriber* newSubscriber() { return new (core->gc) TestSubscriber(); }
    static std::vector<uint8_t> bytesOf(const ByteArray& array)
    {
        return {array.buffer(), array.buffer() + array.length()};
    }
    // Shortening to 0 also pulls the position down to 0, so the writes start at the first byte
    // whatever the array was used for before. The byte order is left as set.
    static void fill(ByteArray& array, std::initializer_list<uint8_t> bytes)
    {
        array.setLength(0);
        for (uint8_t byte : bytes)
            array.writeU8(byte);
        array.setPosition(0);
    }
};

TEST_F(ByteArrayTest, ANewArrayIsEmptyAndReadingRaisesEndOfFile)
{
    ByteArray array(toplevel);
    EXPECT_EQ(array.length(), 0u);
    EXPECT_EQ(array.position(), 0u);
    // No memory is taken until something is written or a length is set.
    EXPECT_EQ(array.buffer(), nullptr);
    EXPECT_EQ(array.available(), 0u);
    EXPECT_EQ(array.objectEncoding(), 3u);
    EXPECT_EQ(array.endian(), ByteArray::kBigEndian);
    expectError([&] { array.readU8(); }, "EOFError", 2030);
    // A failed read leaves the position where it was, so a caller can catch the error and carry on
    // from the same place.
    EXPECT_EQ(array.position(), 0u);
}

TEST_F(ByteArrayTest, GrowthStartsAt4096AndDoubles)
{
    ByteArray array(toplevel);
    array.writeU8(7);
    EXPECT_EQ(array.capacity(), 4096u);
    EXPECT_EQ(array.length(), 1u);
    // Fills the first block exactly, with no growth. The position has to be moved separately,
    // because lengthening does not advance it.
    array.setLength(4096);
    array.setPosition(4096);
    // Byte number 4097 no longer fits, so the capacity doubles to 8192. The 7 at index 0 shows
    // that the old contents came along.
    array.writeU8(1);
    EXPECT_EQ(array.capacity(), 8192u);
    EXPECT_EQ(array.length(), 4097u);
    EXPECT_EQ(array.buffer()[0], 7);
    EXPECT_EQ(array.buffer()[4096], 1);
    EXPECT_EQ(array.bytesUsed(), 8192u);
}

TEST_F(ByteArrayTest, WritesEndingAtOrBeyondTheLimitLeaveTheArrayUnchanged)
{
    // Three ways to end too high. From 0xFFFFFFF0 the end is 0xFFFFFFF4, past the limit. From
    // 0xFFFFFFFF the 32-bit sum would wrap to 3 and look small. From 0xFFFFDFFC the end is exactly
    // 0xFFFFE000, which is refused as well.
    for (uint32_t position : {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFDFFCu}) {
        ByteArray array(toplevel);
        // Gives the array a buffer and a length first, so that the checks after the failed write
        // have something to compare.
        array.writeU32(0x01020304);
        uint8_t* buffer = array.buffer();
        array.setPosition(position);
        expectError([&] { array.writeU32(5); }, "MemoryError", 1000);
        EXPECT_EQ(array.length(), 4u) << position;
        EXPECT_EQ(array.capacity(), 4096u);
        EXPECT_EQ(array.buffer(), buffer);
        EXPECT_EQ(array.position(), position);
    }
}

TEST_F(ByteArrayTest, ShorteningKeepsTheBytesThatALaterLengtheningShowsAgain)
{
    ByteArray array(toplevel);
    for (int i = 0; i < 100; ++i)
        array.writeU8(static_cast<uint32_t>(i));
    array.setPosition(50);
    // Shortening brings the position of 50 down to 10 but gives back no memory.
    array.setLength(10);
    EXPECT_EQ(array.position(), 10u);
    EXPECT_EQ(array.capacity(), 4096u);
    // Lengthening within the capacity does not clear the bytes it uncovers, so the old values 10
    // to 99 show again. The position is not moved back to 50.
    array.setLength(100);
    EXPECT_EQ(array.position(), 10u);
    for (int i = 10; i < 100; ++i)
        EXPECT_EQ(array.buffer()[i], i);
}

TEST_F(ByteArrayTest, SubscribersNeedAtLeast1024BytesAndAreToldEveryChange)
{
    ByteArray small(toplevel);
    small.setLength(1023);
    TestSubscriber* subscriber = newSubscriber();
    // 1023 bytes are one too few: the subscriber is neither listed nor told anything.
    EXPECT_FALSE(small.addGlobalMemorySubscriber(subscriber));
    EXPECT_EQ(small.subscriberEntries(), 0u);
    EXPECT_EQ(subscriber->notifications, 0);

    ByteArray array(toplevel);
    array.setLength(1024);
    EXPECT_TRUE(array.addGlobalMemorySubscriber(subscriber));
    // Adding the same subscriber again succeeds and tells it the current base and size once more,
    // hence two notifications for a single entry.
    EXPECT_TRUE(array.addGlobalMemorySubscriber(subscriber));
    EXPECT_EQ(array.subscriberEntries(), 1u) << "never listed twice";
    EXPECT_EQ(subscriber->notifications, 2);
    EXPECT_EQ(subscriber->lastBase, array.buffer());
    EXPECT_EQ(subscriber->lastSize, 1024u);

    array.setLength(2048);
    EXPECT_EQ(subscriber->lastSize, 2048u);
    const int before = subscriber->notifications;
    array.setLength(2048);
    EXPECT_EQ(subscriber->notifications, before) << "nothing changed, nothing told";
    // The length before the change decides.
    array.setLength(0);
    // Shrinking to 0 was accepted because the length until then was 2048, and the subscriber was
    // told the new size.
    EXPECT_EQ(subscriber->lastSize, 0u);
    // Now the current length is 0, below 1024, so even a new length of 4096 is refused while the
    // subscriber is listed.
    expectError([&] { array.setLength(4096); }, "RangeError", 1506);
    EXPECT_EQ(array.length(), 0u);

    EXPECT_TRUE(array.removeGlobalMemorySubscriber(subscriber));
    // The entry has gone with the first call, so a second removal reports false.
    EXPECT_FALSE(array.removeGlobalMemorySubscriber(subscriber));
    // The same kind of change from length 0 that was refused above goes through once nobody is
    // subscribed.
    array.setLength(10);
    EXPECT_EQ(array.length(), 10u);
}

TEST_F(ByteArrayTest, ClearAndSetBufferAreRefusedWhileAnySubscriberEntryExists)
{
    ByteArray array(toplevel);
    array.setLength(4096);
    TestSubscriber* subscriber = newSubscriber();
    ASSERT_TRUE(array.addGlobalMemorySubscriber(subscriber));
    static uint8_t outside[16];
    expectError([&] { array.clear(); }, "RangeError", 1506);
    // Replacing the buffer would leave the subscriber with an old address, so it is refused like
    // clear, and the length stays 4096.
    expectError([&] { array.setBuffer(nullptr, outside, sizeof outside); }, "RangeError", 1506);
    EXPECT_EQ(array.length(), 4096u);
    // A dead entry counts too.
    core->gc->clearWeakRef(subscriber, false);
    // Dead entries are dropped while subscribers are being notified, as the next test shows. No
    // length has changed since the reference was cleared, so the entry is still counted.
    expectError([&] { array.clear(); }, "RangeError", 1506);
}

TEST_F(ByteArrayTest, OneNotificationPassRemovesDeadSubscribersInARowAndTellsTheRest)
{
    ByteArray array(toplevel);
    array.setLength(2048);
    TestSubscriber* subscribers[4];
    for (TestSubscriber*& s : subscribers) {
        s = newSubscriber();
        ASSERT_TRUE(array.addGlobalMemorySubscriber(s));
    }
    // The two dead entries are neighbours. A loop that removes one and then steps on would pass
    // over the second, and the entry count of 2 below would catch that.
    core->gc->clearWeakRef(subscribers[1], false);
    core->gc->clearWeakRef(subscribers[2], false);
    array.setLength(3000);
    EXPECT_EQ(array.subscriberEntries(), 2u);
    EXPECT_EQ(subscribers[0]->lastSize, 3000u);
    EXPECT_EQ(subscribers[3]->lastSize, 3000u);
    // Its object still exists here, but with its weak reference cleared it is no longer reached
    // and keeps the size it was told when it was added.
    EXPECT_EQ(subscribers[1]->lastSize, 2048u);
}

TEST_F(ByteArrayTest, BorrowedBytesAreCopiedOnTheFirstWriteAndNeverChanged)
{
    static uint8_t owned[5] = {1, 2, 3, 4, 5};
    ByteArray array(toplevel);
    // Set while the array is still empty, to show that setBuffer does not rewind. The next read
    // therefore starts at index 2 and returns 3.
    array.setPosition(2);
    array.setBuffer(nullptr, owned, sizeof owned);
    EXPECT_TRUE(array.isBorrowed());
    // No owner was passed, so the array holds the collector's shared empty weak reference.
    EXPECT_EQ(array.bufferOwner(), core->gc->emptyWeakRef());
    // Borrowed bytes belong to someone else and do not count as memory used by the array.
    EXPECT_EQ(array.bytesUsed(), 0u);
    EXPECT_EQ(array.position(), 2u) << "the position is kept";
    EXPECT_EQ(array.readU8(), 3);
    array.setLength(3);
    EXPECT_TRUE(array.isBorrowed()) << "a length within the capacity copies nothing";
    array.setLength(5);
    array.setPosition(5);
    // Writing at position 5 needs a sixth byte. The array takes a block of its own, copies the
    // five borrowed bytes into it and adds the 6 there.
    array.writeU8(6);
    EXPECT_FALSE(array.isBorrowed());
    EXPECT_NE(array.buffer(), owned);
    EXPECT_EQ(array.capacity(), 4096u);
    EXPECT_EQ(bytesOf(array), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(owned[4], 5);

    ByteArray other(toplevel);
    other.setBuffer(nullptr, owned, sizeof owned);
    // Asking for the writable buffer is enough to make the copy, even though the length does not
    // change. The 9 goes into the copy and the borrowed byte stays 1.
    other.writableBuffer()[0] = 9;
    EXPECT_EQ(owned[0], 1);
    EXPECT_EQ(other.buffer()[0], 9);
    other.clear();
    EXPECT_EQ(other.buffer(), nullptr);
    EXPECT_FALSE(other.isBorrowed());
}

TEST_F(ByteArrayTest, ExternalMemoryIsReportedAndGivenBack)
{
    const size_t before = core->gc->bytesInUse();
    {
        ByteArray array(toplevel);
        // Reserves memory without changing the length. The collector counts it although it lies
        // outside its own heap.
        array.ensureCapacity(100000);
        EXPECT_EQ(array.length(), 0u);
        EXPECT_GE(core->gc->bytesInUse(), before + 100000);
    }
    // Leaving the block destroyed the array, which has to take its 100000 bytes out of the count
    // again.
    EXPECT_LT(core->gc->bytesInUse(), before + 100000);
}

TEST_F(ByteArrayTest, ByteOrderFollowsTheEndianSetting)
{
    struct Case {
        uint32_t endian;
        std::vector<uint8_t> bytes;
    };
    // Of the three values 1 alone selects little-endian; 2 gives the same bytes as 0. Reading back
    // under the same setting restores the number in each case.
    for (const Case& c : {Case{0, {1, 2, 3, 4}}, Case{1, {4, 3, 2, 1}}, Case{2, {1, 2, 3, 4}}}) {
        ByteArray array(toplevel);
        array.setEndian(c.endian);
        array.writeU32(0x01020304);
        EXPECT_EQ(bytesOf(array), c.bytes) << c.endian;
        array.setPosition(0);
        EXPECT_EQ(array.readU32(), 0x01020304u);
    }
    ByteArray array(toplevel);
    fill(array, {0xFF, 0xFE});
    // FF FE is 0xFFFE = 65534 with the high byte first and 0xFEFF = 65279 with the low byte first.
    EXPECT_EQ(array.readU16(), 65534);
    array.setPosition(0);
    array.setEndian(ByteArray::kLittleEndian);
    EXPECT_EQ(array.readU16(), 65279);

    ByteArray doubles(toplevel);
    doubles.writeDouble(1.0);
    // The double 1.0 has the bits 0x3FF0000000000000, and the default big-endian order writes the
    // top byte first.
    EXPECT_EQ(bytesOf(doubles), (std::vector<uint8_t>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    doubles.setPosition(0);
    EXPECT_EQ(doubles.readDouble(), 1.0);
}

TEST_F(ByteArrayTest, ReadUTFBytesSkipsTheByteOrderMarkAndStopsAtAZeroByte)
{
    ByteArray array(toplevel);
    fill(array, {0xEF, 0xBB, 0xBF});
    // The three bytes of the mark count towards the length asked for and are consumed, but add
    // nothing to the text.
    EXPECT_EQ(text(array.readUTFBytes(3)), "");
    EXPECT_EQ(array.position(), 3u);

    fill(array, {0xEF, 0xBB});
    // Two of the three mark bytes are not skipped; each one becomes a character of its own.
    EXPECT_EQ(array.readUTFBytes(2)->length(), 2) << "an incomplete mark is text";

    fill(array, {0x41, 0x00, 0x42, 0x43, 0x44});
    // The text ends at the zero byte, but the position moves on by all five bytes asked for, so a
    // caller can rely on the count it passed.
    EXPECT_EQ(text(array.readUTFBytes(5)), "A");
    EXPECT_EQ(array.position(), 5u);

    fill(array, {0x00, 0x03, 0x41, 0x42});
    // The prefix promises three bytes and two are left. The prefix has already been read when this
    // is noticed, so the position stays at 2 instead of returning to 0.
    expectError([&] { array.readUTF(); }, "EOFError", 2030);
    EXPECT_EQ(array.position(), 2u) << "the length was consumed";

    fill(array, {0x00, 0x02, 0xC3, 0xA9});
    // The text helper spells characters outside ASCII as escapes, so the expected value is a
    // backslash followed by u00E9.
    EXPECT_EQ(text(array.readUTF()), "\\u00E9");
}

TEST_F(ByteArrayTest, WriteUTFTakesTextsBelow65536Bytes)
{
    ByteArray array(toplevel);
    // The largest text whose byte count fits the two-byte prefix: FF FF is 65535, and with the
    // prefix the array holds 65537 bytes.
    array.writeUTF(latin1(std::string(65535, 'a')));
    EXPECT_EQ(array.length(), 65537u);
    EXPECT_EQ(array.buffer()[0], 0xFF);
    EXPECT_EQ(array.buffer()[1], 0xFF);

    ByteArray refused(toplevel);
    expectError([&] { refused.writeUTF(latin1(std::string(65536, 'a'))); }, "RangeError", 2006);
    // The limit counts UTF-8 bytes and not characters: 32768 characters of two bytes each make
    // 65536, one too many.
    expectError([&] { refused.writeUTF(utf16(std::u16string(32768, u'\u00E9'))); }, "RangeError", 2006);
    // The size is checked before anything is written, so not even the prefix is left behind.
    EXPECT_EQ(refused.length(), 0u);

    refused.writeUTFBytes(utf16(u"\u00E9a"));
    EXPECT_EQ(bytesOf(refused), (std::vector<uint8_t>{0xC3, 0xA9, 'a'}));
}

TEST_F(ByteArrayTest, ReadBytesLengthensTheTargetAndLeavesItsPosition)
{
    ByteArray empty(toplevel);
    ByteArray target(toplevel);
    // Length 0 means all that is available, which is nothing here. The target is still lengthened
    // to reach offset 10, and the new bytes are zeros.
    empty.readBytes(&target, 10, 0);
    EXPECT_EQ(bytesOf(target), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(target.position(), 0u);

    ByteArray source(toplevel);
    fill(source, {1, 2, 3, 4});
    source.setPosition(1);
    target.setPosition(7);
    // Three bytes remain from position 1, and they land at offsets 2 to 4. The target is long
    // enough already, so it keeps its length of 10 and its position of 7, while the source moves
    // to its end.
    source.readBytes(&target, 2, 0);
    EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{0, 0, 2, 3, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(target.position(), 7u);
    EXPECT_EQ(source.position(), 4u);

    source.setPosition(0);
    // Asking for five bytes of four is an end-of-file error, found before the position moves.
    expectError([&] { source.readBytes(&target, 0, 5); }, "EOFError", 2030);
    // The four bytes are available, but 0xFFFFFFFE + 4 does not fit in 32 bits. Unchecked, the end
    // would wrap to 2 and look as if it were inside the target.
    expectError([&] { source.readBytes(&target, 0xFFFFFFFE, 4); }, "RangeError", 2006);
    EXPECT_EQ(source.position(), 0u);

    // Into itself: the copy handles the overlap.
    source.readBytes(&source, 1, 3);
    // Bytes 0 to 2 moved up by one. Copying forwards one byte at a time would have read bytes it
    // had just overwritten and given 1, 1, 1, 1.
    EXPECT_EQ(bytesOf(source), (std::vector<uint8_t>{1, 1, 2, 3}));
}

TEST_F(ByteArrayTest, WriteBytesCopiesARangeOfTheSource)
{
    ByteArray source(toplevel);
    fill(source, {1, 2, 3, 4, 5});
    struct Case {
        uint32_t offset;
        uint32_t length;
        std::vector<uint8_t> written;
        bool raises;
    };
    // Length 0 means the rest of the source, so offset 3 gives 4 and 5. An offset of 3 with three
    // bytes would end at 6, past the five there are. Offset 7 with length 0 writes nothing and
    // raises nothing at this level, although the native writeBytes refuses it.
    const Case cases[] = {
        {3, 0, {4, 5}, false},
        {3, 3, {}, true},
        {7, 0, {}, false},
        {0, 5, {1, 2, 3, 4, 5}, false},
    };
    for (const Case& c : cases) {
        ByteArray out(toplevel);
        if (c.raises)
            expectError([&] { out.writeBytes(&source, c.offset, c.length); }, "RangeError", 2006);
        else
            out.writeBytes(&source, c.offset, c.length);
        EXPECT_EQ(bytesOf(out), c.written) << c.offset << " " << c.length;
    }
}

TEST_F(ByteArrayTest, FloatsNarrowToNearestAndWidenExactly)
{
    ByteArray array(toplevel);
    array.writeFloat(0.1);
    // 16777217 is 2^24 + 1 and lies midway between the neighbouring floats 16777216 and 16777218.
    // The tie goes to the one with an even significand.
    array.writeFloat(16777217.0);
    array.setPosition(0);
    EXPECT_EQ(array.readFloat(), 0.10000000149011612);
    EXPECT_EQ(array.readFloat(), 16777216.0) << "ties go to even";
}

// The array's inline typed operations against the generic stream ones (the
// same calls through DataInput and DataOutput): the same bytes in both byte
// orders, the same values read back, the same end-of-data errors at every
// width with the position kept, and writes past the length or into borrowed
// bytes taking the slow path correctly.
TEST_F(ByteArrayTest, InlineTypedOperationsMatchTheStreamOnes)
{
    // One operation in four forms. The reads return double so that all widths can be compared
    // through one type. A 64-bit integer above 2^53 is rounded by that, equally on both sides, and
    // the byte comparison covers its exact value.
    struct Width {
        uint32_t bytes;
        std::function<void(ByteArray&)> writeInline;
        std::function<void(DataOutput&)> writeStream;
        std::function<double(ByteArray&)> readInline;
        std::function<double(DataInput&)> readStream;
    };
    // 0x1F3 and 0x18384 are wider than their fields, so both paths have to keep the low bits
    // alone, F3 and 8384. The top bit that remains set also shows whether a read wrongly extends
    // the sign.
    const Width widths[] = {
        {1, [](ByteArray& a) { a.writeU8(0x1F3); }, [](DataOutput& o) { o.writeU8(0x1F3); },
         [](ByteArray& a) { return double(a.readU8()); }, [](DataInput& i) { return double(i.readU8()); }},
        {1, [](ByteArray& a) { a.writeBoolean(true); }, [](DataOutput& o) { o.writeBoolean(true); },
         [](ByteArray& a) { return double(a.readBoolean()); }, [](DataInput& i) { return double(i.readBoolean()); }},
        {2, [](ByteArray& a) { a.writeU16(0x18384); }, [](DataOutput& o) { o.writeU16(0x18384); },
         [](ByteArray& a) { return double(a.readU16()); }, [](DataInput& i) { return double(i.readU16()); }},
        {4, [](ByteArray& a) { a.writeI32(-123456789); }, [](DataOutput& o) { o.writeI32(-123456789); },
         [](ByteArray& a) { return double(a.readI32()); }, [](DataInput& i) { return double(i.readI32()); }},
        {4, [](ByteArray& a) { a.writeU32(0xDEADBEEF); }, [](DataOutput& o) { o.writeU32(0xDEADBEEF); },
         [](ByteArray& a) { return double(a.readU32()); }, [](DataInput& i) { return double(i.readU32()); }},
        {4, [](ByteArray& a) { a.writeFloat(-2.75e-3); }, [](DataOutput& o) { o.writeFloat(-2.75e-3); },
         [](ByteArray& a) { return double(a.readFloat()); }, [](DataInput& i) { return double(i.readFloat()); }},
        {8, [](ByteArray& a) { a.writeU64(0x0102030405060708); }, [](DataOutput& o) { o.writeU64(0x0102030405060708); },
         [](ByteArray& a) { return double(a.readU64()); }, [](DataInput& i) { return double(i.readU64()); }},
        {8, [](ByteArray& a) { a.writeDouble(-1.0 / 3); }, [](DataOutput& o) { o.writeDouble(-1.0 / 3); },
         [](ByteArray& a) { return a.readDouble(); }, [](DataInput& i) { return i.readDouble(); }},
    };
    for (uint32_t endian : {ByteArray::kBigEndian, ByteArray::kLittleEndian}) {
        for (size_t w = 0; w < std::size(widths); ++w) {
            const Width& width = widths[w];
            SCOPED_TRACE(::testing::Message() << "endian " << endian << ", case " << w);
            ByteArray fast(toplevel);
            ByteArray generic(toplevel);
            for (ByteArray* a : {&fast, &generic}) {
                a->setEndian(endian);
                // Past the length: the gap reads as zeros.
                a->setPosition(3);
            }
            // Twice: the first grows the empty array (slow path), the second
            // fits (inline path).
            for (int i = 0; i < 2; ++i) {
                width.writeInline(fast);
                // The cast matters: called on a ByteArray directly, the same name would pick the
                // inline version, and the test would compare it with itself.
                width.writeStream(static_cast<DataOutput&>(generic));
            }
            ASSERT_EQ(fast.length(), 3 + 2 * width.bytes);
            EXPECT_EQ(bytesOf(fast), bytesOf(generic));
            EXPECT_EQ(fast.buffer()[0], 0);
            for (ByteArray* a : {&fast, &generic})
                a->setPosition(3);
            // Read twice, once for each value written, so the second read also shows that the
            // first advanced by the right width.
            EXPECT_EQ(width.readInline(fast), width.readStream(static_cast<DataInput&>(generic)));
            EXPECT_EQ(width.readInline(fast), width.readStream(static_cast<DataInput&>(generic)));
            // One byte short, and a position past the end: EOFError, the
            // position kept.
            for (uint32_t position : {fast.length() - width.bytes + 1, fast.length() + 5}) {
                for (ByteArray* a : {&fast, &generic})
                    a->setPosition(position);
                expectError([&] { width.readInline(fast); }, "EOFError", 2030);
                expectError([&] { width.readStream(static_cast<DataInput&>(generic)); }, "EOFError", 2030);
                EXPECT_EQ(fast.position(), position);
                EXPECT_EQ(generic.position(), position);
            }
        }
    }

    // A typed write into borrowed bytes copies them first; an inline write
    // that lengthens the array tells its subscribers, one within the length
    // does not.
    static uint8_t owned[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ByteArray borrowed(toplevel);
    borrowed.setBuffer(nullptr, owned, sizeof owned);
    // The four bytes fit into the borrowed length, so no growth forces the copy; being borrowed is
    // reason enough. Bytes 5 to 8 come along unchanged.
    borrowed.writeU32(0xA0B0C0D0);
    EXPECT_FALSE(borrowed.isBorrowed());
    EXPECT_EQ(owned[0], 1);
    EXPECT_EQ(bytesOf(borrowed), (std::vector<uint8_t>{0xA0, 0xB0, 0xC0, 0xD0, 5, 6, 7, 8}));

    ByteArray watched(toplevel);
    watched.setLength(1024);
    TestSubscriber* subscriber = newSubscriber();
    ASSERT_TRUE(watched.addGlobalMemorySubscriber(subscriber));
    const int told = subscriber->notifications;
    watched.setPosition(1020);
    // Ends at 1020 + 4 = 1024, exactly the length, so neither base nor size changes and nobody is
    // told.
    watched.writeU32(1);
    EXPECT_EQ(subscriber->notifications, told) << "within the length";
    // Starts at the end and adds eight bytes, which makes the length 1032 and causes a single
    // notification.
    watched.writeDouble(2.0);
    EXPECT_EQ(subscriber->notifications, told + 1);
    EXPECT_EQ(subscriber->lastSize, 1032u);
    EXPECT_EQ(subscriber->lastBase, watched.buffer());
}

// Large buffers (mapped memory) grow, keep their bytes, read as zeros past
// the old length, and give their external memory back.
TEST_F(ByteArrayTest, LargeBuffersGrowAndAreGivenBack)
{
    // An optional lets the test destroy the array at a chosen point and measure the memory
    // directly before and after.
    std::optional<ByteArray> holder;
    ByteArray& array = holder.emplace(toplevel);
    // 3 MiB and 5 bytes, so the length ends in the middle of a page.
    const uint32_t large = (uint32_t{3} << 20) + 5;
    array.setLength(large);
    EXPECT_GE(core->gc->bytesInUse(), large);
    array.setPosition(large - 4);
    // The first of these writes ends exactly at the length and the second goes four bytes beyond
    // it, so the growth takes place between them.
    array.writeU32(0x01020304);
    array.writeU32(0x05060708);
    ASSERT_GT(array.capacity(), large);
    // Lengthens well past the old end. The two numbers written around that end have to survive,
    // and what follows them has to read as zeros.
    array.setLength(2 * large);
    array.setPosition(large - 4);
    EXPECT_EQ(array.readU32(), 0x01020304u);
    EXPECT_EQ(array.readU32(), 0x05060708u);
    EXPECT_EQ(array.readU64(), 0u) << "zeros past the old length";
    array.setPosition(2 * large - 8);
    EXPECT_EQ(array.readDouble(), 0.0);
    const size_t during = core->gc->bytesInUse();
    // Read before the reset, because the reference to the array is no longer valid afterwards.
    const uint32_t capacity = array.capacity();
    holder.reset();
    // An exact comparison: the count falls by the whole capacity, not by the length, and nothing
    // else is allocated in between.
    EXPECT_EQ(core->gc->bytesInUse(), during - capacity);
}

}  // namespace
}  // namespace tolvane
