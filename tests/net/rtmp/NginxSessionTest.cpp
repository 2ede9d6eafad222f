// A session against a real RTMP server: nginx with its RTMP module on
// loopback, in a temporary folder with its own configuration. The connect
// and createStream commands go out through the chunk writer, the server's
// control messages and answers come back through the chunk reader; then a
// stream that ffmpeg publishes is played for a few seconds. Skipped with a
// message when nginx or its RTMP module (or, for the media part, ffmpeg) is
// not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net/rtmp/ChunkChannel.h"
#include "player/classic/serialize/WKDataParser.h"
#include "tests/net/rtmp/RtmpTestBytes.h"
#include "vm/gc/SystemAlloc.h"

extern char** environ;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

pid_t spawn(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(20 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// nginx on 127.0.0.1 at a free port, in a temporary folder of its own.
struct NginxServer {
    std::string folder;
    int port = 0;
    pid_t pid = -1;

    // serverExtra goes into the server block.
    bool start(const std::string& serverExtra = "")
    {
        char pattern[] = "/tmp/zinth-rtmp-XXXXXX";
        if (!::mkdtemp(pattern))
            return false;
        folder = pattern;
        port = freeLoopbackPort();
        std::ofstream config(folder + "/nginx.conf");
        config << "load_module " << kRtmpModule << ";\n"
               << "daemon off;\nmaster_process off;\n"
               << "error_log " << folder << "/error.log;\npid " << folder << "/nginx.pid;\n"
               << "events {}\n"
               << "rtmp { server { listen 127.0.0.1:" << port
               << "; chunk_size 4096; " << serverExtra << " application live { live on; record off; } } }\n";
        config.close();
        pid = spawn({kNginx, "-p", folder, "-c", folder + "/nginx.conf"});
        return pid > 0;
    }
    ~NginxServer()
    {
        stop(pid);
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }
};

// AMF0 values of a command, flat: numbers, booleans, strings, null, and
// objects of such values.
struct Amf0Value {
    int marker = -1;
    double number = 0;
    std::string text;
    std::map<std::string, Amf0Value> properties;
};

std::string readAmfString(WKDataParser& in)
{
    char* text = in.readString(WKDataParser::kShortString);
    std::string out = text;
    Krgc::systemFree(text);
    return out;
}

bool readFlatPayload(WKDataParser& in, int marker, Amf0Value* value)
{
    value->marker = marker;
    switch (marker) {
    case 0: value->number = in.readDouble(); return !in.error();
    case 1: value->number = in.readU8(); return !in.error();
    case 2: value->text = readAmfString(in); return !in.error();
    case 5: return true;
    default: return false;
    }
}

std::vector<Amf0Value> decodeCommand(const WKMessage* message)
{
    std::vector<Amf0Value> values;
    WKDataParser in(message->data(), message->dataSize());
    while (in.remaining() > 0 && !in.error()) {
        Amf0Value value;
        const int marker = in.readU8();
        if (marker == 3) {
            value.marker = 3;
            for (;;) {
                const std::string key = readAmfString(in);
                if (key.empty() || in.error()) {
                    in.readU8();  // the end marker 9
                    break;
                }
                Amf0Value property;
                if (!readFlatPayload(in, in.readU8(), &property))
                    return values;
                value.properties[key] = property;
            }
        } else if (!readFlatPayload(in, marker, &value)) {
            return values;
        }
        values.push_back(value);
    }
    return values;
}

void writeAmfString(WKDataParser& out, const char* text)
{
    out.writeU8(2);
    out.writeString(text, WKDataParser::kShortString);
}

void writeAmfNumber(WKDataParser& out, double number)
{
    out.writeU8(0);
    out.writeDouble(number);
}

void writeProperty(WKDataParser& out, const char* key)
{
    out.writeString(key, WKDataParser::kShortString);
}

void addCommand(rtmptest::ListSource& source, WKDataParser& body, uint32_t streamId, uint32_t time)
{
    WKMessage* message = WKMessage::create(body.length());
    std::memcpy(message->data(), body.buffer(), body.length());
    message->setDataSize(body.length());
    message->setType(20);
    message->setStreamId(streamId);
    message->setTimestamp(time);
    source.items.emplace_back(message, time);
}

// One timeline of what the reader gave: events and messages in order.
struct Seen {
    int event = 0;  // 0 for a message
    uint32_t value = 0;
    WKMessage* message = nullptr;
};

struct Session {
    testsupport::RtmpWireDriver driver;
    ChunkStreamWriter writer{nullptr};
    ChunkStreamReader reader{nullptr};
    std::vector<Seen> timeline;
    std::vector<uint32_t> acknowledgementsSent;

    Session()
    {
        writer.setWriteFunction(&testsupport::RtmpWireDriver::writeFunction, &driver);
        reader.setReadFunction(&testsupport::RtmpWireDriver::readFunction, &driver);
        reader.setEventFunction(&Session::onEvent, this);
        driver.setReadWait(5);
    }
    ~Session()
    {
        for (auto& seen : timeline)
            deleteMessage(seen.message);
    }
    static bool onEvent(void* context, int event, uintptr_t argument, uint32_t second)
    {
        auto* self = static_cast<Session*>(context);
        Seen seen;
        seen.event = event;
        if (event == rtmpwire::kEventWindowAckSize)
            seen.value = static_cast<uint32_t>(argument);
        if (event == rtmpwire::kEventSetPeerBandwidth || event == rtmpwire::kEventSendAcknowledgement)
            seen.value = rtmpwire::readBE32(reinterpret_cast<WKMessage*>(argument)->data());
        if (event == rtmpwire::kEventSendAcknowledgement)
            self->acknowledgementsSent.push_back(seen.value);
        self->timeline.push_back(seen);
        return self->writer.handleReaderEvent(event, argument, second);
    }
    // One round of the transport: read what came, acknowledge, write.
    void pump()
    {
        for (;;) {
            bool more = false;
            if (WKMessage* message = reader.readMessage(&more))
                timeline.push_back({0, 0, message});
            else if (!more || reader.error())
                break;
        }
        reader.checkAcknowledgement(1);
        for (int i = 0; i < 256; ++i) {
            bool wrote = false;
            WKMessage* done = writer.writeNext(&wrote);
            deleteMessage(done);
            if (!wrote && !done)
                break;
        }
    }
    template <typename Ready>
    bool pumpUntil(Ready ready, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            pump();
            if (ready() || reader.error() || driver.peerClosed())
                break;
        }
        return ready();
    }
    size_t countMessages() const
    {
        size_t n = 0;
        for (const auto& seen : timeline)
            n += seen.message != nullptr;
        return n;
    }
};

bool serverAvailable()
{
    return ::access(kNginx, X_OK) == 0 && ::access(kRtmpModule, R_OK) == 0;
}

TEST(RtmpNginxSession, ConnectAndCreateStreamByteForByte)
{
    if (!serverAvailable())
        GTEST_SKIP() << "nginx with libnginx-mod-rtmp is not installed";
    NginxServer server;
    ASSERT_TRUE(server.start());
    Session session;
    ASSERT_TRUE(session.driver.connectLoopback(server.port)) << "nginx did not listen";

    rtmptest::ListSource commands;
    WKDataParser connect;
    writeAmfString(connect, "connect");
    writeAmfNumber(connect, 1);
    connect.writeU8(3);
    writeProperty(connect, "app");
    writeAmfString(connect, "live");
    writeProperty(connect, "tcUrl");
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live";
    writeAmfString(connect, url.c_str());
    writeProperty(connect, "objectEncoding");
    writeAmfNumber(connect, 0);
    connect.writeU16(0);
    connect.writeU8(9);
    addCommand(commands, connect, 0, session.writer.timeBase());
    WKDataParser create;
    writeAmfString(create, "createStream");
    writeAmfNumber(create, 2);
    create.writeU8(5);
    addCommand(commands, create, 0, session.writer.timeBase());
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
    WKDataParser connect;
    writeAmfString(connect, "connect");
    writeAmfNumber(connect, 1);
    connect.writeU8(3);
    writeProperty(connect, "app");
    writeAmfString(connect, "live");
    writeProperty(connect, "tcUrl");
    writeAmfString(connect, url.c_str());
    connect.writeU16(0);
    connect.writeU8(9);
    addCommand(commands, connect, 0, session.writer.timeBase());
    WKDataParser create;
    writeAmfString(create, "createStream");
    writeAmfNumber(create, 2);
    create.writeU8(5);
    addCommand(commands, create, 0, session.writer.timeBase());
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
