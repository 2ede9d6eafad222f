// The compiled desktop classes on a headless player: application content
// (a security domain of the application sandbox) and remote content to run
// members as, the NativeApplication made as the player core makes it, the
// player's timers run on the manual clock, and a temporary folder that
// holds the application's directory and the player's application root.
#pragma once

#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/ApplicationObject.h"
#include "api/filesystem/FileObject.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "vm/core/Debugger.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

// A debugger that only asks for the errors' full texts.
class DesktopTextsDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

class DesktopClassesFixture : public EventClassesFixture {
protected:
    static constexpr int32_t kFileClassId = 405;

    void SetUp() override
    {
        char pattern[] = "/tmp/zinth-desktop-classes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_coreDebugger = core->debugger;
        player->getApiFileManager()->setRootFolder((folder + "/home").c_str());
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_contexts, sizeof m_contexts);
        applicationCode = contextOfSandbox(0, kSandboxApplication);
        remoteCode = contextOfSandbox(1, kSandboxRemote);
    }
    void TearDown() override
    {
        // A debugger a test attached goes; the core's own (made with
        // debugging support) stays for the core to delete.
        if (core->debugger != m_coreDebugger)
            core->debugger = m_coreDebugger;
        m_contexts = {};
        m_contextsRoot.reset();
        EventClassesFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // ---- Running as content
    Raised runAs(CodeContext* context, const std::function<void()>& body)
    {
        MethodFrameGuard running(core, context);
        return raised(body);
    }
    Raised asApplication(const std::function<void()>& body) { return runAs(applicationCode, body); }
    // object.name(args...) late-bound, letting what it raises through.
    Atom invoke(ScriptObject* object, const char* name, const std::vector<Atom>& args = {})
    {
        std::vector<Atom> argv{object->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        const Atom function = toplevel->getPublicProperty(object, name);
        if (!isNonNullObject(function))
            toplevel->throwTypeError(1006);
        return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
    }
    // The English message of what the body raises (a debugger attached).
    std::string messageOf(CodeContext* context, const std::function<void()>& body)
    {
        DesktopTextsDebugger debugger;
        Debugger* previous = core->debugger;
        core->debugger = &debugger;
        std::string message;
        {
            MethodFrameGuard running(core, context);
            const std::optional<Atom> thrown = catchRaise(core, body);
            if (thrown && isNonNullObject(*thrown))
                message = printed(toplevel->getPublicProperty(atomToObject(*thrown), "message"));
        }
        core->debugger = previous;
        return message;
    }

    // ---- The application
    ApplicationObject* makeApplication()
    {
        ScriptObject* made = nullptr;
        const Raised r = asApplication([&] {
            made = core->createNativeApplication(toplevel, core->newStringFromUtf8CString("2.6.0.19120"), 19120, true);
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return made ? keep(dynamic_cast<ApplicationObject*>(made)) : nullptr;
    }
    // The frame at the current time (a timer started since the last frame
    // first fires in the frame after it), then the player's timers after
    // the manual clock moved on.
    void runTimersAfter(uint64_t ms)
    {
        player->intervalManager()->runFramePass();
        clock.advanceMilliseconds(ms);
        player->intervalManager()->runFramePass();
    }

    // A listener function running the behaviour, not yet added anywhere.
    TestListener* scriptListener(TestListener::Behaviour behaviour)
    {
        m_listenerBehaviours.push_back(std::make_unique<TestListener::Behaviour>(std::move(behaviour)));
        return keep(TestListener::make(toplevel, m_listenerBehaviours.back().get()));
    }

    // ---- Files
    std::string path(const std::string& name) const { return folder + "/" + name; }
    void writeFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string utf8(Atom value)
    {
        if (!isStringAtom(value) || atomIsNull(value))
            return "null";
        StringUtf8Buffer buffer(core->atomToString(value));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    Atom text(const std::string& value) { return core->newStringFromUtf8CString(value.c_str())->toAtom(); }

    std::string folder;
    CodeContext* applicationCode = nullptr;
    CodeContext* remoteCode = nullptr;

private:
    CodeContext* contextOfSandbox(size_t slot, int32_t sandboxType)
    {
        auto* domain = new (gc) SecurityDomain(nullptr, sandboxType, UrlResolution(), true);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        context->setForcedDecision(SecurityContext::kForceAllow);
        CodeContext* api = toplevel->codeContext();
        auto* code = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, context);
        m_contexts.domains[slot] = domain;
        m_contexts.contexts[slot] = context;
        m_contexts.code[slot] = code;
        return code;
    }

    struct Contexts {
        SecurityDomain* domains[2];
        SecurityContext* contexts[2];
        PlayerCodeContext* code[2];
    } m_contexts = {};
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
    // The debugger the core made for itself, or null.
    Debugger* m_coreDebugger = nullptr;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_listenerBehaviours;
};

}  // namespace tolvane
