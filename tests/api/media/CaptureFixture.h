// The script core of a headless player with the API block, for the capture
// natives: members are called and read as content in a sandbox of its own
// (a code context with a security context of its own), so that the natives
// find the running code's security context.
#pragma once

#include "tests/library/api/EventClassesFixture.h"

#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "vm/core/MethodFrame.h"

#include <functional>
#include <memory>

namespace tolvane {

class CaptureFixture : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_contexts, sizeof m_contexts);
        m_contexts.content = codeContextOf("http://content.example/movie.swf");
        m_contexts.application = codeContextOf("app:/movie.swf", kSandboxApplication);
    }
    void TearDown() override
    {
        m_contexts = {};
        m_contextsRoot.reset();
        EventClassesFixture::TearDown();
    }

    // The code context of a movie at url, in a sandbox of the player's table
    // (remote unless given).
    PlayerCodeContext* codeContextOf(const char* movieUrl, SandboxType sandbox = kSandboxRemote)
    {
        UrlResolution url;
        url.set(movieUrl, nullptr, false);
        auto* security = new (gc) SecurityContext(nullptr, nullptr, url, 10, true, false, nullptr, nullptr);
        auto* domain = new (gc) SecurityDomain(&player->securityContextTable(), sandbox, security->url(), true);
        player->securityContextTable().appendDomain(domain);
        security->setDomains(domain, nullptr);
        CodeContext* api = toplevel->codeContext();
        return new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
    }
    // Runs body as the content's code (or the other context's).
    void asContent(const std::function<void()>& body, PlayerCodeContext* context = nullptr)
    {
        MethodFrameGuard running(core, context ? context : m_contexts.content);
        body();
    }
    Atom contentCall(ScriptObject* object, const char* name, std::initializer_list<Atom> args = {})
    {
        Atom result = kUndefinedAtom;
        asContent([&] { result = call(object, name, args); });
        return result;
    }
    Atom contentRead(ScriptObject* object, const char* name)
    {
        Atom result = kUndefinedAtom;
        asContent([&] { result = read(object, name); });
        return result;
    }
    void contentWrite(ScriptObject* object, const char* name, Atom value)
    {
        asContent([&] { lastError = raised([&] { toplevel->setPublicProperty(object, name, value); }); });
    }
    double number(Atom value) { return core->atomToNumber(value); }
    ScriptObject* objectOf(Atom value) { return isNonNullObject(value) ? keep(atomToObject(value)) : nullptr; }

    struct Contexts {
        PlayerCodeContext* content = nullptr;
        PlayerCodeContext* other = nullptr;
        PlayerCodeContext* application = nullptr;
    };
    Contexts m_contexts;

private:
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
};

}  // namespace tolvane
