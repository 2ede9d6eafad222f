// Real files through a stream on a connection made to null: ffmpeg writes
// an FLV (Sorenson and MP3) and an MP4 (H.264 and AAC, its movie box first)
// at test time. The FLV plays from a temporary folder through "play" with
// the worker thread: "NetStream.Play.Start", "onMetaData", its frames and
// "NetStream.Play.Stop" at the end; a seek to 4 s lands on the key frame
// ffprobe lists there. The MP4 is served by the loopback HTTP server and
// its body is handed over as it arrives: the play starts while a fifth of
// the file is still held back. A missing file and a text file are not
// found. The test's own loop stands for the player's tick: the
// connection's file-source service, then every queued message taken as a
// decoder would take it. Skipped with a message when ffmpeg is missing.
#include "FileSourceFixture.h"
#include "player/classic/model/RCScriptAtom.h"
#include "tests/support/net/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

using namespace filesourcetest;
using filesource::FileStream;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
constexpr const char* kFfprobe = "/usr/bin/ffprobe";

struct Taken {
    int type;
    uint32_t time;
    uint8_t first;
    std::string dataName;
};

class FileSourceRealUseTest : public FileSourceTest {
protected:
    void SetUp() override
    {
        FileSourceTest::SetUp();
        if (::access(kFfmpeg, X_OK) != 0 || ::access(kFfprobe, X_OK) != 0)
            GTEST_SKIP() << "ffmpeg is not installed";
        classic->rootVersion = 11;
        files->version = 11;
        stream = newRecordingStream();
    }
    bool ffmpeg(const std::string& arguments)
    {
        return std::system(("cd '" + folder.path() + "' && " + kFfmpeg + " -nostdin -v error -y " + arguments).c_str()) ==
               0;
    }
    bool command(const char* name, ScriptAtom argument)
    {
        RCScriptAtom held[3];
        held[0].setCString(classic.get(), name, 11);
        held[1] = ScriptAtom::undefined();
        held[2] = argument;
        ScriptAtom args[3] = {held[0].atom(), held[1].atom(), held[2].atom()};
        return stream->playOnNullConnection(nullptr, args, 3);
    }
    bool play(const std::string& url)
    {
        RCScriptAtom name;
        name.setCString(classic.get(), url.c_str(), 11);
        return command("play", name.atom());
    }
    void seek(double ms)
    {
        RCScriptAtom target;
        target.setDouble(ms, classic.get());
        command("seek", target.atom());
    }
    // One tick: the file source's service, then the queue emptied.
    void tick()
    {
        stream->serviceFileSource();
        for (int kind = 0; kind < StreamPlaybackQueue::kKinds; ++kind) {
            while (WKMessage* head = stream->playback.lists[kind].head) {
                Taken t{head->type(), head->timestamp(), head->dataSize() ? head->data()[0] : uint8_t(0), ""};
                if ((t.type == 18 || t.type == 15) && head->dataSize() > 3) {
                    const uint8_t* d = head->data() + (t.type == 15 ? 1 : 0);
                    const uint32_t n = (uint32_t(d[1]) << 8) | d[2];
                    if (d[0] == 2 && 3 + n <= head->dataSize())
                        t.dataName.assign(reinterpret_cast<const char*>(d + 3), n);
                }
                taken.push_back(t);
                stream->playback.popHead(kind);
            }
        }
    }
    bool tickUntil(const char* code, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            tick();
            for (const Status& s : stream->statuses)
                if (s.code == code)
                    return true;
            std::this_thread::yield();
        }
        return false;
    }
    std::vector<uint32_t> keyFrameTimes(const std::string& name)
    {
        const std::string line = std::string(kFfprobe) + " -v error -select_streams v -show_entries packet=dts,flags "
                                 "-of csv=p=0 '" + folder.file(name) + "'";
        std::vector<uint32_t> times;
        FILE* pipe = ::popen(line.c_str(), "r");
        char text[128];
        while (pipe && std::fgets(text, sizeof text, pipe)) {
            long dts = 0;
            char flags[16] = {};
            if (std::sscanf(text, "%ld,%15s", &dts, flags) == 2 && flags[0] == 'K')
                times.push_back(uint32_t(dts));
        }
        if (pipe)
            ::pclose(pipe);
        return times;
    }
    RecordingStream* stream = nullptr;
    std::vector<Taken> taken;
};

TEST_F(FileSourceRealUseTest, AnFlvFromATemporaryFolderPlaysSeeksAndStops)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=160x120:rate=15 -f lavfi -i sine=frequency=440 -t 8 "
                       "-c:v flv -g 15 -c:a libmp3lame -ar 44100 clip.flv"));
    const std::vector<uint32_t> keys = keyFrameTimes("clip.flv");
    ASSERT_FALSE(keys.empty());
    ASSERT_TRUE(play("file://" + folder.file("clip.flv")));
    ASSERT_TRUE(tickUntil("NetStream.Play.Start"));
    ASSERT_TRUE(tickUntil("NetStream.Play.Stop"));
    EXPECT_EQ(stream->codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
    size_t frames = 0, sounds = 0;
    bool metadata = false;
    for (const Taken& t : taken) {
        frames += t.type == 9 && (t.first & 0x0F) == 2;
        sounds += t.type == 8 && (t.first >> 4) == 2;
        metadata = metadata || t.dataName == "onMetaData";
    }
    EXPECT_TRUE(metadata);
    EXPECT_EQ(frames, 120u);
    EXPECT_GT(sounds, 200u);

    // Seek to 4 s: production restarts at the key frame there.
    taken.clear();
    stream->statuses.clear();
    seek(4000);
    ASSERT_TRUE(tickUntil("NetStream.Seek.Notify"));
    ASSERT_TRUE(tickUntil("NetStream.Play.Stop"));
    const auto firstFrame = std::find_if(taken.begin(), taken.end(), [](const Taken& t) { return t.type == 9; });
    ASSERT_NE(firstFrame, taken.end());
    EXPECT_EQ(firstFrame->first >> 4, 1) << "a key frame";
    EXPECT_NE(std::find(keys.begin(), keys.end(), firstFrame->time), keys.end()) << firstFrame->time;
    EXPECT_NEAR(double(firstFrame->time), 4000.0, 1000.0);
}

TEST_F(FileSourceRealUseTest, AnMp4OverHttpStartsBeforeItsDownloadIsComplete)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 6 "
                       "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -movflags +faststart clip.mp4"));
    std::ifstream in(folder.file("clip.mp4"), std::ios::binary);
    const std::string movie((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(movie.size(), 1000u);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/clip.mp4", "video/mp4", movie);
    ASSERT_TRUE(play(server.url("/clip.mp4")));
    ASSERT_EQ(files->requests.size(), 1u);
    EXPECT_EQ(files->requests[0].flags, 0x4000u);

    // The request's answer, read over loopback as the player's loader would.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /clip.mp4 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
    std::string answer;
    char buffer[16384];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fd);
    const size_t bodyAt = answer.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    const std::string body = answer.substr(bodyAt + 4);
    ASSERT_EQ(body, movie);

    // Four fifths arrive in pieces; the rest waits until the play started.
    const size_t held = body.size() / 5;
    size_t sent = 0;
    for (size_t piece = 1000; sent < body.size() - held; piece = piece * 2 % 60000 + 700) {
        const size_t n = std::min(piece, body.size() - held - sent);
        stream->pushFileSourceData(reinterpret_cast<const uint8_t*>(body.data() + sent), uint32_t(n),
                                   int64_t(body.size()));
        sent += n;
        tick();
    }
    ASSERT_TRUE(tickUntil("NetStream.Play.Start"));
    EXPECT_LT(sent, body.size());
    stream->pushFileSourceData(reinterpret_cast<const uint8_t*>(body.data() + sent), uint32_t(body.size() - sent),
                               int64_t(body.size()));
    stream->pushFileSourceData(nullptr, 0, int64_t(body.size()));
    ASSERT_TRUE(tickUntil("NetStream.Play.Stop"));
    size_t avc = 0, aac = 0;
    bool metadata = false;
    for (const Taken& t : taken) {
        avc += t.type == 9 && (t.first & 0x0F) == 7;
        aac += t.type == 8 && (t.first >> 4) == 0xA;
        metadata = metadata || t.dataName == "onMetaData";
    }
    EXPECT_TRUE(metadata);
    EXPECT_GE(avc, 150u);
    EXPECT_GT(aac, 200u);
}

TEST_F(FileSourceRealUseTest, AMissingFileAndATextFileAreNotFound)
{
    const std::string text = folder.file("readme.txt");
    std::ofstream(text) << "plain words, no frames\n";
    for (const std::string& path : {folder.file("missing.flv"), text}) {
        stream->statuses.clear();
        ASSERT_TRUE(play("file://" + path));
        ASSERT_TRUE(tickUntil("NetStream.Play.StreamNotFound")) << path;
        EXPECT_EQ(stream->statuses[0].level, "error");
    }
}

}  // namespace
