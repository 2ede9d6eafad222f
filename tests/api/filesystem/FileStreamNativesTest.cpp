// The FileStream natives: the guards of every mode against every kind of
// operation (IOError 2029 or allowed), the argument errors, the settings
// kept across opens (read-ahead, byte order, object encoding), the end of
// the file on every typed read with the bytes left readable, typed values
// written and read back, an AMF3 object graph through a file, AMF read from
// files of random and of deeply nested bytes under a time bound, typed reads
// at every cut of a record and across a 1 MB file, and positions past 4 GiB
// in a 5 GiB sparse file through both streams.
#include "tests/api/filesystem/FileStreamFixture.h"

#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace file_stream_natives_test {

// Calls the FileStream natives straight from C++ on real files and checks the bytes, positions and
// errors that result. Calls expected to raise go through run, which hands the error back as a
// Thrown whose class and id are compared, so a table of rows can pair each lambda with its
// outcome. Files are prepared with writeFile, or written through a stream and then looked at with
// readFile, which checks the writing apart from the reading. Several tests open one stream again
// and again, so its settings and the switch from file to file are exercised too. Only the last
// test uses openAsync, and it has to pump the player's messages before it can look at events or at
// bytes read ahead.
class FileStreamNativesTest : public FileStreamFixture {
protected:
    // Makes a new stream and opens the named file on it. A null mode reaches open as a null
    // string, which the tests here use for plain reading. The check is an EXPECT because a fatal
    // gtest assertion cannot be used in a function that returns a value.
    FileStreamObject* opened(const std::string& name, const char* mode)
    {
        FileStreamObject* s = stream();
        const Thrown t = run([&] { s->open(fileIn(name), mode ? str(mode) : nullptr); });
        EXPECT_FALSE(t.raised) << name << " " << (mode ? mode : "null") << ": " << t.message;
        return s;
    }
};

TEST_F(FileStreamNativesTest, EveryModeAllowsItsOperationsAndRefusesTheOthers)
{
    struct Op {
        const char* name;
        bool reads;   // needs read in the mode
        bool writes;  // needs write in the mode
        std::function<void(FileStreamObject*)> call;
    };
    // An operation with both flags false, such as position, needs only an open stream: it passes
    // in all four modes and is still refused after close. The ten bytes in the file are enough for
    // each read here, so no end-of-file error can stand in for the mode's answer.
    const std::vector<Op> ops = {
        {"readByte", true, false, [](FileStreamObject* s) { s->readByte(); }},
        {"bytesAvailable", true, false, [](FileStreamObject* s) { s->get_bytesAvailable(); }},
        {"readUTFBytes", true, false, [](FileStreamObject* s) { s->readUTFBytes(2); }},
        {"writeByte", false, true, [](FileStreamObject* s) { s->writeByte(1); }},
        {"writeUTFBytes", false, true, [&](FileStreamObject* s) { s->writeUTFBytes(str("ab")); }},
        {"truncate", false, true, [](FileStreamObject* s) { s->truncate(); }},
        {"position", false, false, [](FileStreamObject* s) { s->get_position(); }},
    };
    const struct {
        const char* mode;
        bool reads;
        bool writes;
    } modes[] = {{"read", true, false}, {"write", false, true}, {"update", true, true}, {"append", false, true}};
    for (const auto& mode : modes) {
        // Each pair of mode and operation starts from a rewritten file and a new stream, because
        // the write mode, the writes and truncate change the file that the next pair would find.
        for (const Op& op : ops) {
            writeFile("modes.bin", "0123456789");
            FileStreamObject* s = opened("modes.bin", mode.mode);
            // A need that the operation does not have never blocks it. For example, readByte in
            // "append" gives (false || false), so it is refused, while writeByte there gives
            // (true) && (false || true) and is allowed.
            const bool allowed = (!op.reads || mode.reads) && (!op.writes || mode.writes);
            const Thrown t = run([&] { op.call(s); });
            EXPECT_EQ(t.raised, !allowed) << mode.mode << " " << op.name << ": " << t.message;
            if (!allowed) {
                EXPECT_EQ(t.id, 2029) << mode.mode << " " << op.name;
                EXPECT_EQ(t.className, "IOError");
            }
            // Closed, every guarded operation refuses.
            ASSERT_FALSE(run([&] { s->close(); }).raised);
            EXPECT_EQ(run([&] { op.call(s); }).id, 2029) << mode.mode << " " << op.name << " after close";
        }
    }
    // Never opened.
    FileStreamObject* fresh = stream();
    for (const Op& op : ops)
        EXPECT_EQ(run([&] { op.call(fresh); }).id, 2029) << op.name;
}

TEST_F(FileStreamNativesTest, ArgumentsAreCheckedWithTheirErrors)
{
    writeFile("args.bin", "0123456789");
    // The update mode permits both reading and writing, so error 2029 cannot come in place of the
    // argument error that a row expects.
    FileStreamObject* s = opened("args.bin", "update");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct Row {
        const char* label;
        std::function<void()> call;
        const char* className;
        int32_t id;
    } rows[] = {
        {"endian null", [&] { s->set_endian(nullptr); }, "TypeError", 2007},
        {"endian unknown", [&] { s->set_endian(str("middleEndian")); }, "ArgumentError", 2008},
        {"objectEncoding 1", [&] { s->set_objectEncoding(1); }, "ArgumentError", 2008},
        {"position -1", [&] { s->set_position(-1); }, "ArgumentError", 2006},
        {"position NaN", [&] { s->set_position(nan); }, "ArgumentError", 2006},
        {"position infinite", [&] { s->set_position(inf); }, "ArgumentError", 2006},
        {"readAhead -1", [&] { s->set_readAhead(-1); }, "ArgumentError", 2006},
        {"readAhead NaN", [&] { s->set_readAhead(nan); }, "ArgumentError", 2006},
        {"readMultiByte charSet null", [&] { s->readMultiByte(1, nullptr); }, "TypeError", 2007},
        {"readBytes null", [&] { s->readBytes(nullptr, 0, 0); }, "TypeError", 2007},
        {"writeBytes null", [&] { s->writeBytes(nullptr, 0, 0); }, "TypeError", 2007},
        {"writeUTF null", [&] { s->writeUTF(nullptr); }, "TypeError", 2007},
        {"writeUTFBytes null", [&] { s->writeUTFBytes(nullptr); }, "TypeError", 2007},
        {"writeMultiByte value null", [&] { s->writeMultiByte(nullptr, str("utf-8")); }, "TypeError", 2007},
        {"writeMultiByte charSet null", [&] { s->writeMultiByte(str("a"), nullptr); }, "TypeError", 2007},
        {"open unknown mode", [&] { s->open(fileIn("args.bin"), str("rw")); }, "ArgumentError", 2004},
    };
    for (const Row& row : rows) {
        const Thrown t = run(row.call);
        EXPECT_EQ(t.className, row.className) << row.label << ": " << t.message;
        EXPECT_EQ(t.id, row.id) << row.label;
    }
    // A negative position is refused before the stream is looked at.
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    EXPECT_EQ(run([&] { s->set_position(-1); }).id, 2006);
    // A valid position passes the argument check and meets the closed stream. Together with the
    // line before, this fixes the order of the two checks: 2006 wins over 2029.
    EXPECT_EQ(run([&] { s->set_position(1); }).id, 2029);
}

TEST_F(FileStreamNativesTest, SettingsOutliveOneOpen)
{
    FileStreamObject* s = stream();
    // Infinity is a legal read-ahead, unlike NaN and negative numbers. A small number such as 1024
    // reads back unchanged, while a finite but huge one such as 1e30 reads back as infinity.
    ASSERT_FALSE(run([&] { s->set_readAhead(std::numeric_limits<double>::infinity()); }).raised);
    ASSERT_FALSE(run([&] { s->set_readAhead(1024); }).raised);
    EXPECT_EQ(s->get_readAhead(), 1024);
    ASSERT_FALSE(run([&] { s->set_readAhead(1e30); }).raised);
    EXPECT_TRUE(std::isinf(s->get_readAhead()));

    // Little-endian before the open: the first readInt reads that way.
    writeFile("endian.bin", std::string("\x01\x02\x03\x04", 4));
    // The byte order is set while no file is open and has to survive the open that follows. The
    // bytes 01 02 03 04 then give 0x04030201, with the first byte lowest.
    ASSERT_FALSE(run([&] { s->set_endian(str("littleEndian")); }).raised);
    EXPECT_EQ(text(s->get_endian()), "littleEndian");
    int32_t value = 0;
    ASSERT_FALSE(run([&] {
        s->open(fileIn("endian.bin"), nullptr);
        value = s->readInt();
    }).raised);
    EXPECT_EQ(value, 0x04030201);
    // Changed while open: the stream follows at once.
    ASSERT_FALSE(run([&] {
        // The first readInt used up all four bytes, so without going back to 0 the second one
        // would run into the end of the file.
        s->set_position(0);
        s->set_endian(str("bigEndian"));
        value = s->readInt();
    }).raised);
    EXPECT_EQ(value, 0x01020304);

    // Object encoding 0 writes AMF0, 3 writes AMF3: a Number's markers.
    for (const uint32_t encoding : {0u, 3u}) {
        ASSERT_FALSE(run([&] {
            s->set_objectEncoding(encoding);
            // In the first round the stream still has endian.bin open, as nothing closed it, so
            // this also relies on open being accepted on an open stream and moving it to the new
            // file.
            s->open(fileIn("amf.bin"), str("write"));
            s->writeObject(core->doubleToAtom(1.5));
            s->close();
        }).raised);
        const std::string written = readFile("amf.bin");
        ASSERT_FALSE(written.empty());
        // The first byte of the file is the type marker: 0x00 for a number in AMF0, 0x05 for a
        // double in AMF3. The value 1.5 has a fraction, so AMF3 cannot store it in its integer
        // form, which has another marker.
        EXPECT_EQ(static_cast<uint8_t>(written[0]), encoding == 0 ? 0x00 : 0x05) << encoding;
    }
}

TEST_F(FileStreamNativesTest, ReadBytesOfLengthZeroTakesEverythingAtTheOffset)
{
    const std::string data = pattern(3000, 21);
    writeFile("all.bin", data);
    FileStreamObject* s = opened("all.bin", nullptr);
    ByteArrayObject* into = bytes("head");
    ASSERT_FALSE(run([&] {
        // Takes the first 100 bytes into a throwaway array, so that the next call starts in the
        // middle of the file. That call's length 0 then means the remaining 2900 bytes, not none.
        s->readBytes(bytes(), 0, 100);
        s->readBytes(into, 4, 0);
    }).raised);
    // The offset 4 is just past "head", so those four bytes must survive and the array must grow
    // to 2904 bytes.
    EXPECT_EQ(contentOf(into), "head" + data.substr(100));
}

TEST_F(FileStreamNativesTest, EveryTypedReadStopsAtTheEndWithTheBytesLeft)
{
    // The size is the fewest bytes the read can succeed with. For readUTF it is 2, the length
    // prefix alone, so its one-byte file ends inside the prefix.
    const struct Row {
        const char* name;
        uint32_t size;
        std::function<void(FileStreamObject*)> read;
    } rows[] = {
        {"readBoolean", 1, [](FileStreamObject* s) { s->readBoolean(); }},
        {"readByte", 1, [](FileStreamObject* s) { s->readByte(); }},
        {"readUnsignedByte", 1, [](FileStreamObject* s) { s->readUnsignedByte(); }},
        {"readShort", 2, [](FileStreamObject* s) { s->readShort(); }},
        {"readUnsignedShort", 2, [](FileStreamObject* s) { s->readUnsignedShort(); }},
        {"readInt", 4, [](FileStreamObject* s) { s->readInt(); }},
        {"readUnsignedInt", 4, [](FileStreamObject* s) { s->readUnsignedInt(); }},
        {"readFloat", 4, [](FileStreamObject* s) { s->readFloat(); }},
        {"readDouble", 8, [](FileStreamObject* s) { s->readDouble(); }},
        {"readUTFBytes", 6, [](FileStreamObject* s) { s->readUTFBytes(6); }},
        {"readMultiByte", 6, [&](FileStreamObject* s) { s->readMultiByte(6, str("utf-8")); }},
        {"readUTF", 2, [](FileStreamObject* s) { s->readUTF(); }},
        {"readBytes", 6, [&](FileStreamObject* s) { s->readBytes(bytes(), 0, 6); }},
    };
    for (const Row& row : rows) {
        // One byte less than the read needs: readInt gets three bytes, and the one-byte reads get
        // an empty file.
        writeFile("short.bin", std::string(row.size - 1, 'a'));
        FileStreamObject* s = opened("short.bin", nullptr);
        const Thrown t = run([&] { row.read(s); });
        EXPECT_EQ(t.className, "EOFError") << row.name;
        EXPECT_EQ(t.id, 2030) << row.name;
        uint32_t left = 0;
        // Starts at a value that no position can have, so the check for 0 below cannot pass unless
        // get_position really delivered it.
        double at = -1;
        ASSERT_FALSE(run([&] {
            left = s->get_bytesAvailable();
            at = s->get_position();
        }).raised);
        // A read that fails must consume nothing. For readDouble on seven bytes, seven are still
        // available and the position is still 0.
        EXPECT_EQ(left, row.size - 1) << row.name;
        EXPECT_EQ(at, 0) << row.name;
        // The bytes left are still readable.
        ByteArrayObject* rest = bytes();
        // With a size of 1 the file is empty and there is nothing left to fetch, so the array
        // stays empty and is compared with an empty string.
        if (row.size > 1) {
            ASSERT_FALSE(run([&] { s->readBytes(rest, 0, 0); }).raised) << row.name;
        }
        EXPECT_EQ(contentOf(rest), std::string(row.size - 1, 'a')) << row.name;
    }
}

// One record of typed values, written through the natives.
struct Record {
    // The terms follow the order of the writes in writeRecord and add up to 31. The 2 + 5 is the
    // length prefix and the five letters of "hello", so another text or another field has to
    // change this sum as well.
    static constexpr uint32_t kSize = 1 + 1 + 2 + 4 + 4 + 8 + 2 + 5 + 4;
};

// The index varies the values, so a read that slipped by a whole record would be noticed. Byte and
// short keep only their low bits: for i = 200 the byte written is -200, which reads back as 56.
void writeRecord(FileStreamObject* s, String* text, int32_t i)
{
    s->writeBoolean(i % 2 == 0);
    s->writeByte(-i);
    s->writeShort(-300 - i);
    s->writeInt(-70000 - i);
    s->writeFloat(1.25 + i);
    s->writeDouble(-2.5e100 * (i + 1));
    s->writeUTF(text);
    // The values lie above the signed 32-bit range, so reading them back with the sign kept would
    // give a negative number and fail the comparison.
    s->writeUnsignedInt(0xF0000000u + static_cast<uint32_t>(i));
}

// Reads a record back; false at the first value that does not fit.
bool readRecord(FileStreamObject* s, int32_t i, std::string* failure)
{
    auto fail = [&](const char* what) {
        *failure = what;
        return false;
    };
    if (s->readBoolean() != (i % 2 == 0))
        return fail("boolean");
    // The expected value is narrowed in the same way as the written one, because for larger
    // indexes -i does not fit in 8 bits, nor -300 - i in 16.
    if (s->readByte() != static_cast<int8_t>(-i))
        return fail("byte");
    if (s->readShort() != static_cast<int16_t>(-300 - i))
        return fail("short");
    if (s->readInt() != -70000 - i)
        return fail("int");
    // The value went through a 32-bit float in the file, so the expected number takes the same
    // path before the exact comparison.
    if (s->readFloat() != static_cast<double>(static_cast<float>(1.25 + i)))
        return fail("float");
    if (s->readDouble() != -2.5e100 * (i + 1))
        return fail("double");
    // This read moves the position past the prefix and the text. If it consumed a wrong number of
    // bytes, the unsigned int after it would come from the wrong place.
    s->readUTF();
    if (s->readUnsignedInt() != 0xF0000000u + static_cast<uint32_t>(i))
        return fail("uint");
    return true;
}

TEST_F(FileStreamNativesTest, TypedReadsAtEveryCutOfARecordAndAcrossAMegabyte)
{
    // Whole records only: 1048576 / 31 gives 33825 records, or 1048575 bytes.
    constexpr int32_t kRecords = (1 << 20) / Record::kSize;
    FileStreamObject* s = stream();
    String* hello = str("hello");
    ASSERT_FALSE(run([&] {
        s->open(fileIn("records.bin"), str("write"));
        for (int32_t i = 0; i < kRecords; ++i)
            writeRecord(s, hello, i);
        s->close();
    }).raised);
    const std::string all = readFile("records.bin");
    ASSERT_EQ(all.size(), static_cast<size_t>(kRecords) * Record::kSize);
    // The whole megabyte reads back value by value.
    std::string failure;
    bool good = true;
    ASSERT_FALSE(run([&] {
        s->open(fileIn("records.bin"), nullptr);
        // The loop stops at the first mismatch, so failure keeps the name of the field that went
        // wrong first.
        for (int32_t i = 0; i < kRecords && good; ++i)
            good = readRecord(s, i, &failure);
    }).raised);
    EXPECT_TRUE(good) << failure;
    // Every cut of the first two records: the read that crosses the cut
    // raises EOFError with the position at that value's start.
    for (uint32_t cut = 0; cut <= 2 * Record::kSize; ++cut) {
        writeFile("cut.bin", all.substr(0, cut));
        s->open(fileIn("cut.bin"), nullptr);
        double at = 0;
        const Thrown t = run([&] {
            // Three records are asked for while the file holds at most two, so even the longest
            // cut runs out: there the first read of the third record raises the error.
            for (int32_t i = 0; i < 3; ++i)
                readRecord(s, i, &failure);
        });
        EXPECT_EQ(t.id, 2030) << cut;
        uint32_t left = 0;
        ASSERT_FALSE(run([&] {
            at = s->get_position();
            left = s->get_bytesAvailable();
        }).raised);
        EXPECT_LE(at, cut) << cut;
        // Nothing may be lost or skipped at the cut. With cut = 15 the boolean, byte, short, int
        // and float take 12 bytes and the double fails, which leaves the position at 12 and 3
        // bytes available.
        EXPECT_EQ(at + left, cut) << cut;
        EXPECT_LT(left, 8u) << "no value is longer than 8 bytes, the prefixed text included: " << cut;
    }
}

TEST_F(FileStreamNativesTest, AnAmf3ObjectGraphComesBackFromAFile)
{
    FileStreamObject* s = stream();
    Atom readBack = 0;
    ASSERT_FALSE(run([&] {
        ScriptObject* root = toplevel->constructWithSignature(toplevel->objectClass.value(), "");
        ScriptObject* shared = toplevel->constructWithSignature(toplevel->objectClass.value(), "");
        toplevel->setPublicProperty(shared, "label", str("shared")->toAtom());
        toplevel->setPublicProperty(root, "name", str("root \u00e9")->toAtom());
        toplevel->setPublicProperty(root, "count", core->intToAtom(42));
        toplevel->setPublicProperty(root, "ratio", core->doubleToAtom(0.1));
        toplevel->setPublicProperty(root, "left", shared->toAtom());
        // The same object is stored under two names, so the reader has to restore one object seen
        // from both sides. Two equal copies would fail the comparison of left and right below.
        toplevel->setPublicProperty(root, "right", shared->toAtom());
        s->open(fileIn("graph.amf"), str("write"));
        s->writeObject(root->toAtom());
        s->close();
        s->open(fileIn("graph.amf"), nullptr);
        readBack = s->readObject();
    }).raised);
    ASSERT_TRUE(isNonNullObject(readBack));
    ScriptObject* root = atomToObject(readBack);
    EXPECT_EQ(text(toplevel->getPublicProperty(root, "name")), "root \u00e9");
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(root, "count")), 42);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(root, "ratio")), 0.1);
    const Atom left = toplevel->getPublicProperty(root, "left");
    ASSERT_TRUE(isNonNullObject(left));
    EXPECT_EQ(left, toplevel->getPublicProperty(root, "right")) << "one object, referenced twice";
    EXPECT_EQ(text(toplevel->getPublicProperty(atomToObject(left), "label")), "shared");
    uint32_t left_ = 1;
    // Zero bytes left shows that the reader consumed exactly what the writer produced for the
    // graph. The variable starts at 1 so that an unset result cannot pass.
    ASSERT_FALSE(run([&] { left_ = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(left_, 0u);
}

// Bytes from a file are outside input: a megabyte of random bytes and a
// megabyte of arrays nested in arrays decode (or fail with an error) in
// bounded time, never by recursion.
TEST_F(FileStreamNativesTest, AmfFromHostileFilesEndsInBoundedTime)
{
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // AMF3 dense arrays of one element, each holding the next: 0x09 0x03 0x01.
    std::string nested;
    // The 0x03 is the length 1 shifted left with the inline bit set, and 0x01 is the empty key
    // that ends the named part. The loop makes 349525 levels, and the innermost array promises an
    // element that the file does not have.
    while (nested.size() + 3 <= (1u << 20))
        nested += std::string("\x09\x03\x01", 3);
    // AMF0 strict arrays of one element, each holding the next.
    std::string nested0;
    // The length 5 has to be given, since a string built from the literal alone would end at its
    // first zero byte. This makes 209715 levels.
    while (nested0.size() + 5 <= (1u << 20))
        nested0 += std::string("\x0a\x00\x00\x00\x01", 5);
    const struct {
        const char* label;
        const std::string* bytes;
        uint32_t encoding;
    } rows[] = {{"random AMF3", &noise, 3}, {"random AMF0", &noise, 0}, {"nested AMF3", &nested, 3},
                {"nested AMF0", &nested0, 0}};
    for (const auto& row : rows) {
        writeFile("hostile.amf", *row.bytes);
        FileStreamObject* s = stream();
        // Counts the processor time of this thread rather than elapsed time, so a busy machine
        // does not use up the bound.
        const double start = testsupport::threadCpuSeconds();
        int decoded = 0;
        const Thrown t = run([&] {
            s->set_objectEncoding(row.encoding);
            s->open(fileIn("hostile.amf"), nullptr);
            // The cap on the count ends the loop even if readObject were to return without moving
            // forward, which bytesAvailable alone would not.
            while (s->get_bytesAvailable() > 0 && decoded < 100000) {
                s->readObject();
                ++decoded;
            }
        });
        const double spent = testsupport::threadCpuSeconds() - start;
        EXPECT_LT(spent, 10.0 * testsupport::kSanitizerSlowdown) << row.label;
        // Either outcome is fine, an error or at least one value. What is excluded is a loop that
        // ended without having read anything.
        EXPECT_TRUE(t.raised || decoded > 0) << row.label;
    }
    // Many small files of random bytes, each read to its end or its first
    // error, in both encodings.
    const double start = testsupport::threadCpuSeconds();
    FileStreamObject* s = stream();
    FileObject* smallFile = fileIn("small.amf");
    std::string small(4096, '\0');
    for (uint32_t seed = 0; seed < 200; ++seed) {
        std::mt19937 r(seed);
        for (char& c : small)
            c = static_cast<char>(r());
        writeFile("small.amf", small);
        // The result is dropped on purpose: random bytes may decode or raise, and only the total
        // time of the 200 files is checked. Even seeds are read as AMF3, odd ones as AMF0.
        run([&] {
            s->set_objectEncoding(seed % 2 ? 0 : 3);
            s->open(smallFile, nullptr);
            for (int i = 0; i < 10000 && s->get_bytesAvailable() > 0; ++i)
                s->readObject();
        });
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

// A 5 GiB sparse file: positions, sizes and counts past 4 GiB stay 64-bit;
// only the bytes available narrow, clamped.
TEST_F(FileStreamNativesTest, PositionsPastFourGigabytesThroughBothStreams)
{
    constexpr uint64_t kSize = 5ull << 30;
    // Lies 205032704 bytes past 4 GiB, so a position cut to 32 bits would land near the start of
    // the file. From here 868709120 bytes remain, which fits in 32 bits, so the second
    // bytesAvailable is exact and not clamped.
    constexpr uint64_t kAt = 4500000000ull;
    writeFile("sparse.bin", "");
    // Growing the empty file sets its size without writing 5 GiB of data, where the file system
    // supports sparse files.
    std::filesystem::resize_file(path("sparse.bin"), kSize);
    const std::string data = pattern(10000, 31);
    FileStreamObject* s = opened("sparse.bin", "update");
    uint32_t available = 0;
    ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(available, 0xFFFFFFFFu) << "more than 4 GiB left: clamped, not the low word";
    double at = 0;
    ByteArrayObject* into = bytes();
    ASSERT_FALSE(run([&] {
        s->set_position(static_cast<double>(kAt));
        // Length 0 writes the whole array, here 10000 bytes. With the single byte after it the
        // position must end at 4500010001.
        s->writeBytes(bytes(data), 0, 0);
        s->writeByte(7);
        at = s->get_position();
        s->set_position(static_cast<double>(kAt));
        available = s->get_bytesAvailable();
        s->readBytes(into, 0, static_cast<uint32_t>(data.size()));
    }).raised);
    EXPECT_EQ(at, static_cast<double>(kAt + data.size() + 1));
    EXPECT_EQ(available, kSize - kAt);
    EXPECT_EQ(contentOf(into), data);
    ASSERT_FALSE(run([&] { s->close(); }).raised);

    // The asynchronous stream writes and reads there too.
    FileStreamObject* a = stream();
    std::vector<StreamEvent> log;
    record(a, &log);
    ASSERT_FALSE(run([&] {
        a->openAsync(fileIn("sparse.bin"), str("update"));
        // Starts 20000 bytes further on, clear of the 10001 bytes written before, which the last
        // part of the test reads again.
        a->set_position(static_cast<double>(kAt + 20000));
        a->writeBytes(bytes(data), 0, 0);
        // Close is called before any message has been pumped, so the write must still be finished
        // before the "close" event arrives.
        a->close();
    }).raised);
    ASSERT_TRUE(pumpUntilEnded(log));
    // The pumping also stops at an "ioError", so the type of the last event has to be checked to
    // know that the stream ended well.
    EXPECT_EQ(log.back().type, "close");
    for (const StreamEvent& e : log) {
        if (e.type == "outputProgress") {
            EXPECT_EQ(e.second, static_cast<double>(data.size()));
        }
    }
    // Reads just the wanted piece through a standard stream, independently of FileStream. Using
    // readFile here would load all 5 GiB into memory.
    std::ifstream in(path("sparse.bin"), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(kAt + 20000));
    std::string back(data.size(), '\0');
    in.read(back.data(), static_cast<std::streamsize>(back.size()));
    EXPECT_EQ(back, data);
    // The writes fell inside the file, so its size must not have changed. A write in update mode
    // neither cuts the file nor extends it here.
    EXPECT_EQ(std::filesystem::file_size(path("sparse.bin")), kSize);

    FileStreamObject* r = stream();
    std::vector<StreamEvent> readLog;
    record(r, &readLog);
    ASSERT_FALSE(run([&] {
        // The read-ahead must be at least the 10000 bytes waited for below, otherwise the wait
        // might never be satisfied.
        r->set_readAhead(20000);
        r->openAsync(fileIn("sparse.bin"), str("read"));
        r->set_position(static_cast<double>(kAt));
    }).raised);
    ASSERT_TRUE(pumpUntil([&] {
        uint32_t n = 0;
        // If the getter raises, n stays 0 and the pumping simply goes on until the time limit.
        run([&] { n = r->get_bytesAvailable(); });
        return n >= data.size();
    }));
    ASSERT_FALSE(run([&] {
        // Empties the array that still holds the same data from the first read, so the comparison
        // below cannot pass on old bytes.
        fill(into, "");
        at = r->get_position();
        r->readBytes(into, 0, static_cast<uint32_t>(data.size()));
        r->close();
    }).raised);
    EXPECT_EQ(at, static_cast<double>(kAt));
    EXPECT_EQ(contentOf(into), data);
    for (const StreamEvent& e : readLog) {
        if (e.type == "progress") {
            // The total is the size of the whole file as a 64-bit count, neither the read-ahead
            // nor the part from the position onwards.
            EXPECT_EQ(e.second, static_cast<double>(kSize));
        }
    }
}

}  // namespace file_stream_natives_test
}  // namespace tolvane
