// The net fixture with the recording core answering the core connection and
// stream groups, script functions made from C++ behaviours, and readers of
// classic values and event info objects.
#pragma once

#include "api/net/AvmBridgeClassic.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/ScriptBoundCore.h"
#include "tests/api/net/AnswerFunction.h"
#include "tests/api/net/NetFixture.h"
#include "tests/support/net/RecordingNetCore.h"

#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/classic/model/ScriptVariable.h"
#include "vm/gc/SystemAlloc.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

class BridgeFixture : public NetFixture {
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The running code's context has a security domain, which holds the
        // classic global object the core objects are made from.
        m_domainRoot = std::make_unique<Krgc::GCRoot>(gc, &m_security, sizeof m_security);
        m_security.domain = new (gc) SecurityDomain(nullptr, 0, UrlResolution(), true);
        m_security.context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, m_security.domain, m_security.domain);
        m_security.context->setForcedDecision(SecurityContext::kForceAllow);
        ownContext = m_security.context;
        runningContext = codeContextFor(m_security.context);
        recording = std::make_unique<testsupport::RecordingNetCore>();
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetConnectionNatives,
                                               testsupport::RecordingNetCore::connectionDispatcher);
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetStreamNatives,
                                               testsupport::RecordingNetCore::streamDispatcher);
    }
    void TearDown() override
    {
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetConnectionNatives, nullptr);
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetStreamNatives, nullptr);
        ::NetConnection::installScriptHooks({});
        ::NetStream::installScriptStreamMaker(nullptr);
        recording.reset();
        AnswerFunction::behaviours().clear();
        m_security = {};
        m_domainRoot.reset();
        NetFixture::TearDown();
    }

    // The real core connection dispatcher answers the connection group, with
    // the script binding installed (TearDown takes both away).
    void useRealConnectionCore()
    {
        installScriptBoundCore();
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetConnectionNatives, &::NetConnection::dispatchNative);
    }

    AnswerFunction* function(AnswerFunction::Behaviour behaviour)
    {
        m_behaviours.push_back(std::make_unique<AnswerFunction::Behaviour>(std::move(behaviour)));
        return keep(AnswerFunction::make(toplevel, m_behaviours.back().get()));
    }
    ScriptObject* plainObject()
    {
        return keep(toplevel->objectClass->newScriptObjectInstance());
    }
    // The classic value as the classic rules print it.
    std::string classicText(::ScriptAtom value)
    {
        char* made = player->atomToNewCString(value);
        std::string out = made ? made : "";
        Krgc::systemFree(made);
        return out;
    }
    ::ScriptAtom classicMember(::ScriptObject* object, const char* name)
    {
        ::ScriptVariable* found = object ? object->findVariableByCString(name) : nullptr;
        return found ? found->m_value.atom() : ::ScriptAtom::undefined();
    }
    // A script value as text ("undefined", "null", numbers as printed).
    std::string valueText(Atom value)
    {
        if (value == kUndefinedAtom)
            return "undefined";
        return text(core->atomToString(value));
    }
    std::string property(ScriptObject* object, const char* name)
    {
        std::string out;
        const Thrown thrown = run([&] { out = valueText(toplevel->getPublicProperty(object, name)); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return out;
    }

    Atom s(const char* t) { return str(t)->toAtom(); }

    // An instance of the API class constructed by running code, with no
    // arguments.
    template <class T>
    T* constructed(int32_t classId)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        T* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom()};
            made = dynamic_cast<T*>(atomToObject(cls->construct(0, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        return made ? keep(made) : nullptr;
    }
    NetConnectionObject* connection()
    {
        return constructed<NetConnectionObject>(NetConnectionObject::kNetConnectionClassIndex);
    }
    // Plays the player's connection pass (which plays its streams) until
    // the condition holds or the real-time bound is up.
    template <class Condition>
    bool serviceUntil(Condition condition, int milliseconds = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            run([&] { player->serviceRtmpConnections(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::unique_ptr<testsupport::RecordingNetCore> recording;

private:
    std::vector<std::unique_ptr<AnswerFunction::Behaviour>> m_behaviours;
    struct Security {
        SecurityDomain* domain;
        SecurityContext* context;
    } m_security = {};
    std::unique_ptr<Krgc::GCRoot> m_domainRoot;
};

}  // namespace tolvane
