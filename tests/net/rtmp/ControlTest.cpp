// Protocol control messages and both flow-control loops: acknowledgements
// the reader raises, windows and peer bandwidth, aborts, chunk sizes, and
// the writer's send gate.
#include <gtest/gtest.h>

#include "net/rtmp/ChunkChannel.h"
#include "tests/net/rtmp/RtmpTestBytes.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/timing/ThreadCpuTime.h"

using rtmptest::ChunkBytes;
using rtmptest::ReaderHarness;

namespace {

// A long message on chunk stream 4 in 128-byte chunks, for counting bytes.
std::vector<uint8_t> longMessage(uint32_t length)
{
    // The body goes out as 128-byte chunks, so the wire bytes come to more than the length given,
    // as chunk headers are mixed in. The tests push only slices of it and count raw bytes, headers
    // included.
    ChunkBytes chunks;
    chunks.message(4, 0, 9, 1, length, 128);
    return chunks.bytes;
}

// The default window is 250000, so an acknowledgement falls due once more than 125000 bytes have
// arrived since the last one. Exactly half isn't enough: 125000 raises nothing, 125010 does.
TEST(RtmpControl, AcknowledgementAtHalfTheDefaultWindow)
{
    rtmptest::ChunkReaderRig rig;
    const auto bytes = longMessage(200000);
    // The handshake counts as received bytes: one version byte and two blocks of 1536 make 3073.
    // Taking it off the first push brings the link's count to exactly 125000.
    const uint32_t handshake = 3073;
    rig.driver.push(bytes.data(), 125000 - handshake);
    auto none = rig.drain();
    ASSERT_EQ(rig.reader.link().bytesReceived, 125000u);
    rig.reader.checkAcknowledgement(1);
    EXPECT_EQ(rig.count(rtmpwire::kEventSendAcknowledgement), 0);
    rig.driver.push(bytes.data() + 125000 - handshake, 10);
    rig.drain();
    rig.reader.checkAcknowledgement(1);
    ASSERT_EQ(rig.count(rtmpwire::kEventSendAcknowledgement), 1);
    EXPECT_EQ(rtmpwire::readBE32(rig.events.back().payload.data()), 125010u);
    // Nothing has arrived since the last acknowledgement, so asking again must raise no second
    // event.
    rig.reader.checkAcknowledgement(1);
    EXPECT_EQ(rig.count(rtmpwire::kEventSendAcknowledgement), 1);
}

TEST(RtmpControl, WindowOfOneThousand)
{
    rtmptest::ChunkReaderRig rig;
    ChunkBytes window;
    // A type 5 control message takes 16 bytes on the wire, 12 of headers and 4 of value, which
    // gives the 3073 + 16 acknowledged below.
    window.control(5, 1000);
    rig.driver.push(window.bytes);
    rig.drain();
    ASSERT_EQ(rig.count(rtmpwire::kEventWindowAckSize), 1);
    EXPECT_EQ(rig.reader.link().window, 1000u);
    // More than 500 bytes arrived already (the handshake): acknowledged at once.
    ASSERT_EQ(rig.count(rtmpwire::kEventSendAcknowledgement), 1);
    EXPECT_EQ(rtmpwire::readBE32(rig.events.back().payload.data()), 3073u + 16u);
    const auto bytes = longMessage(5000);
    // The count restarts at each acknowledgement: 500 further bytes are exactly half of 1000 and
    // raise nothing, the 501st raises the second event.
    rig.driver.push(bytes.data(), 500);
    rig.drain();
    rig.reader.checkAcknowledgement(1);
    EXPECT_EQ(rig.count(rtmpwire::kEventSendAcknowledgement), 1);
    rig.driver.push(bytes.data() + 500, 1);
    rig.drain();
    rig.reader.checkAcknowledgement(1);
    EXPECT_EQ(rig.count(rtmpwire::kEventSendAcknowledgement), 2);
}

TEST(RtmpControl, PeerBandwidthSequence)
{
    ScopedManualClock clock{1000000000ull};
    ChunkStreamWriter writer(nullptr);
    // Empties the writer's control queue into pairs of message type and big-endian value. The
    // caller owns each message it takes, hence the delete, and a null ends the queue.
    auto drainControl = [&writer]() {
        std::vector<std::pair<int, uint32_t>> out;
        uint32_t streamId = 0, time = 0;
        while (WKMessage* m = ChunkStreamWriter::controlSource(&writer, 0, &streamId, &time)) {
            out.emplace_back(m->type(), rtmpwire::readBE32(m->data()));
            deleteMessage(m);
        }
        return out;
    };
    // One call of setPeerBandwidth, with the window expected after it and the control messages it
    // should queue. The limit is 0 for hard, 1 for soft and 2 for dynamic.
    struct Step {
        int32_t value;
        uint8_t limit;
        uint32_t window;
        std::vector<std::pair<int, uint32_t>> queued;
    };
    // The steps share one writer, so their order matters. Hard 500 is lifted to 1000; soft 2000
    // can't raise that; dynamic 5000 is ignored because it follows a soft limit; hard 5000 is
    // taken. Zero and negative values change nothing, and a soft limit works only downwards, as
    // 3000 does.
    const Step steps[] = {
        {500, 0, 1000, {{5, 1000}}},
        {2000, 1, 1000, {}},
        {5000, 2, 1000, {}},
        {5000, 0, 5000, {{5, 5000}}},
        {0, 0, 5000, {}},
        {-5, 0, 5000, {}},
        {300000, 1, 5000, {}},
        {3000, 1, 3000, {{5, 3000}}},
    };
    // Each announced window is added to the send limit, so the three changes add 1000, 5000 and
    // 3000. Steps that queue nothing must leave the limit alone.
    uint32_t limit = writer.link().sendLimit;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        writer.setPeerBandwidth(step.value, step.limit);
        EXPECT_EQ(writer.link().peerBandwidth, step.window);
        EXPECT_EQ(drainControl(), step.queued);
        if (!step.queued.empty())
            limit += step.window;
        EXPECT_EQ(writer.link().sendLimit, limit);
    }
    ChunkStreamWriter soft(nullptr);
    // A soft 300000 is above the default window of 250000, so the default stays and no window
    // message is queued.
    soft.setPeerBandwidth(300000, 1);
    EXPECT_EQ(soft.link().peerBandwidth, 250000u);
    uint32_t streamId = 0, time = 0;
    EXPECT_EQ(ChunkStreamWriter::controlSource(&soft, 0, &streamId, &time), nullptr);
    // Dynamic after the initial hard state takes the value.
    ChunkStreamWriter dynamic(nullptr);
    dynamic.setPeerBandwidth(5000000, 2);
    EXPECT_EQ(dynamic.link().peerBandwidth, 5000000u);
}

TEST(RtmpControl, AbortDropsOnlyAMessageInAssembly)
{
    rtmptest::ChunkReaderRig rig;
    ChunkBytes chunks;
    chunks.control(2, 7);  // nothing in assembly on 7
    chunks.basic(0, 4);
    chunks.header0(10, 300, 9, 1);
    // Only 128 of the 300 bytes arrive, which leaves the message in assembly on chunk stream 4
    // when the abort for that stream comes. The 3-byte message after it must then be the only one
    // delivered.
    chunks.fill(128, 1);
    chunks.control(2, 4);
    chunks.basic(0, 4);
    chunks.header0(20, 3, 9, 1);
    chunks.fill(3, 2);
    rig.driver.push(chunks.bytes);
    auto messages = rig.drain();
    EXPECT_FALSE(rig.reader.error());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->dataSize(), 3u);
    EXPECT_EQ(messages[0]->timestamp(), 20u);
    EXPECT_EQ(rig.reader.bytesInAssembly(), 0u);
    rtmptest::deleteAll(messages);
}

TEST(RtmpControl, ChunkSizeOfTheServerOnly)
{
    ScopedManualClock clock{1000000000ull};
    rtmptest::ChunkReaderRig rig;
    ChunkStreamWriter writer(nullptr);
    rig.writer = &writer;
    ChunkBytes chunks;
    chunks.control(1, 4096);
    chunks.basic(0, 3);
    chunks.header0(0, 4096, 20, 0);
    // The body is one chunk without continuation headers. It parses only if the new size applies
    // from the very next chunk; at 128 the reader would take body bytes for headers.
    chunks.fill(4096, 1);
    rig.driver.push(chunks.bytes);
    auto messages = rig.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(rig.reader.chunkSize(), 4096);
    EXPECT_EQ(writer.chunkSize(), 128);
    rtmptest::deleteAll(messages);
}

// A bad control message must stop the reader for good: the first read gives null with the error
// set, and the second gives null again. The CPU bound catches a reader that spins, for example on
// chunks of size 0.
TEST(RtmpControl, BadChunkSizesAndTypesFailAtOnce)
{
    struct Row {
        const char* name;
        uint8_t type;
        uint32_t value;
    };
    const Row rows[] = {
        {"chunk size 0", 1, 0},
        {"chunk size 2^31", 1, 0x80000000u},
        {"chunk size 2^32-1", 1, 0xFFFFFFFFu},
        {"type 0", 0, 1},
        {"type 7", 7, 1},
        {"type 255", 255, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rtmptest::ChunkReaderRig rig;
        ChunkBytes chunks;
        chunks.control(row.type, row.value);
        chunks.basic(0, 3);
        chunks.header0(0, 200, 9, 1);
        chunks.fill(200, 1);
        rig.driver.push(chunks.bytes);
        const double start = testsupport::threadCpuSeconds();
        bool more = false;
        EXPECT_EQ(rig.reader.readMessage(&more), nullptr);
        EXPECT_TRUE(rig.reader.error());
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 0.010 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(rig.reader.readMessage(&more), nullptr);
    }
}

TEST(RtmpControl, AcknowledgementsSetTheSendLimitAndTheGate)
{
    ScopedManualClock clock{1000000000ull};
    testsupport::RtmpWireDriver out;
    ChunkStreamWriter writer(nullptr);
    writer.setWriteFunction(&testsupport::RtmpWireDriver::writeFunction, &out);
    bool wrote = false;
    writer.writeNext(&wrote);
    auto s1 = rtmptest::serverHandshake();
    // The pointer skips the version byte that stands before S1. The handshake steps come before
    // any message is offered to the writer.
    writer.onPeerS1(s1.data() + 1, 0);
    writer.writeNext(&wrote);
    writer.setPeerBandwidth(1000, 0);  // W = 1000, limit 251000
    // A source that always has a 1000-byte message.
    struct Endless {
        // Each call makes a new message, so the source never runs dry and only the gate can end
        // the writing loop below.
        static WKMessage* take(void*, int32_t, uint32_t* streamId, uint32_t* time)
        {
            WKMessage* m = WKMessage::create(1000);
            m->setDataSize(1000);
            m->setType(9);
            *streamId = 1;
            *time = 0;
            return m;
        }
    };
    auto* channel = new ChunkChannel();
    channel->setSource(&Endless::take, nullptr);
    writer.addChannel(channel, 1, 1);
    int steps = 0;
    // The step cap turns a gate that never closes into a failed expectation instead of an endless
    // loop.
    for (; steps < 100000; ++steps) {
        WKMessage* done = writer.writeNext(&wrote);
        deleteMessage(done);
        if (!wrote)
            break;
    }
    // The gate: bytes sent passed 10 W + the send limit.
    const uint32_t sent = writer.link().bytesSent;
    // The gate closes past 10 * 1000 + 251000 = 261000 bytes. It is passed by less than 200, since
    // only the last small write can cross it.
    EXPECT_GT(sent, 10u * 1000 + writer.link().sendLimit);
    EXPECT_LT(sent, 10u * 1000 + writer.link().sendLimit + 200);
    // A pending acknowledgement passes the gate.
    WKMessage* ack = WKMessage::create(4);
    ack->setDataSize(4);
    writer.handleReaderEvent(rtmpwire::kEventSendAcknowledgement, reinterpret_cast<uintptr_t>(ack), 0);
    EXPECT_EQ(writer.link().ackPending, 1);
    out.takeWritten();
    // The acknowledgement needn't leave with the first write, so a few are allowed until the
    // pending mark clears.
    for (int i = 0; i < 20 && writer.link().ackPending; ++i)
        deleteMessage(writer.writeNext(&wrote));
    EXPECT_EQ(writer.link().ackPending, 0);
    deleteMessage(writer.writeNext(&wrote));
    // The server acknowledges everything after 1 s: room = W, excess counts.
    clock.advanceMilliseconds(1000);
    uint8_t payload[4];
    rtmpwire::writeBE32(payload, writer.link().bytesSent);
    // Kept from before the call as the base of the expected limit. Over 261000 bytes against an
    // allowance of 1000 make 1000 - excess far negative, so the other term, 501, decides.
    const uint32_t bytesSent = writer.link().bytesSent;
    writer.onAcknowledgement(payload);
    // sent since previous = bytesSent - 0; allowance = 1000; excess large;
    // room = 1000: limit = bytes sent + max(1000 - excess, 1000 - 500 + 1).
    EXPECT_EQ(writer.link().sendLimit, bytesSent + 501);
    EXPECT_EQ(writer.link().lastAckSequence, bytesSent);
    // A restart of the server's count (a smaller sequence) rebases what was
    // sent on the last sequence and opens the gate from 0.
    rtmpwire::writeBE32(payload, 10);
    writer.onAcknowledgement(payload);
    EXPECT_EQ(writer.link().lastAckSequence, 10u);
    EXPECT_EQ(writer.link().bytesSent, 0u);
    // Nothing sent and nothing acknowledged: a whole window of room.
    ChunkStreamWriter fresh(nullptr);
    uint8_t zero[4] = {0, 0, 0, 0};
    fresh.onAcknowledgement(zero);
    EXPECT_EQ(fresh.link().sendLimit, 0u + 250000u);
}

}  // namespace
