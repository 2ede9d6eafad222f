// Remoting packets as they are gathered and written: the one-call "echo"
// packet byte for byte, headers replaced and removed by name whatever its
// letter case, a closed packet taking nothing, headers copied into the next
// packet, names too long for their field, and the response buffer over
// many small appends.
#include "net/rtmp/FAPPacket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace rtmpfappackettest {
namespace {

using Bytes = std::vector<uint8_t>;

// The smallest concrete packet. close only sets the flag that makes addCall and addHeader ignore
// what they are given, and deliver does nothing because no test here delivers a response.
class Packet final : public FAPPacket {
public:
    void close() override { closed = true; }
    bool deliver(const char*, ScriptAtom, bool, bool) override { return false; }
};

// Taking the body uses up the calls but leaves the headers, so a second body from the same packet
// still contains them. The returned array belongs to the caller.
Bytes body(Packet& packet)
{
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(packet.takeRequestBody(&length));
    return Bytes(bytes.get(), bytes.get() + length);
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(FAPPacketTest, TheEchoCallIsWrittenByteForByte)
{
    Packet packet;
    const uint8_t emptyArray[5] = {0x0A, 0, 0, 0, 0};
    packet.addCall("echo", "/1", emptyArray, sizeof emptyArray);
    EXPECT_EQ(packet.callCount(), 1);
    // Two bytes each for version, header count and call count, then the method with a 2-byte
    // length, the response name likewise, and the value behind a 4-byte length: 6 + 6 + 4 + 4 + 5
    // = 25. All numbers go most significant byte first.
    const Bytes expected = cat({{0, 0, 0, 0, 0, 1, 0, 4}, text("echo"), {0, 2}, text("/1"), {0, 0, 0, 5},
                                {0x0A, 0, 0, 0, 0}});
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_EQ(body(packet), expected);
    // The calls are used up; a second body has none.
    EXPECT_EQ(packet.callCount(), 0);
    EXPECT_EQ(body(packet), (Bytes{0, 0, 0, 0, 0, 0}));
}

TEST(FAPPacketTest, CallsKeepTheirOrderAndANullResponseIsEmpty)
{
    Packet packet;
    packet.version = 3;
    const uint8_t one[1] = {5};
    packet.addCall("a.first", nullptr, one, 1);
    // A null value counts as empty whatever length comes with it, so the 7 is written as 0.
    packet.addCall("b", "/2", nullptr, 7);
    // A call without a method name is dropped, which leaves two calls in the count and in the
    // body.
    packet.addCall(nullptr, "/3", one, 1);
    EXPECT_EQ(packet.callCount(), 2);
    const Bytes expected = cat({{0, 3, 0, 0, 0, 2}, {0, 7}, text("a.first"), {0, 0}, {0, 0, 0, 1, 5}, {0, 1},
                                text("b"), {0, 2}, text("/2"), {0, 0, 0, 0}});
    EXPECT_EQ(body(packet), expected);
}

TEST(FAPPacketTest, HeadersAreReplacedAndRemovedByNameWhateverItsCase)
{
    Packet packet;
    const uint8_t first[2] = {1, 1};
    const uint8_t second[3] = {2, 2, 2};
    const uint8_t other[1] = {9};
    packet.addHeader("Credentials", false, first, sizeof first);
    packet.addHeader("Other", true, other, sizeof other);
    packet.addHeader("Credentials", true, second, sizeof second);
    EXPECT_EQ(packet.headerCount(), 2);
    // A header is its name with a 2-byte length, one flag byte, and its value behind a 4-byte
    // length. The flag and the value both come from the replacement, not from the first
    // "Credentials".
    const Bytes both = cat({{0, 0, 0, 2}, {0, 11}, text("Credentials"), {1, 0, 0, 0, 3, 2, 2, 2}, {0, 5}, text("Other"),
                            {1, 0, 0, 0, 1, 9}, {0, 0}});
    EXPECT_EQ(body(packet), both) << "the replacement keeps the first one's place";
    // A null value means removal, and the name matches although its letters differ in case.
    packet.addHeader("CREDENTIALS", false, nullptr, 0);
    EXPECT_EQ(packet.headerCount(), 1);
    EXPECT_EQ(body(packet), cat({{0, 0, 0, 1}, {0, 5}, text("Other"), {1, 0, 0, 0, 1, 9}, {0, 0}}));
    // Removing a header that is not there, and a null name, change nothing.
    packet.addHeader("missing", false, nullptr, 0);
    packet.addHeader(nullptr, false, other, 1);
    EXPECT_EQ(packet.headerCount(), 1);
}

TEST(FAPPacketTest, AClosedPacketTakesNothingAndTheNextOneStartsWithItsHeaders)
{
    Packet packet;
    const uint8_t value[1] = {7};
    packet.addHeader("h1", false, value, 1);
    packet.addHeader("h2", true, value, 1);
    Packet next;
    // The headers are copied while the first packet is still open. What is added to it after the
    // close must show up in neither packet.
    next.copyHeadersFrom(packet);
    packet.close();
    packet.addCall("late", "/9", value, 1);
    packet.addHeader("h3", false, value, 1);
    EXPECT_EQ(packet.callCount(), 0);
    // Closing refuses additions but keeps what was gathered before, so h1 and h2 are still
    // counted.
    EXPECT_EQ(packet.headerCount(), 2);
    next.addCall("m", "/1", value, 1);
    const Bytes expected = cat({{0, 0, 0, 2}, {0, 2}, text("h1"), {0, 0, 0, 0, 1, 7}, {0, 2}, text("h2"),
                                {1, 0, 0, 0, 1, 7}, {0, 1}, {0, 1}, text("m"), {0, 2}, text("/1"), {0, 0, 0, 1, 7}});
    EXPECT_EQ(body(next), expected);
}

TEST(FAPPacketTest, NamesTooLongForTheirFieldAreRefused)
{
    Packet packet;
    const uint8_t value[1] = {1};
    // The longest name that fits a 2-byte length, 65535 characters, as the two 0xFF bytes checked
    // at the end show. One character more is refused for a method, a response name and a header
    // alike.
    const std::string longest(FAPPacket::kLongestShortString, 'n');
    const std::string tooLong(FAPPacket::kLongestShortString + 1, 'n');
    packet.addCall(tooLong.c_str(), "/1", value, 1);
    packet.addCall("m", tooLong.c_str(), value, 1);
    packet.addHeader(tooLong.c_str(), false, value, 1);
    EXPECT_EQ(packet.callCount(), 0);
    EXPECT_EQ(packet.headerCount(), 0);
    // The limit itself is accepted, and the refused calls before it have left nothing behind in
    // the body.
    packet.addCall(longest.c_str(), "/1", value, 1);
    const Bytes written = body(packet);
    ASSERT_EQ(written.size(), 6u + 2 + longest.size() + 2 + 2 + 4 + 1);
    EXPECT_EQ(written[6], 0xFF);
    EXPECT_EQ(written[7], 0xFF);
}

TEST(FAPPacketTest, TheResponseGrowsWithoutCopyingItselfEachTime)
{
    Packet packet;
    // 10 MB in 1 KiB appends: doubling keeps it linear.
    Bytes piece(1024);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 10 * 1024; ++k) {
        // Byte b of piece k is (k + b) modulo 256, so neighbouring pieces differ and a lost or
        // shifted one shows. Piece 5000 starts with 136 and ends with 135.
        for (size_t b = 0; b < piece.size(); ++b)
            piece[b] = static_cast<uint8_t>(k + b);
        packet.appendResponse(piece.data(), static_cast<uint32_t>(piece.size()));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(packet.responseLength(), 10u * 1024 * 1024);
    // Looks at the first two pieces, one in the middle and the last, so data from before and after
    // the buffer's growth is covered.
    for (int k : {0, 1, 5000, 10 * 1024 - 1}) {
        const uint8_t* at = packet.response() + static_cast<size_t>(k) * 1024;
        EXPECT_EQ(at[0], static_cast<uint8_t>(k));
        EXPECT_EQ(at[1023], static_cast<uint8_t>(k + 1023));
    }
    // A null pointer adds nothing even with a length of 5.
    packet.appendResponse(nullptr, 5);
    EXPECT_EQ(packet.responseLength(), 10u * 1024 * 1024);
    // Clearing also gives up the buffer: response() is null afterwards, so pointers obtained from
    // it earlier must not be used.
    packet.clearResponse();
    EXPECT_EQ(packet.responseLength(), 0u);
    EXPECT_EQ(packet.response(), nullptr);
}

}  // namespace
}  // namespace rtmpfappackettest
