/*
 * Keeps one application runtime in static storage and carries it from first use to the end of the
 * process. The constructor makes the collector and a root over the object; init then makes the
 * player, gives it the stream transport, installs the exit handler and hands over to startUp. When
 * the last window closes, or content asks to exit, requestExit passes the code to the delegate.
 * The destructor takes all this down from the player to the heap, and that order matters.
 */
#include "shell/ios/runtime/OXURuntime.h"

#include "api/desktop/ApplicationObject.h"
#include "api/desktop/WindowObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Application.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/ZinthFileString.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/DescriptorStartUp.h"
#include "shell/ios/runtime/SWFPlayer.h"
#include "shell/ios/runtime/SecurityManagerCallout.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdlib>
#include <new>

namespace runtime {

namespace {

alignas(OXURuntime) unsigned char s_storage[sizeof(OXURuntime)];
OXURuntime* s_instance = nullptr;
bool s_destroyed = false;
bool s_exitHandlerRegistered = false;
ZinthFileString* s_resourcesDirectory = nullptr;
std::function<void()> s_exitPerformer;

// The shell's exit hook may have destroyed the runtime before the process gets here; then nothing
// is left to do.
void runtimeExitHandler()
{
    if (s_instance)
        OXURuntime::destroyInstance();
}

using ResourcesDirectoryRelease = DeleteableHelper<ZinthFileString*, &Runtime::ReleaseResourcesDirectory>;

}  // namespace

OXURuntime* OXURuntime::instance()
{
    if (!s_instance) {
        s_destroyed = false;
        s_instance = new (s_storage) OXURuntime();
        if (!s_exitHandlerRegistered) {
            // The flag outlives the instance, so a runtime made again does not add a second
            // handler.
            s_exitHandlerRegistered = true;
            std::atexit(runtimeExitHandler);
        }
    }
    return s_instance;
}

OXURuntime* OXURuntime::existing()
{
    return s_instance;
}

void OXURuntime::destroyInstance()
{
    OXURuntime* runtime = s_instance;
    if (!runtime)
        return;
    // The storage is static, so the destructor is called by hand and nothing is freed. s_instance
    // is cleared only afterwards: existing() still gives the runtime while the teardown runs.
    runtime->~OXURuntime();
    s_instance = nullptr;
    s_destroyed = true;
}

void OXURuntime::setExitPerformer(std::function<void()> performer)
{
    s_exitPerformer = std::move(performer);
}

OXURuntime::OXURuntime()
{
    Krgc::GCHeap::initGlobalLock();
    // Without a heap no collector is made, and init later returns at its check of m_gc.
    if (!Krgc::GCHeap::instance())
        return;
    CTVMEntry entry(nullptr, CTVMEntry::Half::HeapOnly);
    entry.run([&] {
        m_gc = new Krgc::GC(Krgc::GCHeap::instance(), kCollectorMode);
        // The root spans the whole object, base classes included, so collector pointers held in
        // its members keep their objects alive.
        m_root = new Krgc::GCRoot(m_gc, this, sizeof(OXURuntime));
    });
}

OXURuntime::~OXURuntime()
{
    teardown();
}

void OXURuntime::teardown()
{
    CTPlayer* player = m_swfPlayer ? m_swfPlayer->corePlayer() : nullptr;
    if (player && player->mustDestroyAfterAbort()) {
        // The heap aborted: the player goes without the ordered teardown.
        player->destroyAfterAbort();
        // On this path the collector, the root and the heap are not deleted; only the process
        // hooks are still undone.
        m_player = nullptr;
        forgetProcessHooks();
        return;
    }
    bool heapLeft = false;
    {
        // The entries are nested because the inner one is made on the player and must be left
        // before the player is destroyed, while the outer one has no player and lasts until the
        // collector is gone.
        CTVMEntry outer(nullptr, CTVMEntry::Half::HeapOnly);
        outer.run([&] {
            {
                CTVMEntry inner(player);
                inner.run([&] {
                    if (m_swfPlayer)
                        m_swfPlayer->shutdown();
                    // The player was given a plain pointer to the transport, so it must let go
                    // before m_transport is reset below.
                    if (player)
                        player->setStreamTransport(nullptr);
                    clearState();
                    m_initialWindow = nullptr;
                });
            }
            // The player before the collector it lives on.
            MacSWFPlayer::destroyInstance();
            m_swfPlayer = nullptr;
            m_transport.reset();
            // The root was made on the collector and has to go before it.
            delete m_root;
            m_root = nullptr;
            delete m_gc;
            m_gc = nullptr;
            // Runs the registered release helpers, such as the one for the resources directory,
            // while the heap still exists.
            releaseDeleteables();
            heapLeft = true;
        });
    }
    // heapLeft is set only when the body above ran to its end. If the entry was cut short, the
    // heap stays, because objects may still be using it.
    if (heapLeft && Krgc::GCHeap::instance()) {
        Krgc::GCHeap::instance()->setDestructionGate(1);
        Krgc::GCHeap::destroyInstance();
    }
    forgetProcessHooks();
}

void OXURuntime::forgetProcessHooks()
{
    // Nothing of the process reaches the runtime or its player any more.
    CTApplication::shared().setPlatformPlayer(nullptr);
    tolvane::ApplicationObject::setExitHandler(nullptr);
}

void OXURuntime::init(const std::u16string& applicationDirectory, const std::u16string& contentDirectory,
                      bool debuggerMode, bool debugBuiltin)
{
    init(applicationDirectory.c_str(), contentDirectory.c_str(), debuggerMode, debugBuiltin, nullptr);
    // The hook captures nothing and goes through destroyInstance, which does nothing when no
    // runtime is left.
    CTRuntimeExitHook::arm([] { OXURuntime::destroyInstance(); });
}

void OXURuntime::init(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
                      bool debugBuiltin, const char16_t* debuggerHost)
{
    if (!m_gc)
        return;
    // Registration is per process, not per runtime: a second runtime finds the libraries already
    // there.
    static bool librariesRegistered = false;
    if (!librariesRegistered) {
        librariesRegistered = true;
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
    }
    CTVMEntry entry(nullptr, CTVMEntry::Half::HeapOnly);
    const bool made = entry.run([&] { m_swfPlayer = MacSWFPlayer::instance(debuggerMode); });
    if (!made || !m_swfPlayer)
        return;
    CTPlayer* player = m_swfPlayer->corePlayer();
    if (!player)
        return;
    // Every load of the player, the application's movie first, is a
    // platform URL stream: the embedded movie, files below the bundle and
    // the storage folder, and HTTP.
    m_transport = std::make_unique<coreplayer::PlatformStreamTransport>();
    player->setStreamTransport(m_transport.get());
    // Content's NativeApplication.exit reaches the delegate through the
    // runtime.
    tolvane::ApplicationObject::setExitHandler([](int32_t code) {
        // The runtime is looked up at the time of the call instead of being captured, and through
        // existing(), so a late exit cannot create a new runtime.
        if (OXURuntime* runtime = OXURuntime::existing())
            runtime->exit(code);
    });
    // Comes last, since the loads it starts need the transport and content may call exit.
    startUp(applicationDirectory, contentDirectory, debuggerMode, debugBuiltin, debuggerHost, player);
}

void Runtime::SetResourcesDirectory(const char16_t* path)
{
    // The first path wins until it is released. A null path is kept as an empty string, so
    // resourcesDirectory() is non-null after this call.
    if (s_resourcesDirectory)
        return;
    s_resourcesDirectory = new ZinthFileString();
    std::u16string text = path ? std::u16string(path) : std::u16string();
    s_resourcesDirectory->assignUtf16(reinterpret_cast<const uint16_t*>(text.c_str()));
    new ResourcesDirectoryRelease(s_resourcesDirectory);
}

void Runtime::ReleaseResourcesDirectory(ZinthFileString* directory)
{
    // Works on the static pointer, not on the argument, so a second release does nothing and a new
    // directory can be set afterwards.
    if (!s_resourcesDirectory)
        return;
    (void)directory;
    s_resourcesDirectory->clear();
    delete s_resourcesDirectory;
    s_resourcesDirectory = nullptr;
}

const ZinthFileString* Runtime::resourcesDirectory()
{
    return s_resourcesDirectory;
}

void OXURuntime::requestExit(int32_t code)
{
    CTAppController* delegate = CTAppController::current();
    if (!delegate)
        return;
    // The code is stored before the performer runs, so whatever ends the process can already read
    // it from the delegate.
    delegate->setExitCode(code);
    delegate->setInSystemInitiatedExitSequence(false);
    if (s_exitPerformer) {
        s_exitPerformer();
        return;
    }
    // Terminating in a later turn lets the caller return first; this may be content's own exit
    // call, still on the stack.
    host::RunLoop::main().performLater([] { CTApplication::system().terminate(); });
}

void OXURuntime::requestExitWithoutCode()
{
    if (CTAppController* delegate = CTAppController::current())
        delegate->setInSystemInitiatedExitSequence(false);
}

void OXURuntime::createRootSecurityContext(const char* url, tolvane::PlayerToplevel* toplevel)
{
    if (!m_player || !url)
        return;
    m_rootSecurityContext = m_player->securityContextTable().contextForUrlWithOptions(
        url, contentVersion(), true, 1, SecurityMovie{}, false, nullptr, false);
    if (!m_rootSecurityContext)
        return;
    // The domain and the root movie are each optional: the context stays in m_rootSecurityContext
    // even when neither can take it.
    if (SecurityDomain* domain = m_rootSecurityContext->securityDomain(SecurityContext::kDomainByVersion))
        domain->setGlobalObject(toplevel);
    if (ScriptPlayer* root = m_player->rootMovie())
        root->ensureScriptObject()->setSecurityContext(m_rootSecurityContext);
}

CTPlayer* OXURuntime::player()
{
    return m_swfPlayer ? m_swfPlayer->corePlayer() : nullptr;
}

CTGlobals* OXURuntime::platformGlobals()
{
    return m_swfPlayer ? m_swfPlayer->globals() : nullptr;
}

tolvane::ApplicationObject* OXURuntime::application() const
{
    // Null both before the core exists and when its native application is of another type, so
    // callers have to check.
    return m_core ? dynamic_cast<tolvane::ApplicationObject*>(m_core->nativeApplication()) : nullptr;
}

void OXURuntime::runDescriptorStartUp(const std::vector<std::string>& arguments)
{
    DescriptorStartUp::run(*this, arguments);
}

bool OXURuntime::dispatchInvokeEvent(const std::vector<std::string>& arguments)
{
    tolvane::ApplicationObject* app = application();
    if (!app)
        return false;
    // These pointers borrow the text of arguments and hold only for the duration of the call.
    std::vector<const char*> texts;
    for (const std::string& argument : arguments)
        texts.push_back(argument.c_str());
    return app->dispatchInvokeEvent(static_cast<int32_t>(texts.size()), texts.data());
}

void OXURuntime::closeDefaultWindow()
{
    if (m_initialWindow)
        windowClosed(m_initialWindow);
}

void OXURuntime::dispatchExiting()
{
    if (m_exitingDispatched)
        return;
    if (tolvane::ApplicationObject* app = application()) {
        // Set only when there is an application to tell, so an early call does not use up the one
        // event, and set before dispatching so that a nested call returns at once.
        m_exitingDispatched = true;
        app->dispatchExiting();
    }
}

void OXURuntime::windowClosed(tolvane::WindowObject* window)
{
    // Forgetting the initial window first makes anyOpen false below. If another window closes
    // while the initial one is open, anyOpen stays true and nothing exits.
    if (window == m_initialWindow)
        m_initialWindow = nullptr;
    tolvane::ApplicationObject* app = application();
    // Both the runtime's setting and the application's must allow the exit; without an application
    // the runtime's alone decides.
    const bool autoExit = m_autoExit && (!app || app->get_autoExit());
    // The player shows one display list: its window is the initial one, so
    // a window stays open only while that one is open.
    const bool anyOpen = m_initialWindow && !m_initialWindow->isClosed();
    if (!autoExit || anyOpen)
        return;
    bool prevented = false;
    if (app) {
        // Marks the event as sent, so a dispatchExiting() call during the shutdown that follows
        // does not send it again.
        m_exitingDispatched = true;
        prevented = app->dispatchExiting();
    }
    // A prevented exit only clears the delegate's flag and the process goes on; otherwise it ends
    // with code 0.
    if (prevented)
        requestExitWithoutCode();
    else
        requestExit(0);
}

}  // namespace runtime
