// A real RTMP server for tests: nginx with its RTMP module on 127.0.0.1 at a
// free port, run from a temporary folder with its own configuration, and a
// client session over the chunk reader and writer with small AMF0 helpers.
#pragma once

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

namespace rtmptest {

inline constexpr const char* kNginx = "/usr/sbin/nginx";
inline constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
inline constexpr const char* kStreamModule = "/usr/lib/nginx/modules/ngx_stream_module.so";
inline constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

inline int freeLoopbackPort()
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

inline pid_t spawn(const std::vector<std::string>& arguments)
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

inline void stop(pid_t pid)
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

// Waits (up to the seconds) until something listens at the loopback port:
// nginx listens a moment after it starts.
inline bool awaitListening(int port, int seconds = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (up)
            return true;
        ::usleep(10 * 1000);
    }
    return false;
}

// nginx on 127.0.0.1 at a free port, in a temporary folder of its own.
struct NginxServer {
    std::string folder;
    int port = 0;
    pid_t pid = -1;
    // With a TLS front (startWithTls): the port where the stream module
    // ends TLS and hands the bytes to the RTMP port.
    int tlsPort = 0;

    // serverExtra goes into the server block.
    bool start(const std::string& serverExtra = "") { return startWith(serverExtra, {}, {}); }
    // As start, with the stream module ending TLS in front of the RTMP port
    // on tlsPort, with the certificate and key given as PEM text.
    bool startWithTls(const std::string& certificatePem, const std::string& keyPem)
    {
        return startWith("", certificatePem, keyPem);
    }
    bool startWith(const std::string& serverExtra, const std::string& certificatePem, const std::string& keyPem)
    {
        char pattern[] = "/tmp/zinth-rtmp-XXXXXX";
        if (!::mkdtemp(pattern))
            return false;
        folder = pattern;
        port = freeLoopbackPort();
        std::string front;
        if (!certificatePem.empty()) {
            tlsPort = freeLoopbackPort();
            std::ofstream(folder + "/server.pem") << certificatePem;
            std::ofstream(folder + "/server.key") << keyPem;
            front = "stream { server { listen 127.0.0.1:" + std::to_string(tlsPort) + " ssl; ssl_certificate " +
                    folder + "/server.pem; ssl_certificate_key " + folder + "/server.key; proxy_pass 127.0.0.1:" +
                    std::to_string(port) + "; } }\n";
        }
        std::ofstream config(folder + "/nginx.conf");
        config << "load_module " << kRtmpModule << ";\n"
               << (front.empty() ? "" : std::string("load_module ") + kStreamModule + ";\n")
               << "daemon off;\nmaster_process off;\n"
               << "error_log " << folder << "/error.log;\npid " << folder << "/nginx.pid;\n"
               << "events {}\n"
               << "rtmp { server { listen 127.0.0.1:" << port
               << "; chunk_size 4096; " << serverExtra << " application live { live on; record off; } } }\n"
               << front;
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

inline std::string readAmfString(WKDataParser& in)
{
    char* text = in.readString(WKDataParser::kShortString);
    std::string out = text;
    Krgc::systemFree(text);
    return out;
}

inline bool readFlatPayload(WKDataParser& in, int marker, Amf0Value* value)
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

inline std::vector<Amf0Value> decodeCommand(const WKMessage* message)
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

inline void writeAmfString(WKDataParser& out, const char* text)
{
    out.writeU8(2);
    out.writeString(text, WKDataParser::kShortString);
}

inline void writeAmfNumber(WKDataParser& out, double number)
{
    out.writeU8(0);
    out.writeDouble(number);
}

inline void writeProperty(WKDataParser& out, const char* key)
{
    out.writeString(key, WKDataParser::kShortString);
}

inline void addCommand(rtmptest::ListSource& source, WKDataParser& body, uint32_t streamId, uint32_t time)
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

inline bool serverAvailable()
{
    return ::access(kNginx, X_OK) == 0 && ::access(kRtmpModule, R_OK) == 0;
}

// nginx's stream module, which ends TLS in front of the RTMP port.
inline bool tlsFrontAvailable()
{
    return serverAvailable() && ::access(kStreamModule, R_OK) == 0;
}

// nginx with an application "vod" that plays from a temporary folder where
// ffmpeg wrote "clip.flv": 10 s of a test picture (Sorenson H.263) and a
// tone (Nellymoser).
struct VodServer {
    std::string media;
    NginxServer server;

    // Why the server cannot run here, or null when it can.
    static const char* missingTool()
    {
        if (!serverAvailable())
            return "nginx with libnginx-mod-rtmp is not installed";
        if (::access(kFfmpeg, X_OK) != 0)
            return "ffmpeg is not installed";
        return nullptr;
    }
    // Writes the clip, starts nginx and waits until it listens.
    bool start()
    {
        char pattern[] = "/tmp/zinth-stream-media-XXXXXX";
        if (!::mkdtemp(pattern))
            return false;
        media = pattern;
        const std::string clip = media + "/clip.flv";
        const pid_t encoder = spawn({kFfmpeg, "-nostdin", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-f",
                                     "lavfi", "-i", "sine=frequency=440", "-t", "10", "-c:v", "flv1", "-c:a",
                                     "nellymoser", "-ar", "44100", "-f", "flv", clip});
        if (encoder <= 0)
            return false;
        int status = 0;
        ::waitpid(encoder, &status, 0);
        if (::access(clip.c_str(), R_OK) != 0)
            return false;
        return server.start("application vod { play " + media + "; live on; }") && awaitListening(server.port);
    }
    ~VodServer()
    {
        stop(server.pid);
        server.pid = -1;
        if (!media.empty())
            std::system(("rm -rf '" + media + "'").c_str());
    }
};

// The connect and createStream commands of app "live" (AMF0).
inline void addConnectCommands(ListSource& commands, const std::string& url, uint32_t time)
{
    WKDataParser connect;
    writeAmfString(connect, "connect");
    writeAmfNumber(connect, 1);
    connect.writeU8(3);
    writeProperty(connect, "app");
    writeAmfString(connect, "live");
    writeProperty(connect, "tcUrl");
    writeAmfString(connect, url.c_str());
    writeProperty(connect, "objectEncoding");
    writeAmfNumber(connect, 0);
    connect.writeU16(0);
    connect.writeU8(9);
    addCommand(commands, connect, 0, time);
    WKDataParser create;
    writeAmfString(create, "createStream");
    writeAmfNumber(create, 2);
    create.writeU8(5);
    addCommand(commands, create, 0, time);
}

// Every byte the server sent in a session of connect and createStream,
// handshake included; empty when the server cannot be run.
inline std::vector<uint8_t> recordNginxSession()
{
    if (!serverAvailable())
        return {};
    NginxServer server;
    if (!server.start())
        return {};
    Session session;
    if (!session.driver.connectLoopback(server.port))
        return {};
    ListSource commands;
    addConnectCommands(commands, "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live", session.writer.timeBase());
    auto* channel = new ChunkChannel();
    channel->setSource(&ListSource::take, &commands);
    session.writer.addChannel(channel, 10, 2);
    session.pumpUntil([&] { return session.countMessages() >= 2; }, 10000);
    return session.driver.received();
}

}  // namespace rtmptest
