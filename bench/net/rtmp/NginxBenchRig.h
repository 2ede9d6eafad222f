// The rig of the benchmarks against nginx: nginx's RTMP module on loopback
// (started in a temporary folder as the tests start it), a test classic
// player with the fake core answers, and a classic NetConnection connected
// to its "live" application over the transport's threads and a host socket.
// One rig serves every benchmark of the program.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCollector.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/security/SecurityContextTable.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace rtmpbench {

// The pause between two service passes of the bench's player, unless a
// benchmark gives its own.
constexpr int kServicePauseUs = 20;

struct Rig {
    Rig()
    {
        gc = benchsupport::newUnlimitedCollector();
        classic = new TestClassicPlayer(gc);
        classic->rootVersion = 8;
        security = new FakeSecurityPlayer(gc);
        rtmp = new FakeRtmpPlayer(*classic, gc);
        rtmp->socketOptions.refuse = false;
        if (rtmptest::serverAvailable() && server.start() && rtmptest::awaitListening(server.port))
            serverUp = true;
    }
    ~Rig()
    {
        delete rtmp;
        delete security;
        delete classic;
        delete gc;
        Krgc::GCHeap::destroyInstance();
    }
    ScriptAtom call(ScriptObject* receiver, uintptr_t method, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info{};
        info.player = classic;
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        info.result = ScriptAtom::undefined();
        info.thisAtom = ScriptAtom::object(receiver);
        info.methodIndex = method;
        NetConnection::dispatchNativeOn(rtmp, &info);
        return info.result;
    }
    void service() { NetConnection::serviceAll(rtmp, &rtmp->netConnectionList(), nullptr, nullptr); }
    // Services until the condition holds; false after the seconds.
    template <class Condition>
    bool serviceUntil(Condition condition, int seconds, int pauseUs = kServicePauseUs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            service();
            // The transport's threads and the server share the cores: a
            // player waits for its next tick, it does not spin.
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        }
        return true;
    }
    // A classic connection object connected to the server's "live"
    // application; null when the connect did not succeed.
    ScriptObject* connected()
    {
        ScriptObject* nc = classic->keep(classic->newScriptObject(0));
        nc->setKind(NetConnection::kKindNetConnection);
        nc->setVariableByCString("isConnected", ScriptAtom::boolean(false), 7);
        nc->setStringByCString("proxyType", "none");
        nc->setSecurityContext(security->securityContextTable().contextForUrl("http://127.0.0.1/dir/m.swf", 8));
        bool success = false;
        bool ended = false;
        nc->setVariableByCString("onStatus", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                     ScriptObject* object = info.argc ? info.argv[0].toScriptObject() : nullptr;
                                     ScriptVariable* code = object ? object->findVariableByCString("code") : nullptr;
                                     success = code && classic->text(code->m_value.atom()) ==
                                                           "NetConnection.Connect.Success";
                                     ended = true;
                                     info.result = ScriptAtom::undefined();
                                 })),
                                 0);
        RCScriptAtom uri;
        uri.setCString(classic, ("rtmp://127.0.0.1:" + std::to_string(server.port) + "/live").c_str(), 8);
        call(nc, NetConnection::kConnect, {uri.atom()});
        serviceUntil([&] { return ended; }, 5);
        return success ? nc : nullptr;
    }

    // Closes the connection and services until its transport is reaped.
    void close(ScriptObject* nc)
    {
        call(nc, NetConnection::kClose, {});
        if (NetConnection* connection = NetConnection::ofScriptObject(nc))
            serviceUntil([&] { return !connection->io || connection->io->threadsFinished(); }, 5);
        serviceUntil([&] { return rtmp->connectionCount() == 0; }, 2);
        rtmp->reapClosing();
    }

    Krgc::GC* gc;
    TestClassicPlayer* classic;
    FakeSecurityPlayer* security;
    FakeRtmpPlayer* rtmp;
    rtmptest::NginxServer server;
    bool serverUp = false;
};

inline Rig& rig()
{
    static Rig* instance = new Rig;
    return *instance;
}

}  // namespace rtmpbench
