// Shared helpers of the system natives' tests: the desktop fixture's
// application and remote content, the API classes and their static members
// read and called as content does, and the player's classic capabilities
// object of the running content's domain.
#pragma once

#include "tests/library/api/DesktopClassesFixture.h"

#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityScopes.h"
#include "player/swf/ScriptPlayer.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

class SystemClassesFixture : public DesktopClassesFixture {
protected:
    void TearDown() override
    {
        m_extraRoots.clear();
        m_extraObjects.clear();
        DesktopClassesFixture::TearDown();
    }

    // A static member of an API class read as content of the code context.
    Atom staticGet(CodeContext* context, const char* cls, const char* name, Raised* outcome = nullptr)
    {
        Atom value = kUndefinedAtom;
        ClassClosure* owner = apiClassNamed(cls);
        EXPECT_NE(owner, nullptr) << cls;
        const Raised r = runAs(context, [&] { value = toplevel->getPublicProperty(owner, name); });
        if (outcome)
            *outcome = r;
        else
            EXPECT_FALSE(r.raised) << cls << "." << name << ": " << r.className << " " << r.id;
        return value;
    }
    // A static method of an API class called as content of the code context.
    Raised staticCall(CodeContext* context, const char* cls, const char* name, const std::vector<Atom>& args = {},
                      Atom* result = nullptr)
    {
        ClassClosure* owner = apiClassNamed(cls);
        EXPECT_NE(owner, nullptr) << cls;
        return runAs(context, [&] {
            const Atom value = invoke(owner, name, args);
            if (result)
                *result = value;
        });
    }
    // new cls(args...) as content of the code context.
    Raised constructAs(CodeContext* context, const char* cls, const std::vector<Atom>& args = {},
                       ScriptObject** made = nullptr)
    {
        ClassClosure* owner = apiClassNamed(cls);
        EXPECT_NE(owner, nullptr) << cls;
        return runAs(context, [&] {
            std::vector<Atom> argv{owner->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            const Atom value = owner->construct(static_cast<int32_t>(args.size()), argv.data());
            if (made)
                *made = keep(atomToObject(value));
        });
    }

    // Content of another sandbox type, kept for the test; its code runs in
    // the toplevel given (the fixture's by default).
    CodeContext* contentOfSandbox(int32_t sandboxType, PlayerToplevel* in = nullptr)
    {
        PlayerToplevel* home = in ? in : toplevel;
        auto* domain = new (gc) ::SecurityDomain(nullptr, sandboxType, UrlResolution(), true);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        context->setForcedDecision(SecurityContext::kForceAllow);
        auto* code = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(home->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              nullptr, context);
        m_extraObjects.push_back({domain, context, code});
        m_extraRoots.push_back(std::make_unique<Krgc::GCRoot>(gc, &m_extraObjects.back(), sizeof(Extra)));
        return code;
    }

    static SecurityContext* securityOf(CodeContext* context)
    {
        return static_cast<PlayerCodeContext*>(context)->securityContext();
    }
    // The classic System.capabilities of the content's domain, built with
    // the player's classic globals when they are not yet.
    ::ScriptObject* classicCapabilities(CodeContext* context)
    {
        SecurityContextScope scope(*player);
        scope.enter(securityOf(context));
        ::ScriptObject* global = player->getGlobalObject(true);
        if (!global)
            return nullptr;
        ScriptAtom system;
        if (!player->getMemberByCString(global, "System", &system) || !system.isObject())
            return nullptr;
        ScriptAtom capabilities;
        if (!player->getMemberByCString(system.objectValue(), "capabilities", &capabilities) ||
            !capabilities.isObject())
            return nullptr;
        return capabilities.objectValue();
    }

private:
    struct Extra {
        ::SecurityDomain* domain;
        SecurityContext* context;
        CodeContext* code;
    };
    std::deque<Extra> m_extraObjects;
    std::vector<std::unique_ptr<Krgc::GCRoot>> m_extraRoots;
};

}  // namespace tolvane
