// A headless player's script core running as content of a security context
// that allows files, for benchmarks of the file natives: the core and API
// blocks registered, one toplevel, File objects made through their class
// with an absolute path. Held is the benchmark's own record of what it keeps
// between iterations; it derives from HeldFiles, and the whole record is a
// collector root. A raised error ends the run with the program's name and
// the error's text.
#pragma once

#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchfiles {

[[noreturn]] inline void fail(const char* program, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
}

// The one T of the run, made on first use and deleted at exit (a temporary
// folder's owner removes it then).
template <class T>
const T& madeOnceRemovedAtExit()
{
    static const T* made = new T;
    static const bool removed = [] {
        std::atexit([] { delete made; });
        return true;
    }();
    (void)removed;
    return *made;
}

struct HeldFiles {
    tolvane::PlayerToplevel* toplevel = nullptr;
    SecurityContext* security = nullptr;
    PlayerCodeContext* code = nullptr;
    tolvane::ClassClosure* fileClass = nullptr;
};

template <class Held>
struct HeadlessFilesRuntime {
    static constexpr uint32_t kProgrammaticFlags = 0x08;

    // newestApiVersion: the content is of the newest API version (which
    // sees every class), else of the core's default. applicationSandbox:
    // the content's security domain is of the application sandbox (the SQL
    // classes are made only there), else it has none.
    explicit HeadlessFilesRuntime(const char* programName, bool newestApiVersion = false,
                                  bool applicationSandbox = false)
        : program(programName)
    {
        using namespace tolvane;
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        registerCoreLibrary();
        registerApiLibrary();
        player = new coreplayer_test::HeadlessCorePlayer(&globals, gc);
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        if (newestApiVersion)
            core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        root = new Krgc::GCRoot(gc, &held, sizeof held);
        held.toplevel = core->toplevelForMovie(nullptr);
        if (!held.toplevel)
            fail(program, "no toplevel");
        ::SecurityDomain* domain =
            applicationSandbox ? new (gc) ::SecurityDomain(nullptr, kSandboxApplication, UrlResolution(), true) : nullptr;
        auto* security = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        security->setForcedDecision(SecurityContext::kForceAllow);
        held.security = security;
        CodeContext* api = held.toplevel->codeContext();
        held.code = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
        held.fileClass = held.toplevel->resolveClassById(FileClass::kFileClassId);
        if (!held.fileClass)
            fail(program, "no File class");
    }

    // Runs the body as the content; a raised error ends the run.
    template <class Body>
    void run(const Body& body)
    {
        using namespace tolvane;
        ExceptionFrame frame;
        frame.beginTry(core);
        try {
            MethodFrameGuard running(core, held.code);
            body();
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            String* text = core->atomToString(core->exception->atom);
            fail(program, text ? StringUtf8Buffer(text).c_str() : "a native raised");
        }
        frame.endTry();
    }
    tolvane::FileObject* file(const std::string& path)
    {
        auto* made = static_cast<tolvane::FileObject*>(held.toplevel->constructWithSignature(held.fileClass, ""));
        made->setFileInfo(core->newStringFromUtf8CString(path.c_str()), kProgrammaticFlags, 0);
        return made;
    }

    const char* program;
    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    coreplayer_test::HeadlessCorePlayer* player = nullptr;
    tolvane::PlayerAvmCore* core = nullptr;
    Krgc::GCRoot* root = nullptr;
    Held held;
};

}  // namespace benchfiles
