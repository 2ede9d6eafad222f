// The application runtime base: what every application runtime of the
// process holds. Its own collector, the content player and the player's
// virtual-machine core, a privileged movie through which the runtime runs
// its own script work, the runtime's security context, and the callout that
// answers the core's permission questions. startUp starts the machine inside
// a fresh content player; the shell then builds script objects through it
// (invoke events, files, native windows).
//
// The registry of Deleteable objects is process-wide: they are destroyed in
// registration order when the runtime shuts down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTPlayer;
class PlayerCodeContext;
class ScriptPlayer;
class SecurityContext;
class ZinthFileString;

namespace Krgc {
class GC;
class GCRoot;
}

namespace tolvane {
class ClassClosure;
class Domain;
class DomainEnv;
class PlayerAvmCore;
class PlayerToplevel;
class PoolObject;
class ScriptObject;
class String;
}  // namespace tolvane

namespace runtime {

// An object released when the runtime shuts down; constructing one
// registers it.
class Deleteable {
public:
    Deleteable();
    virtual ~Deleteable() = default;
    Deleteable(const Deleteable&) = delete;
    Deleteable& operator=(const Deleteable&) = delete;
};

// Holds one value and hands it to F when destroyed.
template <class T, void (*F)(T)>
class DeleteableHelper final : public Deleteable {
public:
    explicit DeleteableHelper(T value) : m_value(value) {}
    ~DeleteableHelper() override { F(m_value); }
    T value() const { return m_value; }

private:
    T m_value;
};

class Runtime {
public:
    static constexpr const char* kRuntimeVersion = "2.6.0.19120";
    static constexpr int32_t kRuntimePatchLevel = 19120;
    // The identity of the runtime's own content; never fetched.
    static constexpr const char* kRuntimeUrl = "http://www.telvo.com/oxu/runtime/Kestrel";
    // The start state while start-up runs, and the content version.
    static constexpr int32_t kStartState = 10;
    // API classes the runtime constructs.
    static constexpr int32_t kWindowInitOptionsClassId = 154;
    static constexpr int32_t kInvokeEventClassId = 291;
    static constexpr int32_t kNativeWindowClassId = 372;
    static constexpr int32_t kNativeApplicationClassId = 374;
    static constexpr int32_t kFileClassId = 405;

    Runtime();
    virtual ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // ---- Virtual operations
    // Creates the content player and starts the runtime (UTF-16 paths).
    virtual void init(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
                      bool debugBuiltin, const char16_t* debuggerHost) = 0;
    // Script work of the runtime's own, run inside start-up's try block.
    virtual void runStartupCode(bool debuggerMode, bool debugBuiltin) = 0;
    virtual void exit(int32_t code) { requestExit(code); }
    virtual void exitWithCode(int32_t code) { requestExit(code); }
    virtual void requestExit(int32_t code) = 0;
    virtual void requestExitWithoutCode() = 0;
    virtual bool canExit() const { return true; }
    virtual bool canRestart() const { return true; }

    // ---- Start-up and the objects built for the shell
    tolvane::PlayerAvmCore* core() const { return m_core; }
    CTPlayer* player() const { return m_player; }
    Krgc::GC* collector() const { return m_gc; }
    // The root over the runtime object (with the collector, kept past a
    // teardown that an out-of-memory abort cut short).
    Krgc::GCRoot* collectorRoot() const { return m_root; }
    tolvane::PlayerToplevel* toplevel() const { return m_toplevel; }
    ScriptPlayer* runtimeMovie() const { return m_runtimeMovie; }
    SecurityContext* runtimeSecurityContext() const { return m_runtimeSecurityContext; }
    SecurityContext* rootSecurityContext() const { return m_rootSecurityContext; }
    tolvane::DomainEnv* applicationDomainEnv() const { return m_apiDomainEnv; }
    PlayerCodeContext* apiCodeContext() const { return m_apiCodeContext; }
    tolvane::String* applicationDirectory() const;
    int32_t startState() const { return m_startState; }
    int32_t contentVersion() const { return m_startState; }
    bool debuggerMode() const { return m_debuggerMode; }
    int32_t maxSWFMajorVersion() const { return m_maxSWFMajorVersion; }
    void setMaxSWFMajorVersion(int32_t version) { m_maxSWFMajorVersion = version; }

    // Starts the machine in the player: see the source for the steps.
    void startUp(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
                 bool debugBuiltin, const char16_t* debuggerHost, CTPlayer* player);
    // Hands the identifiers to the core and makes the NativeApplication.
    tolvane::ScriptObject* setUpApplication(tolvane::PlayerToplevel* toplevel, tolvane::String* applicationID,
                                            tolvane::String* publisherID);
    tolvane::ScriptObject* newInvokeEvent(tolvane::String* type, bool bubbles, bool cancelable,
                                          tolvane::ScriptObject* currentDirectory, tolvane::ScriptObject* arguments,
                                          tolvane::String* reason);
    tolvane::ScriptObject* newFile(tolvane::String* path);
    tolvane::ScriptObject* newNativeWindow(tolvane::ScriptObject* sourceOptions, tolvane::String* title);
    // Forgets the player, the core and every object of the machine.
    void clearState();
    // Runs script work of the runtime inside a try frame on the core: a
    // thrown value (an error or not) is written to the console with its
    // stack trace when one is kept, unless the debugger reported it. True
    // when the work completed.
    template <class Work>
    bool runReportingErrors(Work&& work);

    // Whether startUp has completed (cleared by clearState).
    static bool started();
    static void registerDeleteable(Deleteable* object);
    // Destroys every registered object, first registered first.
    static void releaseDeleteables();
    static size_t deleteableCount();
    // The foundation's computed caches (the preferred languages) register
    // their release with the deleteables from now on; start-up calls it.
    static void installCacheReleases();
    // The resources directory, set once per process (later calls change
    // nothing) and released with the deleteables.
    static void SetResourcesDirectory(const char16_t* path);
    static void ReleaseResourcesDirectory(ZinthFileString* directory);
    static const ZinthFileString* resourcesDirectory();

protected:
    // Writes a thrown value (and its stack trace when kept) to the console.
    void reportStartupError();

    // Every pointer below is a plain word that the root over the object
    // keeps alive.
    tolvane::ClassClosure* m_identityClass = nullptr;
    Krgc::GC* m_gc = nullptr;
    Krgc::GCRoot* m_root = nullptr;
    tolvane::PlayerToplevel* m_toplevel = nullptr;
    tolvane::PlayerToplevel* m_creationToplevel = nullptr;
    tolvane::String* m_applicationDirectory = nullptr;
    bool m_applicationFlag = false;
    tolvane::Domain* m_apiDomain = nullptr;
    tolvane::DomainEnv* m_apiDomainEnv = nullptr;
    PlayerCodeContext* m_apiCodeContext = nullptr;
    SecurityContext* m_runtimeSecurityContext = nullptr;
    SecurityContext* m_rootSecurityContext = nullptr;
    CTPlayer* m_player = nullptr;
    tolvane::PlayerAvmCore* m_core = nullptr;
    ScriptPlayer* m_runtimeMovie = nullptr;
    tolvane::PoolObject* m_pools[2] = {nullptr, nullptr};
    bool m_flags[3] = {false, false, false};
    int32_t m_startState = 0;
    bool m_debuggerMode = false;
    bool m_flag = false;
    int32_t m_maxSWFMajorVersion = 0;
    // The application object, kept by the root over the runtime.
    tolvane::ScriptObject* m_application = nullptr;
};

// The text as a NUL-terminated UTF-16 buffer from Krgc::systemAlloc (free it
// with Krgc::systemFree); null for null text or text that is not UTF-8.
char16_t* copyCFStringToUtf16(const std::string* text);

}  // namespace runtime

#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/ExceptionFrame.h"

template <class Work>
bool runtime::Runtime::runReportingErrors(Work&& work)
{
    tolvane::ExceptionFrame frame;
    return frame.run(
        m_core,
        [&] {
            frame.catchAction = tolvane::ExceptionFrame::kCatch;
            work();
        },
        [&](tolvane::Exception*) { reportStartupError(); });
}
