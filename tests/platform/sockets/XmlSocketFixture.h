// A classic player with XML socket services over the sandbox fake: classic
// XMLSocket objects made as content makes them, their natives called as
// the classic native table calls them, and "onConnect", "onData" and
// "onClose" recorded. Each pump is one round of the player's network work
// on the test's thread: the socket passes, the policy-file service pass,
// the deletion of finished sockets and the frame's time-out check.
#pragma once

#include "platform/sockets/ClassicXmlSocket.h"
#include "platform/sockets/SocketRecord.h"
#include "platform/sockets/XMLScriptSocket.h"
#include "platform/sockets/XmlSocketPlayerServices.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "tests/support/classic/HeldAtoms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace xmlsockettest {

class FakeXmlSocketPlayer final : public XmlSocketPlayerServices {
public:
    FakeXmlSocketPlayer(ClassicPlayer& classic, FakeSecurityPlayer& security)
        : classic(classic)
        , security(security)
    {
    }
    ~FakeXmlSocketPlayer()
    {
        while (SocketRecord* record = records) {
            records = record->next();
            delete record;
        }
    }
    ClassicPlayer& xmlSocketClassicPlayer() override { return classic; }
    SecurityPlayerServices& xmlSocketSecurity() override { return security; }
    SocketRecord*& socketRecordList() override { return records; }
    void evaluateXmlSocketSecurity(SecurityCallbackData* request) override
    {
        requests.push_back(request);
        if (decide)
            decide(request);
        else
            security.policyFileManager().checkRequest(request);
    }
    bool socketsDisabled() override { return disabled; }
    const std::vector<std::string>& socketHostsAllowed() override { return allowedHosts; }
    bool classicScriptCallsOff() override { return callsOff; }

    ClassicPlayer& classic;
    FakeSecurityPlayer& security;
    SocketRecord* records = nullptr;
    // Every request handed over, in order (they may be completed and gone).
    std::vector<SecurityCallbackData*> requests;
    // Decides a request instead of the policy-file manager (may keep it).
    std::function<void(SecurityCallbackData*)> decide;
    bool disabled = false;
    std::vector<std::string> allowedHosts;
    bool callsOff = false;
};

// Over a collector alone, or over a toplevel for what needs one (Base).
template <class Base>
class SocketFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        classic = std::make_unique<TestClassicPlayer>(this->gc);
        classic->rootVersion = 8;
        security = std::make_unique<FakeSecurityPlayer>(this->gc, &messages);
        services = std::make_unique<FakeXmlSocketPlayer>(*classic, *security);
    }
    void TearDown() override
    {
        // Sockets first (they refer to their objects), then the requests
        // the policy-file manager still holds, then the objects' player.
        // A socket closed while its connect was in flight is deletable only
        // once that connect thread has seen the close and ended: wait for it
        // (bounded) rather than leave the socket behind.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            for (NetworkASync* client = messages.firstClient(); client; client = client->next())
                client->setClosed(true);
            messages.deleteFinishedClients(nullptr);
            if (!messages.firstClient() || std::chrono::steady_clock::now() > limit)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(messages.firstClient(), nullptr) << "a socket's work never ended";
        for (SecurityCallbackData* request : heldRequests)
            delete request;
        services.reset();
        security.reset();
        held.clear();
        classic.reset();
        Base::TearDown();
    }

    SecurityContext* context(const char* url = "http://127.0.0.1/movie.swf", int32_t version = 8)
    {
        return security->securityContextTable().contextForUrl(url, version);
    }
    // An XMLSocket object of the content at the URL whose handlers record
    // their calls.
    ScriptObject* newSocketObject(const char* url = "http://127.0.0.1/movie.swf", int32_t version = 8)
    {
        ScriptObject* object = classic->keep(classic->newScriptObject(0));
        object->setSecurityContext(context(url, version));
        record(object, "onConnect", &connects);
        record(object, "onData", &data);
        record(object, "onClose", &closes);
        return object;
    }
    void record(ScriptObject* object, const char* name, std::vector<std::string>* calls)
    {
        ScriptObject* function = classic->newFunction([this, calls](NativeCallInfo& info) {
            std::string args;
            for (uint32_t i = 0; i < info.argc; ++i)
                args += (i ? "," : "") + classic->text(info.argv[i]);
            calls->push_back(args);
            if (onCall)
                onCall();
            info.result = ScriptAtom::undefined();
        });
        object->setVariableByCString(name, ScriptAtom::object(function), 0);
    }
    ScriptAtom call(ScriptObject* object, uintptr_t method, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info{};
        info.player = classic.get();
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        info.result = ScriptAtom::undefined();
        info.thisAtom = ScriptAtom::object(object);
        info.methodIndex = method;
        classicXmlSocketCall(*services, &info);
        return info.result;
    }
    bool connect(ScriptObject* object, const char* host, int port)
    {
        return call(object, classicxmlsocket::kConnect, {host ? str(host) : ScriptAtom::null(), num(port)})
               == ScriptAtom::boolean(true);
    }
    ScriptAtom str(const std::string& text)
    {
        held.setCollector(this->gc);
        RCScriptAtom& slot = held.next();
        slot.setCString(classic.get(), text.c_str(), 8);
        return slot.atom();
    }
    ScriptAtom num(double value)
    {
        held.setCollector(this->gc);
        RCScriptAtom& slot = held.next();
        slot.setDouble(value, classic.get());
        return slot.atom();
    }
    static XMLScriptSocket* socketOf(ScriptObject* object)
    {
        if (object->kind() != classicxmlsocket::kKindSocket || !object->info())
            return nullptr;
        return reinterpret_cast<XMLScriptSocket*>(object->info()->nativeData);
    }
    int recordCount() const
    {
        int n = 0;
        for (SocketRecord* r = services->records; r; r = r->next())
            ++n;
        return n;
    }
    void pumpOnce()
    {
        PlatformSocket::serviceAll(messages);
        security->policyFileManager().service();
        messages.deleteFinishedClients(nullptr);
        processSocketRecords(*services);
    }
    // Rounds until the condition holds, for at most the seconds given.
    template <class Condition>
    bool pumpUntil(Condition condition, int seconds = 10)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            pumpOnce();
        }
        return true;
    }
    // Keeps every request undecided until decideHeld.
    void holdRequests()
    {
        services->decide = [this](SecurityCallbackData* request) { heldRequests.push_back(request); };
    }
    void decideHeld(size_t index, int32_t decision)
    {
        SecurityCallbackData* request = heldRequests.at(index);
        heldRequests[index] = nullptr;
        request->complete(decision);
    }
    // Connects the object to the port with the decision allowed at once (no
    // policy file) and pumps until "onConnect" came.
    void connectAllowed(ScriptObject* object, int port)
    {
        services->decide = [](SecurityCallbackData* request) { request->complete(SecurityCallbackData::kDecisionAllowed); };
        ASSERT_TRUE(connect(object, "127.0.0.1", port));
        ASSERT_TRUE(pumpUntil([&] { return !connects.empty(); }));
        ASSERT_EQ(connects.back(), "true");
    }

    ASyncManager messages;
    std::unique_ptr<TestClassicPlayer> classic;
    std::unique_ptr<FakeSecurityPlayer> security;
    std::unique_ptr<FakeXmlSocketPlayer> services;
    HeldAtoms held;
    std::vector<SecurityCallbackData*> heldRequests;
    std::vector<std::string> connects;
    std::vector<std::string> data;
    std::vector<std::string> closes;
    std::function<void()> onCall;
};

using XmlSocketTest = SocketFixture<tolvane::CollectorTest>;

}  // namespace xmlsockettest
