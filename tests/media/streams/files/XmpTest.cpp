// The XMP search: packets before and after the movie box, the stop at the
// media data, other "uuid" boxes, the size limit and "onXMPData".
#include "media/streams/files/XMPFile.h"
#include "vm/gc/SystemAlloc.h"
#include "Amf0Decoder.h"
#include "BoxBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace boxes;

// Builds small movie files in memory out of boxes and runs XMPFile::parse over them while the
// MemIO is locked. The outcome is read from found and stopped. A found packet is turned into an
// onXMPData message by buildXMPData, decoded again and compared with the text that went in.
// Besides files searched in one call, the tests cover a file that grows between two calls and size
// fields that cannot be followed.
Bytes uuidBox(const uint8_t (&userType)[16], const std::string& payload)
{
    Bytes p(userType, userType + 16);
    putText(p, payload);
    return box("uuid", p);
}

const uint8_t kOtherType[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(XmpTest, FindsThePacketOrStopsAtTheMediaData)
{
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    const Bytes ftyp = box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 0, 0});
    const Bytes moov = box("moov", box("mvhd", Bytes(100, 0)));
    const Bytes mdat = box("mdat", Bytes(5000, 0x55));
    const Bytes xmp = uuidBox(XMPFile::kXmpUserType, packet);
    struct Case {
        const char* name;
        Bytes file;
        bool found;
        bool stopped;
    };
    // The last case has no media data, but parse is told the file's full length, so reaching the
    // end is final and stopped is expected. The download test passes -1 instead, and there a short
    // file leaves stopped false.
    const Case cases[] = {
        {"before the movie box", concat({ftyp, xmp, moov, mdat}), true, false},
        {"after the movie box", concat({ftyp, moov, xmp, mdat}), true, false},
        {"behind the media data", concat({ftyp, moov, mdat, xmp}), false, true},
        {"behind another uuid box", concat({ftyp, moov, uuidBox(kOtherType, "other"), xmp, mdat}), true, false},
        {"no packet before the end", concat({ftyp, uuidBox(kOtherType, "other")}), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemIO io;
        fill(io, c.file);
        XMPFile reader;
        io.lock(false);
        EXPECT_EQ(reader.parse(&io, int64_t(c.file.size()), -1), c.found);
        io.unlock(false);
        EXPECT_EQ(reader.found, c.found);
        EXPECT_EQ(reader.stopped, c.stopped);
        uint32_t length = 0;
        uint8_t* bytes = reader.buildXMPData(false, &length);
        if (!c.found) {
            EXPECT_EQ(bytes, nullptr);
            continue;
        }
        // NUL-terminated although the payload is not.
        ASSERT_EQ(reader.packet.size(), packet.size() + 4);
        EXPECT_EQ(reader.packet[packet.size()], 0);
        std::string name;
        amf0::Value body;
        EXPECT_TRUE(amf0::decode(bytes, length, false, name, body));
        Krgc::systemFreeIfSet(bytes);
        EXPECT_EQ(name, "onXMPData");
        EXPECT_EQ(body["data"].text, packet);
    }
}

TEST(XmpTest, APacketStillDownloadingIsTriedAgain)
{
    const std::string packet(70000, 'p');
    const Bytes file = concat({box("ftyp", Bytes(8, 0)), uuidBox(XMPFile::kXmpUserType, packet), box("mdat", Bytes(10, 0))});
    XMPFile reader;
    MemIO io;
    io.open();
    io.lock(false);
    // Half the box: not yet, without stopping.
    io.write(file.data(), int32_t(file.size() / 2));
    EXPECT_FALSE(reader.parse(&io, -1, -1));
    EXPECT_FALSE(reader.stopped);
    // Goes back to the end so that the second half is appended wherever the parse left the
    // position.
    io.seekTo(0, BaseIO::kFromEnd);
    io.write(file.data() + file.size() / 2, int32_t(file.size() - file.size() / 2));
    EXPECT_TRUE(reader.parse(&io, int64_t(file.size()), -1));
    io.unlock(false);
    // A packet over 65,535 bytes is a long string.
    for (bool amf3 : {false, true}) {
        uint32_t length = 0;
        uint8_t* bytes = reader.buildXMPData(amf3, &length);
        std::string name;
        amf0::Value body;
        ASSERT_TRUE(amf0::decode(bytes, length, amf3, name, body));
        // Adds up to 23, or 24 with the extra leading byte of the AMF3 form. The byte there is the
        // value's type marker, and 0x0C is AMF0's long string.
        const size_t dataAt = (amf3 ? 1 : 0) + 3 + 9 + 5 + 2 + 4;  // name, array header, key
        EXPECT_EQ(bytes[dataAt], 0x0C);
        Krgc::systemFreeIfSet(bytes);
        EXPECT_EQ(body["data"].text.size(), 70000u);
    }
}

TEST(XmpTest, BadSizesStopTheSearch)
{
    // A 32-bit size of 1 means that a 64-bit size follows the type; this one is -16 when read as
    // signed. The other box claims 4 bytes, less than its own 8-byte header, so stepping by it
    // would land inside the header.
    Bytes negative;
    put32(negative, 1);
    putText(negative, "uuid");
    put64(negative, 0xFFFFFFFFFFFFFFF0ull);
    Bytes tiny = {0, 0, 0, 4, 'f', 'r', 'e', 'e'};
    for (const Bytes& bad : {negative, tiny}) {
        MemIO io;
        fill(io, bad);
        XMPFile reader;
        io.lock(false);
        EXPECT_FALSE(reader.parse(&io, -1, -1));
        EXPECT_TRUE(reader.stopped);
        // A stopped reader stays stopped when it is asked again.
        EXPECT_FALSE(reader.parse(&io, -1, -1));
        io.unlock(false);
    }
}

}  // namespace
