// The ActionScript ByteArray: its natives, indexed access to the bytes, the
// conversion to a String, compression in place with its failure paths, and
// the object as domain memory.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/compiled/NativeClassEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/bytes/ByteCompression.h"
#include "vm/values/strings/String.h"

#include <string>
#include <vector>

namespace tolvane {
namespace {

// Ignores its arguments and returns undefined. SetUp installs it as the constructor of the
// ByteArray class, so a new instance keeps the state its native object starts with.
uintptr_t emptyConstructor(MethodEnv*, int32_t, uintptr_t*)
{
    return kUndefinedAtom;
}

// Keeps the latest base and size it was told, so a test can compare them with the buffer the array
// really has after an operation failed.
class RecordingSubscriber final : public GlobalMemorySubscriber {
public:
    void notifyGlobalMemoryChanged(uint8_t* base, uint32_t size) override
    {
        lastBase = base;
        lastSize = size;
        ++notifications;
    }
    uint8_t* lastBase = nullptr;
    uint32_t lastSize = 0;
    int notifications = 0;
};

// Builds the ByteArray class on top of the toplevel that ToplevelTest prepares, so the tests call
// the natives directly on real instances, with no script involved.
class ByteArrayObjectTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        Traits* classTraits = builtinPool->classAt(Toplevel::kByteArrayClassIndex);
        // The traits hand out the creator under a more general type. It is cast back here because
        // newClass needs it to build a ByteArrayClass, which is what the static_cast on the result
        // relies on.
        auto creator = reinterpret_cast<NativeClassCreator>(classTraits->nativeCreator());
        byteArrayClass = static_cast<ByteArrayClass*>(runtime->newClass(classTraits, nullptr, creator));
        runtime->giveConstructor(byteArrayClass, emptyConstructor);
    }

    // Writes the bytes one by one through the native and then rewinds, since each write leaves the
    // position behind its byte. Without the rewind a test's first read would find no data.
    ByteArrayObject* newBytes(std::initializer_list<uint8_t> bytes = {})
    {
        ByteArrayObject* object = byteArrayClass->newByteArray();
        for (uint8_t byte : bytes)
            object->writeByte(byte);
        object->set_position(0);
        return object;
    }
    // Returns a copy, so a snapshot taken before an operation can still be compared after the
    // array has changed or replaced its buffer. An empty array gives an empty vector.
    static std::vector<uint8_t> bytesOf(ByteArrayObject* object)
    {
        const ByteArray& array = object->byteArray();
        return {array.buffer(), array.buffer() + array.length()};
    }

    ByteArrayClass* byteArrayClass = nullptr;
};

TEST_F(ByteArrayObjectTest, InstancesAreByteArraysWithTheClassesEncoding)
{
    ByteArrayObject* object = newBytes();
    EXPECT_EQ(object->getDelegate(), byteArrayClass->prototypePtr());
    EXPECT_EQ(object->get_objectEncoding(), 3u);
    EXPECT_EQ(object->asGlobalMemoryProvider(), &object->byteArray());
    // The instance setter takes 0 and 3 is the starting value, but 1 is refused with an
    // ArgumentError.
    expectError([&] { object->set_objectEncoding(1); }, "ArgumentError", 2008);
    object->set_objectEncoding(0);
    EXPECT_EQ(object->get_objectEncoding(), 0u);

    // The class-wide default does take 1, the value the instance setter has just refused, and an
    // instance created afterwards starts with it. The default is read at creation, so the earlier
    // object stays at 0.
    byteArrayClass->set_defaultObjectEncoding(1);
    EXPECT_EQ(byteArrayClass->get_defaultObjectEncoding(), 1u);
    EXPECT_EQ(newBytes()->get_objectEncoding(), 1u);
    EXPECT_EQ(object->get_objectEncoding(), 0u) << "existing objects keep theirs";

    // An empty array has no buffer yet. The first byte makes it take a block of 4096, so the
    // memory in use rises by the capacity and not by the single byte of length.
    const uint64_t bare = object->bytesUsed();
    object->writeByte(1);
    EXPECT_EQ(object->bytesUsed(), bare + 4096);
}

TEST_F(ByteArrayObjectTest, WriteIntFollowsTheEndianAndOnlyTheTwoWordsAreAccepted)
{
    ByteArrayObject* object = newBytes();
    EXPECT_EQ(text(object->get_endian()), "bigEndian");
    object->writeInt(1);
    object->set_endian(latin1("littleEndian"));
    // Compared by pointer: the setter was given a separately made string, yet the getter returns
    // the core's own constant.
    EXPECT_EQ(object->get_endian(), core->klittleEndian);
    object->writeInt(1);
    // The first four bytes were written big-endian and the last four little-endian. Changing the
    // setting affects later writes and leaves bytes already stored as they are.
    EXPECT_EQ(bytesOf(object), (std::vector<uint8_t>{0, 0, 0, 1, 1, 0, 0, 0}));

    // The match is case-sensitive, so a capital B is enough to be refused. The message has to name
    // the parameter, which is "type".
    const std::string message = expectError([&] { object->set_endian(latin1("BigEndian")); }, "ArgumentError", 2008);
    EXPECT_NE(message.find("type"), std::string::npos) << message;
    EXPECT_EQ(object->get_endian(), core->klittleEndian) << "the setting is unchanged";
    // Null is told apart from a wrong word: it raises a TypeError, not the ArgumentError above.
    expectError([&] { object->set_endian(nullptr); }, "TypeError", 2007);
}

TEST_F(ByteArrayObjectTest, TypedReadsSignAndWidenAsDeclared)
{
    // The seven bytes are laid out for one pass: FF at 0 for the byte reads, FF FE at 1 for the
    // short, FF FF FF FE at 3 for the int. Big-endian and signed, the last two both give -2, and
    // the int ends exactly at the end of the data.
    ByteArrayObject* object = newBytes({0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE});
    EXPECT_EQ(object->readByte(), -1);
    object->set_position(0);
    EXPECT_EQ(object->readUnsignedByte(), 255u);
    EXPECT_EQ(object->readShort(), -2);
    EXPECT_EQ(object->readInt(), -2);
    EXPECT_EQ(object->get_bytesAvailable(), 0u);
    expectError([&] { object->readBoolean(); }, "EOFError", 2030);
    // The same bytes read again as unsigned: FF FE is now 0xFFFE instead of -2, and the four bytes
    // from position 3 give 0xFFFFFFFE.
    object->set_position(1);
    EXPECT_EQ(object->readUnsignedShort(), 0xFFFEu);
    object->set_position(3);
    EXPECT_EQ(object->readUnsignedInt(), 0xFFFFFFFEu);

    ByteArrayObject* floats = newBytes();
    floats->writeFloat(0.1);
    floats->writeDouble(0.1);
    floats->writeBoolean(true);
    floats->writeUnsignedInt(0xFFFFFFFF);
    // Wider than a short: the low 16 bits are stored and the leading 1 is dropped, so 0x2345 comes
    // back below.
    floats->writeShort(0x12345);
    floats->set_position(0);
    // This is the double equal to the float nearest 0.1. writeFloat rounds and readFloat widens
    // exactly, whereas the eight-byte double below returns 0.1 itself.
    EXPECT_EQ(floats->readFloat(), 0.10000000149011612);
    EXPECT_EQ(floats->readDouble(), 0.1);
    EXPECT_TRUE(floats->readBoolean());
    EXPECT_EQ(floats->readUnsignedInt(), 0xFFFFFFFFu);
    EXPECT_EQ(floats->readUnsignedShort(), 0x2345u);
}

TEST_F(ByteArrayObjectTest, IndexedAccessReadsAndStoresBytes)
{
    ByteArrayObject* object = newBytes({1, 2});
    // Index 5 lies beyond the two bytes, so the array grows to length 6 with zeros in the gap. The
    // value keeps its low eight bits: 300 - 256 = 44.
    object->setUintProperty(5, integerToAtom(300));
    EXPECT_EQ(bytesOf(object), (std::vector<uint8_t>{1, 2, 0, 0, 0, 44}));
    // Reading past the end gives undefined and raises nothing, unlike the stream reads, which
    // raise an EOFError.
    EXPECT_EQ(object->getUintProperty(10), kUndefinedAtom);
    EXPECT_EQ(object->getAtomProperty(integerToAtom(5)), integerToAtom(44));

    // A string that spells an index reaches the same byte as the integer atom does, for storing as
    // well as for reading.
    object->setAtomProperty(key("3"), integerToAtom(9));
    EXPECT_EQ(object->getUintProperty(3), integerToAtom(9));
    EXPECT_EQ(object->getAtomProperty(key("3")), integerToAtom(9));
    // "03" is no index: an ordinary property, found here on the prototype.
    byteArrayClass->prototypePtr()->setAtomProperty(key("03"), integerToAtom(77));
    EXPECT_EQ(object->getAtomProperty(key("03")), integerToAtom(77));
    const Multiname three = publicName("3");
    EXPECT_EQ(object->getMultinameProperty(&three), integerToAtom(9));
    // The store through a Multiname takes the low eight bits too, so -1 is read back as 255.
    object->setMultinameProperty(&three, integerToAtom(-1));
    EXPECT_EQ(object->getUintProperty(3), integerToAtom(255));
    EXPECT_TRUE(object->hasMultinameProperty(&three));
    EXPECT_TRUE(object->hasUintProperty(5));
    EXPECT_FALSE(object->hasUintProperty(6));

    // Storing at the highest 32-bit index would need a length of 2^32, which 32 bits cannot hold.
    // The store is refused before anything changes, so the length stays 6.
    expectError([&] { object->setUintProperty(0xFFFFFFFF, integerToAtom(1)); }, "MemoryError", 1000);
    EXPECT_EQ(object->get_length(), 6u);

    // A store beyond the end lowers a position past the new end.
    object->set_position(100);
    // Index 7 makes the length 8, and the position of 100 comes down to 8 with it.
    object->setUintProperty(7, integerToAtom(1));
    EXPECT_EQ(object->get_position(), 8u);
}

TEST_F(ByteArrayObjectTest, HasAtomPropertyDependsOnTheCompatibilityFlag)
{
    ByteArrayObject* empty = newBytes();
    ByteArrayObject* one = newBytes({5});
    // toString is found along the prototype chain.
    byteArrayClass->prototypePtr()->setAtomProperty(key("toString"), integerToAtom(1));
    struct Case {
        uint32_t flags;
        bool toStringFound;
    };
    // With the flag set, a name that is no index is not looked up on the prototype, so toString is
    // missing. With no flags it is found there. Index queries, as an integer or as the string "0",
    // depend on the length alone in both rounds.
    for (const Case& c : {Case{kCompatByteArrayIndexedAccess, false}, Case{0, true}}) {
        setCompatibilityFlags(c.flags);
        EXPECT_EQ(empty->hasAtomProperty(key("toString")), c.toStringFound) << c.flags;
        EXPECT_FALSE(empty->hasAtomProperty(integerToAtom(0))) << c.flags;
        EXPECT_TRUE(one->hasAtomProperty(integerToAtom(0))) << c.flags;
        EXPECT_TRUE(one->hasAtomProperty(key("0"))) << c.flags;
    }
}

TEST_F(ByteArrayObjectTest, PositionPastTheEndAndWriteBytesRanges)
{
    ByteArrayObject* object = newBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Moving the position past the end changes no length. The write that follows puts its byte at
    // index 100, which makes the length 101.
    object->set_position(100);
    object->writeByte(1);
    EXPECT_EQ(object->get_length(), 101u);

    ByteArrayObject* source = newBytes({1, 2, 3, 4, 5});
    ByteArrayObject* target = newBytes();
    // An offset beyond the source's five bytes raises even with length 0. The ByteArray underneath
    // accepts the same arguments and writes nothing, so this check belongs to the native.
    expectError([&] { target->writeBytes(source, 7, 0); }, "RangeError", 2006);
    // The offset is valid, but 3 + 3 = 6 runs past the five bytes.
    expectError([&] { target->writeBytes(source, 3, 3); }, "RangeError", 2006);
    // An offset equal to the length is allowed. Length 0 stands for the rest of the source, which
    // is empty here, so nothing is written.
    target->writeBytes(source, 5, 0);
    EXPECT_EQ(target->get_length(), 0u);
    target->writeBytes(source, 1, 2);
    EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{2, 3}));
    expectError([&] { target->writeBytes(nullptr, 0, 0); }, "TypeError", 2007);
    expectError([&] { target->readBytes(nullptr, 0, 0); }, "TypeError", 2007);
    // From position 3 two bytes remain, 4 and 5, and length 0 takes both. Placed at offset 1 of
    // {2, 3}, they overwrite the 3 and lengthen the target to three bytes.
    source->set_position(3);
    source->readBytes(target, 1, 0);
    EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{2, 4, 5}));
}

TEST_F(ByteArrayObjectTest, TextNativesCheckForNullFirst)
{
    ByteArrayObject* object = newBytes();
    expectError([&] { object->writeUTF(nullptr); }, "TypeError", 2007);
    expectError([&] { object->writeUTFBytes(nullptr); }, "TypeError", 2007);
    // Both arguments are null, so the message shows which is checked first: it has to name
    // "value".
    const std::string first = expectError([&] { object->writeMultiByte(nullptr, nullptr); }, "TypeError", 2007);
    EXPECT_NE(first.find("value"), std::string::npos) << first;
    expectError([&] { object->readMultiByte(0, nullptr); }, "TypeError", 2007);
    // writeUTF puts a two-byte length before its text and writeUTFBytes does not, which is why the
    // second read has to be told how many bytes to take.
    object->writeUTF(latin1("abc"));
    object->writeUTFBytes(latin1("de"));
    object->set_position(0);
    EXPECT_EQ(text(object->readUTF()), "abc");
    EXPECT_EQ(text(object->readUTFBytes(2)), "de");
}

TEST_F(ByteArrayObjectTest, ToStringHonoursByteOrderMarks)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // A mark selects UTF-8, UTF-16 big-endian or UTF-16 little-endian and is left out of the text.
    // In the second case one byte is left over after the 16-bit unit 0x0041 and adds no character.
    // Without a mark a zero byte stays in the text, so 41 00 42 gives three characters.
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 0x41}, "A"},
        {{0xFE, 0xFF, 0x00, 0x41, 0x00}, "A"},
        {{0xFF, 0xFE, 0x41, 0x00}, "A"},
        {{0x41, 0x00, 0x42}, std::string("A\0B", 3)},
        {{0x41, 0x42}, "AB"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        ByteArrayObject* object = newBytes();
        for (uint8_t byte : c.bytes)
            object->writeByte(byte);
        String* result = object->_toString();
        EXPECT_EQ(text(result), c.text);
        // The position still stands behind the last byte written, yet the whole content was
        // converted: _toString neither reads from the position nor moves it.
        EXPECT_EQ(object->get_position(), c.bytes.size()) << "the position is not used";
    }
}

// Arrays of 2^31 bytes and more: sizes and positions are unsigned 32-bit
// throughout. A buffer that large is mapped and taken page by page, and the
// array gets its whole length at once (a later growth would copy it), so
// the test costs a few pages of memory; where the system will not map
// 2 GiB the array's own MemoryError says so and the test is skipped.
TEST_F(ByteArrayObjectTest, ArraysOf2GiBAndMoreKeepTheirLengthsAndPositions)
{
    // The extra 3 leaves room for a UTF-8 mark: with the mark skipped, exactly 2^31 bytes remain,
    // still one more than the largest signed 32-bit number.
    constexpr uint32_t kLength = 2147483651u;  // 2^31 + 3
    ByteArrayObject* object = newBytes({0x41, 0x00, 0x42});
    if (catchError([&] { object->set_length(kLength); }))
        GTEST_SKIP() << "this system refuses a 2 GiB mapping";
    ASSERT_EQ(object->get_length(), kLength);

    // Positions past 2^31 read and write where they say.
    object->set_position(kLength - 2);
    object->writeByte(0x5A);
    EXPECT_EQ(object->get_position(), kLength - 1);
    object->set_position(kLength - 2);
    EXPECT_EQ(object->readUnsignedByte(), 0x5Au);
    EXPECT_EQ(object->getUintProperty(kLength - 2), integerToAtom(0x5A));
    // The last valid index, so the store lands within the length and the array does not grow.
    object->setUintProperty(kLength - 1, integerToAtom(0x61));
    EXPECT_EQ(object->getUintProperty(kLength - 1), integerToAtom(0x61));
    EXPECT_EQ(object->get_length(), kLength);

    // "A", 0, "B" and two gigabytes more are more characters than a String
    // holds: refused, never read as the zero-terminated "A".
    const auto whole = catchError([&] { object->_toString(); });
    ASSERT_TRUE(whole) << "not a String of the first character";
    EXPECT_EQ(whole->id, 1000);
    EXPECT_EQ(whole->className, "MemoryError");
    object->set_position(0);
    // The count of 2^31 + 2 is within the available data, so this is no end-of-file case. The size
    // of the text is what gets refused, before the position moves.
    const auto read = catchError([&] { object->readUTFBytes(kLength - 1); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, 1000);
    EXPECT_EQ(object->get_position(), 0u) << "nothing consumed";
    EXPECT_EQ(text(object->readUTFBytes(3)), "A") << "a short read still stops at the zero";

    // The same behind a UTF-8 byte-order mark (2^31 bytes after it).
    object->set_position(0);
    // Overwrites the 41 00 42 at the start, so the length stays the same and the text now begins
    // behind the mark.
    object->writeByte(0xEF);
    object->writeByte(0xBB);
    object->writeByte(0xBF);
    const auto marked = catchError([&] { object->_toString(); });
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->id, 1000);
    EXPECT_EQ(object->get_length(), kLength);
    object->set_length(0);
}

TEST_F(ByteArrayObjectTest, CompressAndUncompressInPlace)
{
    ByteArrayObject* empty = newBytes();
    // Compressing nothing leaves the array empty, without even a zlib header.
    empty->_compress(latin1("zlib"));
    EXPECT_EQ(empty->get_length(), 0u);

    ByteArrayObject* object = newBytes();
    object->writeUTFBytes(latin1("hello"));
    object->_compress(latin1("zlib"));
    std::vector<uint8_t> packed = bytesOf(object);
    ASSERT_GE(packed.size(), 2u);
    // 0x78 announces deflate with a 32 KiB window and 0xDA marks the highest compression level, so
    // a change of level would show here.
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0xDA);
    // Compressing leaves the position at the end of the new bytes, while uncompressing puts it
    // back to 0, ready for reading.
    EXPECT_EQ(object->get_position(), object->get_length());
    object->_uncompress(latin1("zlib"));
    EXPECT_EQ(text(object->_toString()), "hello");
    EXPECT_EQ(object->get_position(), 0u);

    object->_compress(latin1("deflate"));
    EXPECT_NE(bytesOf(object)[0], 0x78) << "raw deflate has no header";
    object->_uncompress(latin1("deflate"));
    EXPECT_EQ(text(object->_toString()), "hello");

    // An unknown algorithm raises the same IOError 2058 as damaged data does. The last check of
    // this test shows that the refused calls left the contents alone.
    expectError([&] { object->_compress(latin1("gzip")); }, "IOError", 2058);
    expectError([&] { object->_uncompress(latin1("lzma")); }, "IOError", 2058);
    const std::string message = expectError([&] { object->_compress(nullptr); }, "TypeError", 2007);
    EXPECT_NE(message.find("algorithm"), std::string::npos);
    EXPECT_EQ(text(object->_toString()), "hello");
}

TEST_F(ByteArrayObjectTest, DamagedDataRaisesAndRestoresTheContents)
{
    for (const char* framing : {"zlib", "deflate"}) {
        // Damaged under both framings. As zlib the header 78 DA is valid, but FF then asks for the
        // reserved block type. As raw deflate 78 opens a stored block whose length 0xFFDA does not
        // match the complement 0x12FF that follows.
        ByteArrayObject* object = newBytes({0x78, 0xDA, 0xFF, 0xFF, 0x12, 0x34, 0x56});
        // A position other than 0 or the end, so that restoring it can be told apart from
        // resetting it.
        object->set_position(4);
        const std::vector<uint8_t> before = bytesOf(object);
        expectError([&] { object->_uncompress(latin1(framing)); }, "IOError", 2058);
        EXPECT_EQ(bytesOf(object), before) << framing;
        EXPECT_EQ(object->get_position(), 4u);
    }
    // Truncated data.
    ByteArrayObject* object = newBytes();
    object->writeUTFBytes(latin1("some text that compresses"));
    object->_compress(latin1("zlib"));
    // Cuts into the four-byte checksum that ends a zlib stream. The text itself could still be
    // decoded in full, but a stream without its complete checksum has to be refused.
    object->set_length(object->get_length() - 3);
    const std::vector<uint8_t> before = bytesOf(object);
    expectError([&] { object->_uncompress(latin1("zlib")); }, "IOError", 2058);
    EXPECT_EQ(bytesOf(object), before);
}

TEST_F(ByteArrayObjectTest, CompressorFailuresKeepTheBytes)
{
    struct Case {
        ByteCompression::Fault fault;
        const char* className;
        int32_t id;
        bool compress;
    };
    // A memory shortage is reported differently by direction: setting up the compressor raises a
    // MemoryError, setting up the decompressor the general IOError 2058.
    const Case cases[] = {
        {ByteCompression::Fault::kDeflateInitMemory, "MemoryError", 1000, true},
        {ByteCompression::Fault::kDeflateInitStream, "IOError", 2058, true},
        {ByteCompression::Fault::kDeflate, "IOError", 2058, true},
        {ByteCompression::Fault::kInflateInitMemory, "IOError", 2058, false},
    };
    for (const Case& c : cases) {
        ByteArrayObject* object = newBytes();
        // Bytes that do not compress: the compressed form is long enough
        // to serve as domain memory too.
        uint32_t seed = 12345;
        for (int i = 0; i < 3000; ++i) {
            // A linear congruential step with a fixed start, so each run gets the same bytes. The
            // top eight bits are taken because the low bits of such a sequence repeat after short
            // periods.
            seed = seed * 1103515245 + 12345;
            object->writeByte(static_cast<int32_t>(seed >> 24));
        }
        if (!c.compress)
            object->_compress(latin1("zlib"));
        object->set_position(3);
        RecordingSubscriber* subscriber = new (core->gc) RecordingSubscriber();
        // Registering fails below 1024 bytes, so both the 3000 raw bytes and their compressed form
        // have to exceed that.
        ASSERT_TRUE(object->byteArray().addGlobalMemorySubscriber(subscriber));
        const std::vector<uint8_t> before = bytesOf(object);
        uint8_t* buffer = object->byteArray().buffer();
        ByteCompression::injectFault(c.fault);
        expectError([&] { c.compress ? object->_compress(latin1("zlib")) : object->_uncompress(latin1("zlib")); },
                    c.className, c.id);
        EXPECT_EQ(bytesOf(object), before);
        // The very same buffer has to be back, not an equal copy, because a subscriber may hold
        // its address.
        EXPECT_EQ(object->byteArray().buffer(), buffer);
        EXPECT_EQ(object->get_position(), 3u);
        EXPECT_EQ(subscriber->lastBase, buffer) << "the subscribers know the old bytes again";
        EXPECT_EQ(subscriber->lastSize, before.size());
        // The fault is switched off before the next round, whose preparation may itself call
        // _compress.
        ByteCompression::injectFault(ByteCompression::Fault::kNone);
    }
}

TEST_F(ByteArrayObjectTest, AByteArrayServesAsDomainMemory)
{
    ByteArrayObject* small = newBytes({1});
    // One byte is below the minimum of 1024, which is answered with false rather than an error.
    EXPECT_FALSE(domainEnv->setDomainMemory(small));
    ByteArrayObject* object = newBytes();
    object->set_length(2048);
    ASSERT_TRUE(domainEnv->setDomainMemory(object));
    EXPECT_EQ(domainEnv->globalMemoryBase(), object->byteArray().buffer());
    EXPECT_EQ(domainEnv->globalMemorySize(), 2048u);
    // Growing past the capacity may move the buffer, so the environment has to be told the new
    // base as well as the new size.
    object->set_length(100000);
    EXPECT_EQ(domainEnv->globalMemoryBase(), object->byteArray().buffer());
    EXPECT_EQ(domainEnv->globalMemorySize(), 100000u);
    // Clearing would take the buffer away from the environment, so it is refused while the array
    // serves as domain memory.
    expectError([&] { object->clear(); }, "RangeError", 1506);
    // Null detaches the array and removes its subscriber entry, after which clear is allowed.
    ASSERT_TRUE(domainEnv->setDomainMemory(nullptr));
    EXPECT_EQ(object->byteArray().subscriberEntries(), 0u);
    object->clear();
    EXPECT_EQ(object->get_length(), 0u);
}

}  // namespace
}  // namespace tolvane
