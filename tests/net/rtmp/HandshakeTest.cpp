// The version-3 handshake: C0, C1 and C2 from the writer, S0, S1 and S2
// through the reader, their events, and the writer's estimates, all on the
// manual clock.
#include <gtest/gtest.h>

#include "net/rtmp/NetworkTimer.h"
#include "tests/net/rtmp/RtmpTestBytes.h"
#include "tests/support/foundation/ScopedTestClock.h"

using rtmptest::ReaderHarness;

namespace {

// The manual clock is set in units of which a million make a millisecond. The 64-bit type is
// needed, since 5000 * kMs = 5,000,000,000 exceeds 32 bits.
constexpr uint64_t kMs = 1000000;

// Joins a writer, whose output lands in out, with a reader that is fed by hand. The clock comes
// first, so it is in place before the writer and reader are built and is removed after them. The
// writer holds a pointer to out and the reader harness one to the writer, so a rig must stay where
// it was built.
struct HandshakeRig {
    ScopedManualClock clock{5000 * kMs};
    testsupport::RtmpWireDriver out;
    ChunkStreamWriter writer{nullptr};
    ReaderHarness in;

    HandshakeRig()
    {
        writer.setWriteFunction(&testsupport::RtmpWireDriver::writeFunction, &out);
        in.writer = &writer;
    }
};

// Runs the whole handshake with the clock standing still, so the times in C1, the S1 event and C2
// can be compared exactly.
TEST(RtmpHandshake, OneBurstGivesC2EchoingS1WithTheReadTime)
{
    HandshakeRig rig;
    bool wrote = false;
    EXPECT_EQ(rig.writer.writeNext(&wrote), nullptr);
    EXPECT_TRUE(wrote);
    const auto start = rig.out.takeWritten();
    // The version byte and the 1536 bytes of C1 go out in one write.
    ASSERT_EQ(start.size(), 1537u);
    EXPECT_EQ(start[0], 3);
    const uint32_t now = getNetworkTimer();
    EXPECT_EQ(rtmpwire::readBE32(&start[1]), now);
    EXPECT_EQ(rtmpwire::readBE32(&start[5]), 0u);
    // Byte 8 of C1 grows from the time's low byte, every second byte on.
    uint8_t expected = static_cast<uint8_t>(now);
    for (size_t at = 8; at < 1536; at += 2) {
        // Each value comes from the one before, modulo 256: a low byte of 2 gives 2 * 117 + 1 =
        // 235, and then 235 * 117 + 1 = 27496, which is 104. The index has an extra 1 because
        // start[0] is the version byte.
        expected = static_cast<uint8_t>(expected * 117 + 1);
        ASSERT_EQ(start[1 + at], expected) << at;
        ASSERT_EQ(start[1 + at + 1], 0) << at;
    }
    EXPECT_TRUE(rig.writer.handshakeStartSent());

    const auto burst = rtmptest::serverHandshake(3, now, 0);
    // S0, S1 and S2 arrive in one piece, so the reader must find the borders itself. They produce
    // three events in that order and no message.
    rig.in.driver.push(burst);
    auto messages = rig.in.drain();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(rig.in.reader.error());
    ASSERT_EQ(rig.in.events.size(), 3u);
    EXPECT_EQ(rig.in.events[0].event, rtmpwire::kEventVersion);
    EXPECT_EQ(rig.in.events[0].argument, 3u);
    EXPECT_EQ(rig.in.events[1].event, rtmpwire::kEventPeerS1);
    EXPECT_EQ(rig.in.events[1].second, 0u);
    EXPECT_EQ(rig.in.events[2].event, rtmpwire::kEventPeerS2);

    EXPECT_EQ(rig.writer.writeNext(&wrote), nullptr);
    const auto c2 = rig.out.takeWritten();
    ASSERT_EQ(c2.size(), 1536u);
    std::vector<uint8_t> s1(burst.begin() + 1, burst.begin() + 1537);
    // C2 is S1 with bytes 4 to 7 replaced by the read time, which is 0 here because the clock did
    // not move.
    s1[4] = s1[5] = s1[6] = s1[7] = 0;
    EXPECT_EQ(c2, s1);
    EXPECT_EQ(rig.writer.link().handshakeState, ChunkStreamWriter::kHandshakeDone);
    EXPECT_EQ(rig.writer.link().bytesSent, 1537u + 1536u);
    EXPECT_EQ(rig.in.reader.link().bytesReceived, 1u + 3072u);
}

// The read time starts at the attempt that gets the first bytes of S1. Those arrive 35 ms after S0
// and the rest 25 ms later, so the event and C2 must carry 25, not 60.
TEST(RtmpHandshake, ReadTimeRunsFromTheLastAttemptWithoutS1AndNothingIsWrittenMeanwhile)
{
    HandshakeRig rig;
    bool wrote = false;
    rig.writer.writeNext(&wrote);
    rig.out.takeWritten();
    const auto burst = rtmptest::serverHandshake();
    rig.in.driver.push(burst.data(), 1);
    rig.in.drain();
    rig.clock.advanceMilliseconds(10);
    rig.in.drain();  // again no byte of S1
    rig.clock.advanceMilliseconds(25);
    // The attempt that gets the first bytes started with none read: the
    // read time runs from here.
    rig.in.driver.push(burst.data() + 1, 700);
    rig.in.drain();
    rig.clock.advanceMilliseconds(20);
    rig.in.drain();  // S1 under way: the start stays
    // Part of S1 is not enough to build C2, so the writer has nothing to send and must report that
    // it wrote nothing.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.writer.writeNext(&wrote), nullptr);
        EXPECT_FALSE(wrote);
    }
    EXPECT_TRUE(rig.out.written().empty());
    rig.clock.advanceMilliseconds(5);
    // The 700 bytes already read and these 836 make the 1536 of S1. S2 is still missing
    // completely, which is the 1536 outstanding below.
    rig.in.driver.push(burst.data() + 701, 836);
    rig.in.drain();
    ASSERT_EQ(rig.in.count(rtmpwire::kEventPeerS1), 1);
    EXPECT_EQ(rig.in.events.back().second, 25u);
    EXPECT_EQ(rig.in.reader.link().handshakeOutstanding, 1536u);
    // C2 goes out in pieces the transport takes.
    rig.out.setWriteRoom(500);
    int calls = 0;
    // With room for 500 bytes a call, 1536 bytes take four calls: three full ones and one of 36.
    // The limit of 10 ends the loop if the state never becomes done.
    while (rig.writer.link().handshakeState != ChunkStreamWriter::kHandshakeDone && calls < 10) {
        rig.writer.writeNext(&wrote);
        ++calls;
    }
    EXPECT_EQ(calls, 4);
    const auto c2 = rig.out.takeWritten();
    ASSERT_EQ(c2.size(), 1536u);
    EXPECT_EQ(rtmpwire::readBE32(&c2[4]), 25u);
}

// With room for 100 bytes the 1537 take sixteen writes, the last of 37. The exact total shows that
// each write continues where the last one stopped, neither repeating nor skipping bytes.
TEST(RtmpHandshake, StartBlockResumesAfterAShortWrite)
{
    HandshakeRig rig;
    rig.out.setWriteRoom(100);
    bool wrote = false;
    rig.writer.writeNext(&wrote);
    EXPECT_TRUE(wrote);
    EXPECT_FALSE(rig.writer.handshakeStartSent());
    for (int i = 0; i < 20 && !rig.writer.handshakeStartSent(); ++i)
        rig.writer.writeNext(&wrote);
    EXPECT_TRUE(rig.writer.handshakeStartSent());
    EXPECT_EQ(rig.out.written().size(), 1537u);
    EXPECT_EQ(rig.out.written()[0], 3);
}

// Gives the first bytes from the server and what the reader and writer make of them. versionAnswer
// is the writer's reply to the version event and is looked at only in rows that have one.
struct VersionRow {
    const char* name;
    std::vector<uint8_t> first;
    bool error;
    int versionEvents;
    int noHandshakeEvents;
    bool versionAnswer;
};

// A leading zero is skipped. Versions 6 and 127 are errors without an event, while 1, 2 and 200
// raise the version event and then the one for no handshake. The writer accepts 3 and 200 and
// refuses 1 and 2.
TEST(RtmpHandshake, ServerVersions)
{
    const VersionRow rows[] = {
        {"zero then three", {0, 3}, false, 1, 0, true},
        {"six", {6}, true, 0, 0, false},
        {"one hundred twenty seven", {127}, true, 0, 0, false},
        {"two", {2}, false, 1, 1, false},
        {"one", {1}, false, 1, 1, false},
        {"two hundred", {200}, false, 1, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HandshakeRig rig;
        rig.in.driver.push(row.first);
        const bool proceeds = !row.error && row.noHandshakeEvents == 0;
        if (proceeds) {
            // The row has already supplied the version byte, so the one at the front of the
            // prepared handshake is left out.
            auto rest = rtmptest::serverHandshake();
            rig.in.driver.push(rest.data() + 1, rest.size() - 1);
        }
        auto messages = rig.in.drain();
        EXPECT_EQ(rig.in.reader.error(), row.error);
        EXPECT_EQ(rig.in.count(rtmpwire::kEventVersion), row.versionEvents);
        EXPECT_EQ(rig.in.count(rtmpwire::kEventNoHandshake), row.noHandshakeEvents);
        EXPECT_EQ(rig.in.count(rtmpwire::kEventPeerS1), proceeds ? 1 : 0);
        if (row.versionEvents) {
            EXPECT_EQ(rig.writer.handleReaderEvent(rtmpwire::kEventVersion, rig.in.events[0].argument, 0),
                      row.versionAnswer);
        }
        if (row.noHandshakeEvents) {
            EXPECT_FALSE(rig.writer.handleReaderEvent(rtmpwire::kEventNoHandshake, 0, 0));
            EXPECT_EQ(rig.in.reader.link().acknowledgementsEnabled, 0);
        }
        rtmptest::deleteAll(messages);
        if (row.error) {
            // A failed reader answers null at once from then on.
            rig.in.driver.push(rtmptest::serverHandshake());
            // A complete, valid handshake is waiting at this point, so the null comes from the
            // remembered error and not from a lack of data.
            EXPECT_EQ(rig.in.reader.readMessage(nullptr), nullptr);
        }
    }
}

// Without a server time the estimate grows with a quarter of the round trip: for 100 it is
// 128000000 + 128000 * 25 = 131200000. In the last row the product wraps in 32 bits, and the
// expected value is computed with the same wrap.
TEST(RtmpHandshake, EstimatesFromS2)
{
    struct Row {
        const char* name;
        uint32_t serverTime;
        uint32_t roundTrip;
        uint32_t estimate;
    };
    const Row rows[] = {
        {"no server time", 0, 100, 128000000u + 128000u * 25u},
        {"three ms", 3, 100, 524800},
        {"large server time floors at 1000", 1000000, 0, 1000},
        {"no server time, wrapped round trip", 0, 0xFFFFFFFFu, 128000000u + 128000u * (0xFFFFFFFFu >> 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HandshakeRig rig;
        const uint32_t now = getNetworkTimer();
        rtmptest::ChunkBytes s2;
        // The sent time is chosen so that now, less this word and less the server time, gives the
        // round trip of the row. The subtraction may wrap: for 0xFFFFFFFF and no server time the
        // word is now + 1.
        s2.be32(now - row.roundTrip - row.serverTime);
        s2.be32(row.serverTime);
        // Two words of 4 bytes and 1528 of filling make a full S2 of 1536 bytes.
        s2.fill(1528, 0);
        EXPECT_TRUE(rig.writer.onPeerS2(s2.bytes.data()));
        EXPECT_EQ(rig.writer.link().roundTrip, row.roundTrip);
        EXPECT_EQ(rig.writer.link().bandwidthEstimate, row.estimate);
    }
}

}  // namespace
