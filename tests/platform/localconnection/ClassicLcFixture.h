// Two classic players in one process, each with its local connection
// services, security contexts of its own and classic LocalConnection
// objects made through the natives of group 2200 as classic content makes
// them. The test's thread plays both sides in turn (each side's poll is
// one frame of that player), so nothing races.
#pragma once

#include "tests/platform/localconnection/LcdManagerSupport.h"
#include "tests/platform/localconnection/LcdTestSupport.h"

#include "platform/localconnection/ClassicLocalConnection.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityContext.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "tests/support/classic/HeldAtoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lctest {

// One player: its classic side, its services and its LocalConnection
// objects.
struct ClassicSide {
    ClassicSide(Krgc::GC* gc)
        : classic(gc)
        , services(gc, &classic)
    {
        held.setCollector(gc);
        classic.rootVersion = 8;
        // The test player answers every call with this flag; a missing
        // handler answers false as on the core player, so it starts false.
        classic.queuedActions = false;
        services.security.localDefault = 1;
    }

    SecurityContext* context(const char* url, int32_t version = 8)
    {
        return services.security.securityContextTable().contextForUrl(url, version);
    }
    // A local context of the sandbox type asked for (local rules enforced).
    SecurityContext* localContext(const char* url, int32_t requestedType)
    {
        services.security.enforcement = {true, true, true};
        return services.security.securityContextTable().contextForUrlWithOptions(url, 8, false, requestedType,
                                                                                 SecurityMovie{}, false, nullptr,
                                                                                 false);
    }
    // A LocalConnection object constructed by the natives, in the context.
    ScriptObject* newConnection(SecurityContext* context)
    {
        ScriptObject* object = classic.keep(classic.newScriptObject(0));
        object->setSecurityContext(context);
        call(object, classiclc::kConstruct, {}, true);
        return object;
    }
    ScriptAtom call(ScriptObject* object, uintptr_t method, std::vector<ScriptAtom> args, bool construct = false)
    {
        NativeCallInfo info{};
        info.player = &classic;
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        info.isConstructor = construct ? 1 : 0;
        info.result = ScriptAtom::undefined();
        info.thisAtom = ScriptAtom::object(object);
        info.methodIndex = method;
        classicLocalConnectionCall(services, &info);
        return info.result;
    }
    bool connect(ScriptObject* object, const char* name)
    {
        return call(object, classiclc::kConnect, {str(name)}) == ScriptAtom::boolean(true);
    }
    bool send(ScriptObject* object, std::vector<ScriptAtom> args)
    {
        return call(object, classiclc::kSend, std::move(args)) == ScriptAtom::boolean(true);
    }
    ScriptAtom str(const char* text)
    {
        RCScriptAtom& slot = held.next();
        slot.setCString(&classic, text, 8);
        return slot.atom();
    }
    ScriptAtom num(double value)
    {
        RCScriptAtom& slot = held.next();
        slot.setDouble(value, &classic);
        return slot.atom();
    }
    std::string text(ScriptAtom value) { return classic.text(value); }
    // Installs a method that records its arguments (first argument first)
    // and answers the value.
    void method(ScriptObject* object, const char* name, std::vector<std::vector<std::string>>* calls,
                ScriptAtom answer = ScriptAtom::undefined())
    {
        ScriptObject* function = classic.newFunction([this, calls, answer](NativeCallInfo& info) {
            std::vector<std::string> args;
            for (uint32_t i = 0; i < info.argc; ++i)
                args.push_back(describe(info.argv[i]));
            calls->push_back(std::move(args));
            info.result = answer;
        });
        object->setVariableByCString(name, ScriptAtom::object(function), 0);
    }
    // A value as text; an object as {x=...} or {level=...} of those
    // properties.
    std::string describe(ScriptAtom value)
    {
        if (!value.isObject())
            return text(value);
        ScriptObject* object = classic.atomToObject(value);
        std::string out = "{";
        for (const char* name : {"x", "level"}) {
            if (ScriptVariable* v = object ? object->findVariable(classic.internName(name)) : nullptr)
                out += std::string(name) + "=" + text(v->m_value.atom());
        }
        return out + "}";
    }
    LocalConnectionManager* manager(bool perUser = false) { return getLocalConnectionManager(&services, perUser, false); }
    void poll()
    {
        for (bool perUser : {false, true}) {
            if (LocalConnectionManager* m = manager(perUser))
                m->pollMessages();
        }
    }

    TestClassicPlayer classic;
    FakeLcPlayer services;
    HeldAtoms held;
};

class ClassicLcTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        clock = std::make_unique<VirtualClockScope>();
        // Each player has a collector of its own (a classic player is its
        // collector's one player).
        otherGc = new Krgc::GC(heap, Krgc::GC::kModeNonIncremental);
        a = std::make_unique<ClassicSide>(gc);
        b = std::make_unique<ClassicSide>(otherGc);
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        delete otherGc;
        otherGc = nullptr;
        clock.reset();
        CollectorTest::TearDown();
    }
    // One frame of each player, sender first.
    void frame()
    {
        b->poll();
        a->poll();
    }

    std::unique_ptr<VirtualClockScope> clock;
    Krgc::GC* otherGc = nullptr;
    std::unique_ptr<ClassicSide> a;
    std::unique_ptr<ClassicSide> b;
};

}  // namespace lctest
