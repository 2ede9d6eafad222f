// A session against a real RTMP server: nginx with its RTMP module on
// loopback, in a temporary folder with its own configuration. The connect
// and createStream commands go out through the chunk writer, the server's
// control messages and answers come back through the chunk reader; then a
// stream that ffmpeg publishes is played for a few seconds. Skipped with a
// message when nginx or its RTMP module (or, for the media part, ffmpeg) is
// not installed.
#include <gtest/gtest.h>

#include "tests/net/rtmp/NginxTestServer.h"

using namespace rtmptest;

namespace {

TEST(RtmpNginxSession, ConnectAndCreateStreamByteForByte)
{
    if (!serverAvailable())
        GTEST_SKIP() << "nginx with libnginx-mod-rtmp is not installed";
    NginxServer server;
    ASSERT_TRUE(server.start());
    Session session;
    ASSERT_TRUE(session.driver.connectLoopback(server.port)) << "nginx did not listen";

    rtmptest::ListSource commands;
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live";
    addConnectCommands(commands, url, session.writer.timeBase());
    auto* channel = new ChunkChannel();
    channel->setSource(&rtmptest::ListSource::take, &commands);
    session.writer.addChannel(channel, 10, 2);

    ASSERT_TRUE(session.pumpUntil([&] { return session.countMessages() >= 2; }, 10000))
        << "answers seen: " << session.countMessages() << ", reader error " << session.reader.error();
    EXPECT_FALSE(session.reader.error());

    // The order: window, peer bandwidth, chunk size (seen as the reader's
    // size before the first answer), connect's answer, createStream's answer.
    std::vector<int> order;
    std::vector<const WKMessage*> answers;
    for (const auto& seen : session.timeline) {
        if (seen.message && seen.message->type() == 20) {
            order.push_back(0);
            answers.push_back(seen.message);
        } else if (seen.event == rtmpwire::kEventWindowAckSize || seen.event == rtmpwire::kEventSetPeerBandwidth) {
            order.push_back(seen.event);
            EXPECT_EQ(seen.value, 5000000u) << "event " << seen.event;
        }
    }
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{10, 9, 0, 0}));
    EXPECT_EQ(session.reader.link().window, 5000000u);
    EXPECT_EQ(session.writer.link().peerBandwidth, 5000000u);
    EXPECT_EQ(session.reader.chunkSize(), 4096);
    ASSERT_EQ(answers.size(), 2u);

    const auto result = decodeCommand(answers[0]);
    ASSERT_GE(result.size(), 4u);
    EXPECT_EQ(result[0].text, "_result");
    EXPECT_EQ(result[1].number, 1.0);
    const auto version = result[2].properties.find("fmsVer");
    if (version == result[2].properties.end() || version->second.text != "FMS/3,0,1,123")
        GTEST_SKIP() << "another server version than the one measured";
    EXPECT_EQ(answers[0]->dataSize(), 190u);
    EXPECT_EQ(result[2].properties.at("capabilities").number, 31.0);
    EXPECT_EQ(result[3].properties.at("code").text, "NetConnection.Connect.Success");
    const auto created = decodeCommand(answers[1]);
    ASSERT_GE(created.size(), 4u);
    EXPECT_EQ(created[0].text, "_result");
    EXPECT_EQ(created[1].number, 2.0);
    EXPECT_EQ(created[2].marker, 5);
    EXPECT_EQ(created[3].number, 1.0);

    // What went out reads back (C0-C2 take the place of S0-S2): the
    // commands and, answering the peer bandwidth, a window of 5000000.
    rtmptest::ReaderHarness echo;
    echo.driver.push(session.driver.written());
    auto sent = echo.drain();
    EXPECT_FALSE(echo.reader.error());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(decodeCommand(sent[0])[0].text, "connect");
    EXPECT_EQ(decodeCommand(sent[1])[0].text, "createStream");
    rtmptest::deleteAll(sent);
    ASSERT_EQ(echo.count(rtmpwire::kEventWindowAckSize), 1);
    for (const auto& record : echo.events) {
        if (record.event == rtmpwire::kEventWindowAckSize) {
            EXPECT_EQ(record.argument, 5000000u);
        }
    }
}

TEST(RtmpNginxSession, PlaysPublishedMediaInRandomPieces)
{
    if (!serverAvailable())
        GTEST_SKIP() << "nginx with libnginx-mod-rtmp is not installed";
    if (::access(kFfmpeg, X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    // The live test stream brings about 35 kB/s: with the server's default
    // window of 5000000 no acknowledgement would be due within the run, so
    // this server asks for one every 100000 bytes (due at 50000).
    NginxServer server;
    ASSERT_TRUE(server.start("ack_window 100000;"));
    Session session;
    ASSERT_TRUE(session.driver.connectLoopback(server.port));
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live";
    pid_t publisher = spawn({kFfmpeg, "-nostdin", "-re", "-f", "lavfi", "-i", "sine=frequency=440", "-f", "lavfi",
                             "-i", "testsrc=size=160x120:rate=15", "-t", "60", "-c:a", "nellymoser", "-ar", "44100",
                             "-c:v", "flv1", "-f", "flv", url + "/s"});
    ASSERT_GT(publisher, 0);
    struct Reap {
        pid_t pid;
        ~Reap() { stop(pid); }
    } reap{publisher};

    rtmptest::ListSource commands;
    addConnectCommands(commands, url, session.writer.timeBase());
    WKDataParser play;
    writeAmfString(play, "play");
    writeAmfNumber(play, 0);
    play.writeU8(5);
    writeAmfString(play, "s");
    addCommand(commands, play, 1, session.writer.timeBase());
    auto* channel = new ChunkChannel();
    channel->setSource(&rtmptest::ListSource::take, &commands);
    session.writer.addChannel(channel, 10, 2);

    // 4096-byte receives handed to the reader in random pieces of 1-700.
    session.driver.setReceiveBlock(4096);
    session.driver.setReadPieces(1, 700, 180);
    size_t media = 0;
    ASSERT_TRUE(session.pumpUntil(
        [&] {
            media = 0;
            for (const auto& seen : session.timeline)
                media += seen.message && (seen.message->type() == 8 || seen.message->type() == 9);
            return media > 0;
        },
        15000))
        << "no media arrived";
    session.pumpUntil([] { return false; }, 5000);
    EXPECT_FALSE(session.reader.error());
    EXPECT_FALSE(session.driver.peerClosed());

    uint32_t last[2] = {0, 0};
    size_t counts[2] = {0, 0};
    for (const auto& seen : session.timeline) {
        if (!seen.message || (seen.message->type() != 8 && seen.message->type() != 9))
            continue;
        const int kind = seen.message->type() == 9;
        EXPECT_EQ(seen.message->streamId(), 1u);
        EXPECT_GE(seen.message->timestamp(), last[kind]);
        last[kind] = seen.message->timestamp();
        ++counts[kind];
    }
    EXPECT_GT(counts[0], 10u);
    EXPECT_GT(counts[1], 10u);
    // Acknowledgements went out each time more than half the window had
    // arrived, and not much later: the transport checks after every read.
    EXPECT_EQ(session.reader.link().window, 100000u);
    const uint32_t received = session.reader.link().bytesReceived;
    ASSERT_GT(received, 150000u);
    uint32_t previous = 0;
    for (uint32_t sequence : session.acknowledgementsSent) {
        EXPECT_GT(sequence - previous, 50000u);
        EXPECT_LE(sequence - previous, 50000u + 4096u);
        previous = sequence;
    }
    EXPECT_GE(session.acknowledgementsSent.size(), received / (50000 + 4096) - 1);
    EXPECT_LE(session.acknowledgementsSent.size(), received / 50000);
    // They went out on the wire: the client's bytes read back hold them.
    rtmptest::ReaderHarness echo;
    echo.driver.push(session.driver.written());
    auto sent = echo.drain();
    EXPECT_FALSE(echo.reader.error());
    rtmptest::deleteAll(sent);
    EXPECT_EQ(echo.count(rtmpwire::kEventAcknowledgement), static_cast<int>(session.acknowledgementsSent.size()));
    RecordProperty("bytesReceived", std::to_string(session.reader.link().bytesReceived));
    RecordProperty("acknowledgements", std::to_string(session.acknowledgementsSent.size()));
}

}  // namespace
