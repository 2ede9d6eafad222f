// What the stream benchmarks share: a classic player with a connection and
// one stream on it made through the stream's natives (id 1, buffer time
// 2 s), a socketpair end a helper thread drains, and a librtmp session on
// stream 1 writing into such a socketpair.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include "bench/BenchCollector.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace streambench {

// Supplies both sides of the stream benchmarks with a working end to talk to, without a server.
// Rig builds the player, connection and stream and then drives the stream through the same native
// dispatch that set it up, while LibrtmpPeer gives librtmp a socket in place of a connected
// session. Drain empties the far end on its own thread, so blocking writes keep moving. Of the
// services a stream can ask this player for, sound is present; video and microphone come back
// null.
class BenchStreamPlayer final : public StreamPlayerServices {
public:
    explicit BenchStreamPlayer(Krgc::GC* gc) : sound(gc) {}
    SoundPlayerServices* streamSoundServices() override { return &sound; }
    VideoPlayerServices* streamVideoServices() override { return nullptr; }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom) override { return nullptr; }
    void streamRequestQuit() override {}
    soundtest::FakeSoundPlayer sound;
};

struct Rig {
    Rig()
    {
        gc = benchsupport::newUnlimitedCollector();
        classic = new TestClassicPlayer(gc);
        classic->rootVersion = 8;
        rtmp = new FakeRtmpPlayer(*classic, gc);
        players = new BenchStreamPlayer(gc);
        nc = classic->keep(classic->newScriptObject(0));
        nc->setKind(NetConnection::kKindNetConnection);
        // Set by hand, since no connect takes place here.
        nc->setVariableByCString("isConnected", ScriptAtom::boolean(true), 7);
        connection = new NetConnection(rtmp);
        connection->scriptObject = nc;
        // The object and the connection now point at each other. This has to be in place before
        // the stream's constructor call below, which receives nc.
        nc->setNativeData(reinterpret_cast<uintptr_t>(connection));
        NetConnection::addToPlayer(connection);
        object = classic->keep(classic->newScriptObject(0));
        call(NetStream::kConstructor, {ScriptAtom::object(object), ScriptAtom::object(nc)});
        // Plays the part of the server's reply and gives the stream id 1; it needs the stream that
        // the constructor call has just made.
        call(NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(1)});
        call(NetStream::kSetBufferTime, {number(2)}, object);
        names[0].setCString(classic, "play", 8);
        names[1].setCString(classic, "seek", 8);
        names[2].setCString(classic, "pause", 8);
        clip.setCString(classic, "clip", 8);
    }
    ~Rig()
    {
        // The two helpers were built on classic and gc, so they go first, and the heap goes after
        // the collector that used it.
        delete rtmp;
        delete players;
        delete classic;
        delete gc;
        Krgc::GCHeap::destroyInstance();
    }
    // The value stays in held until the Rig goes, so the returned atom remains backed. held grows
    // with each call, so make numbers outside a measured loop.
    ScriptAtom number(double value)
    {
        held.emplace_back();
        held.back().setDouble(value, classic);
        return held.back().atom();
    }
    // args is taken by value because argv points into it for the length of the call. The result is
    // dropped. Without self, this is undefined; some methods take the stream object as their first
    // argument instead.
    void call(uintptr_t method, std::vector<ScriptAtom> args, ScriptObject* self = nullptr)
    {
        NativeCallInfo info{};
        info.player = classic;
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        info.result = ScriptAtom::undefined();
        info.thisAtom = self ? ScriptAtom::object(self) : ScriptAtom::undefined();
        info.methodIndex = method;
        NetStream::nativeDispatchOn(players, &info);
    }
    // The head of the connection's list, which is the Rig's stream as long as no other is added.
    NetStream* streamOf() { return static_cast<NetStream*>(connection->streams); }

    Krgc::GC* gc;
    TestClassicPlayer* classic;
    FakeRtmpPlayer* rtmp;
    BenchStreamPlayer* players;
    ScriptObject* nc;
    ScriptObject* object;
    NetConnection* connection;
    std::deque<RCScriptAtom> held;
    RCScriptAtom names[3];
    RCScriptAtom clip;
};

// The far end of the socketpair: drains everything.
struct Drain {
    explicit Drain(int fd) : fd(fd)
    {
        // Started in the body, when stop and received are already initialised. The 50 ms poll
        // limit bounds how long a set stop can go unseen.
        thread = std::thread([this] {
            std::vector<uint8_t> sink(1 << 20);
            while (!stop) {
                pollfd entry{this->fd, POLLIN, 0};
                if (::poll(&entry, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::recv(this->fd, sink.data(), sink.size(), MSG_DONTWAIT);
                // Zero means the other end was closed. A negative result just goes round again.
                if (n == 0)
                    return;
                if (n > 0)
                    received += static_cast<uint64_t>(n);
            }
        });
    }
    // shutdown wakes a waiting poll at once. The descriptor is closed after the join, since its
    // number could otherwise be reused while the thread still reads from it.
    ~Drain()
    {
        stop = true;
        ::shutdown(fd, SHUT_RDWR);
        thread.join();
        ::close(fd);
    }
    int fd;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> received{0};
    std::thread thread;
};

// A librtmp session on stream 1 whose socket is one end of a socketpair;
// the other end is drained.
struct LibrtmpPeer {
    LibrtmpPeer() : fds{-1, -1}
    {
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        far = std::make_unique<Drain>(fds[1]);
        RTMP_LogSetLevel(RTMP_LOGCRIT);
        rtmp = RTMP_Alloc();
        // RTMP_Init clears the whole session, so the socket and stream id must be set after it.
        RTMP_Init(rtmp);
        rtmp->m_sb.sb_socket = fds[0];
        rtmp->m_stream_id = 1;
    }
    ~LibrtmpPeer()
    {
        // Detached first, leaving the close of fds[0] to this destructor. fds[1] belongs to far,
        // which closes it when the members are destroyed afterwards.
        rtmp->m_sb.sb_socket = -1;
        RTMP_Free(rtmp);
        ::close(fds[0]);
    }
    int fds[2];
    std::unique_ptr<Drain> far;
    RTMP* rtmp = nullptr;
};

}  // namespace streambench
