// Connections over a test classic player: classic NetConnection objects as
// the classic constructor makes them (kind 15, "isConnected", a security
// context of the content's URL), their "onStatus" recorded as code/level
// pairs, the natives called as class 2100 calls them, and the connect
// command read back with the classic AMF0 reader.
#pragma once

#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/classic/HeldAtoms.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace rtmpconnectiontest {

// Waits (real time, bounded) for a condition that another thread makes
// true.
template <class Condition>
bool eventually(Condition condition, int seconds = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Status {
    std::string code;
    std::string level;
    bool operator==(const Status& other) const { return code == other.code && level == other.level; }
};

class ConnectionFixture : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        classic = std::make_unique<TestClassicPlayer>(gc);
        classic->rootVersion = 8;
        security = std::make_unique<FakeSecurityPlayer>(gc);
        rtmp = std::make_unique<FakeRtmpPlayer>(*classic, gc);
        held.setCollector(gc);
    }
    void TearDown() override
    {
        rtmp.reset();
        security.reset();
        held.clear();
        classic.reset();
        CollectorTest::TearDown();
    }

    // A classic NetConnection object of the content at url (kept alive by
    // the player unless kept is false; without "isConnected" unless
    // withState).
    ScriptObject* newConnectionObject(const char* url = "http://127.0.0.1/dir/m.swf", bool kept = true,
                                      bool withState = true)
    {
        ScriptObject* object = classic->newScriptObject(0);
        if (kept)
            classic->keep(object);
        object->setKind(NetConnection::kKindNetConnection);
        if (withState)
            object->setVariableByCString("isConnected", ScriptAtom::boolean(false), 7);
        object->setStringByCString("proxyType", "none");
        object->setSecurityContext(security->securityContextTable().contextForUrl(url, 8));
        ScriptObject* handler = classic->newFunction([this, object](NativeCallInfo& info) {
            ScriptObject* infoObject = info.argc ? info.argv[0].toScriptObject() : nullptr;
            statuses.push_back({property(infoObject, "code"), property(infoObject, "level")});
            if (onStatus)
                onStatus(object);
            info.result = ScriptAtom::undefined();
        });
        object->setVariableByCString("onStatus", ScriptAtom::object(handler), 0);
        return object;
    }
    // Waits (real time, bounded) until the transport's threads have ended:
    // the fake's sockets refuse every connect, so a started connect ends
    // after its strategy.
    static bool awaitThreadsFinished(NetConnectionIO* io, int seconds = 10)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!io->threadsFinished()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Runs the service pass (the player's tick) every 5 ms until the
    // condition holds or the time is up.
    template <class Condition>
    bool tickUntil(Condition condition, int milliseconds = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            NetConnection::serviceAll(rtmp.get(), &rtmp->netConnectionList(), nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // A classic global object of the context's own, made current, with an
    // object as its "System" (*systemOut).
    ScriptObject* globalWithSystem(FakeSecurityContext& context, ScriptObject** systemOut)
    {
        classic->current = context.opaque();
        ScriptObject* global = classic->keep(classic->newScriptObject(0));
        classic->setDomainGlobalObject(context.opaque(), global);
        *systemOut = classic->keep(classic->newScriptObject(0));
        global->setVariableByCString("System", ScriptAtom::object(*systemOut), 0);
        return global;
    }
    std::string property(ScriptObject* object, const char* name)
    {
        if (!object)
            return "<none>";
        ScriptVariable* record = object->findVariableByCString(name);
        return record ? classic->text(record->m_value.atom()) : "<absent>";
    }
    ScriptAtom call(ScriptObject* receiver, uintptr_t method, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info{};
        info.player = classic.get();
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        info.result = ScriptAtom::undefined();
        info.thisAtom = receiver ? ScriptAtom::object(receiver) : ScriptAtom::undefined();
        info.methodIndex = method;
        NetConnection::dispatchNativeOn(rtmp.get(), &info);
        return info.result;
    }
    ScriptAtom connect(ScriptObject* receiver, ScriptAtom uri, std::vector<ScriptAtom> more = {})
    {
        std::vector<ScriptAtom> args {uri};
        args.insert(args.end(), more.begin(), more.end());
        return call(receiver, NetConnection::kConnect, args);
    }
    ScriptAtom str(const std::string& text)
    {
        RCScriptAtom& slot = held.next();
        slot.setCString(classic.get(), text.c_str(), 8);
        return slot.atom();
    }
    // The values written one after another with the classic AMF0 writer.
    std::vector<uint8_t> encodeValues(const std::vector<ScriptAtom>& values)
    {
        WKScriptVariableParser writer(classic.get(), false);
        for (ScriptAtom value : values) {
            RCScriptAtom v;
            v = value;
            writer.serializeAtomAndReset(&v, false);
        }
        return std::vector<uint8_t>(writer.buffer(), writer.buffer() + writer.length());
    }
    static bool isTrue(ScriptAtom value) { return value == ScriptAtom::boolean(true); }
    static NetConnection* connectionOf(ScriptObject* object) { return NetConnection::ofScriptObject(object); }

    // The values of a command message, read with the classic AMF0 reader.
    struct Command {
        std::vector<RCScriptAtom*> values;
        std::vector<std::unique_ptr<RCScriptAtom>> owned;
        // The property names of the command object in their order.
        std::vector<std::string> objectKeys;
    };
    std::unique_ptr<Command> decode(WKMessage* message)
    {
        auto command = std::make_unique<Command>();
        WKScriptVariableParser reader(message->data(), message->dataSize(), classic.get(), false);
        while (reader.remaining() > 0 && !reader.error()) {
            command->owned.push_back(std::make_unique<RCScriptAtom>());
            reader.serializeAtomAndReset(command->owned.back().get(), false);
            command->values.push_back(command->owned.back().get());
        }
        command->objectKeys = objectKeysOf(message->data(), message->dataSize());
        return command;
    }
    // Walks the flat command object (third value) of a connect command.
    static std::vector<std::string> objectKeysOf(const uint8_t* data, uint32_t size)
    {
        std::vector<std::string> keys;
        uint32_t at = 0;
        auto u16 = [&](uint32_t p) { return static_cast<uint32_t>(data[p] << 8 | data[p + 1]); };
        at += 3 + u16(1);  // "connect"
        at += 9;           // the transaction id
        if (at >= size || data[at] != 3)
            return keys;
        ++at;
        while (at + 3 <= size) {
            const uint32_t length = u16(at);
            at += 2;
            if (length == 0 && data[at] == 9)
                break;
            keys.emplace_back(reinterpret_cast<const char*>(data + at), length);
            at += length;
            switch (data[at++]) {
            case 0:
                at += 8;
                break;
            case 1:
                at += 1;
                break;
            case 2:
                at += 2 + u16(at);
                break;
            default:
                break;
            }
        }
        return keys;
    }
    std::string text(const RCScriptAtom* value) { return classic->text(value->atom()); }
    std::string member(const RCScriptAtom* object, const char* name)
    {
        return property(object->atom().toScriptObject(), name);
    }

    std::unique_ptr<TestClassicPlayer> classic;
    std::unique_ptr<FakeSecurityPlayer> security;
    std::unique_ptr<FakeRtmpPlayer> rtmp;
    HeldAtoms held;
    std::vector<Status> statuses;
    std::function<void(ScriptObject*)> onStatus;
};

}  // namespace rtmpconnectiontest
