/*
 * Starts the script machine inside a content player, builds script objects through it, and drops
 * its state again. startUp enters the player, makes a movie for the runtime's own work, creates
 * the core, sets up the security context, the toplevel and the permission callout, and then runs
 * the subclass's runStartupCode in an error-reporting frame. setUpApplication and the new...
 * builders work on the core and toplevel that startUp left in the members, so they belong between
 * startUp and clearState. The registry of deleteables is shared by the whole process and belongs
 * to no Runtime instance.
 */
#include "shell/ios/runtime/Runtime.h"

#include "player/foundation/text/PreferredLanguages.h"

#include "api/desktop/WindowObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityDomain.h"
#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/SecurityManagerCallout.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/StackTrace.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/objects/DomainEnv.h"
#include "vm/values/strings/String.h"

#include <cstring>

namespace runtime {

namespace {

// The registry of deleteables: a growable array of pointers, made on first
// registration.
std::vector<Deleteable*>*& deleteableRegistry()
{
    // Starts as a constant null, so a Deleteable built during another file's static initialisation
    // finds null or a vector, never an unconstructed object.
    static std::vector<Deleteable*>* registry = nullptr;
    return registry;
}

// Frees the registry's storage at process exit if the runtime never did.
struct RegistryCleanup {
    ~RegistryCleanup()
    {
        // Frees only the vector. The objects it points to are destroyed by releaseDeleteables
        // alone.
        delete deleteableRegistry();
        deleteableRegistry() = nullptr;
    }
};
RegistryCleanup s_registryCleanup;

// Shared by all instances: startUp sets it as its last step, and clearState on any Runtime clears
// it.
bool s_started = false;

}  // namespace

Deleteable::Deleteable()
{
    // The object must come from new and be left for releaseDeleteables to delete, because the
    // destructor does not take the entry out again. Only the pointer is stored here, as the
    // derived part is not constructed yet.
    Runtime::registerDeleteable(this);
}

Runtime::Runtime() = default;

Runtime::~Runtime()
{
    // The reference that startUp took on this string is given back in clearState, not here.
    m_applicationDirectory = nullptr;
}

tolvane::String* Runtime::applicationDirectory() const
{
    return m_applicationDirectory;
}

bool Runtime::started()
{
    return s_started;
}

void Runtime::registerDeleteable(Deleteable* object)
{
    std::vector<Deleteable*>*& registry = deleteableRegistry();
    if (!registry)
        registry = new std::vector<Deleteable*>();
    registry->push_back(object);
}

void Runtime::releaseDeleteables()
{
    std::vector<Deleteable*>*& registry = deleteableRegistry();
    if (!registry)
        return;
    // Entries registered while an earlier one is destroyed join the walk.
    for (size_t i = 0; i < registry->size(); ++i) {
        // The pointer is copied out and the slot indexed afresh afterwards, because a destructor
        // that registers another object can make the vector grow and move its storage.
        Deleteable* object = (*registry)[i];
        delete object;
        (*registry)[i] = nullptr;
    }
    // The registry pointer stays set until the walk ends, so registrations made by destructors
    // land in this same vector. One made after this point starts a new vector.
    delete registry;
    registry = nullptr;
}

namespace {

// Gives DeleteableHelper the fixed function its template needs: the helper stores release as its
// value, and its destructor passes that value here.
void callRelease(void (*release)())
{
    release();
}

// Each computed cache of the foundation is released with the deleteables.
void registerCacheRelease(void (*release)())
{
    // The result of new is not kept because the Deleteable constructor has already put the object
    // in the registry, which owns it.
    new DeleteableHelper<void (*)(), &callRelease>(release);
}

}  // namespace

void Runtime::installCacheReleases()
{
    setPreferredLanguagesRegistrar(&registerCacheRelease);
}

size_t Runtime::deleteableCount()
{
    std::vector<Deleteable*>* registry = deleteableRegistry();
    // Slots already nulled by a running releaseDeleteables still count until the vector itself is
    // deleted.
    return registry ? registry->size() : 0;
}

void Runtime::startUp(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
                      bool debugBuiltin, const char16_t* debuggerHost, CTPlayer* player)
{
    (void)debuggerHost;
    m_debuggerMode = debuggerMode;
    m_player = player;
    // A player marked for destruction after an abort is destroyed instead of entered. startUp then
    // returns with player() null and without setting the started flag.
    if (player && player->mustDestroyAfterAbort()) {
        player->destroyAfterAbort();
        m_player = nullptr;
        return;
    }
    CTVMEntry entry(player);
    entry.run([&] {
        // contentVersion() reads the same word, so both answers are 10 from here on, and
        // clearState does not reset them.
        m_startState = kStartState;
        // The runtime's own movie: an ActionScript 3 movie attached to the
        // player at the compatibility level of the newest SWF versions.
        m_runtimeMovie = new (m_gc ? m_gc : player->playerGC()) ScriptPlayer(player);
        ScriptThread::attachToPlayer(m_runtimeMovie, player);
        m_runtimeMovie->m_isAS3 = 1;
        m_runtimeMovie->setCompatibility(tolvane::PlayerAvmCore::kCompatibilityLevel);

        player->createVmCore();
        // There is no core to fetch until createVmCore has run. A root movie already in the player
        // gets the same compatibility level as the runtime's own movie.
        m_core = tolvane::PlayerAvmCore::of(player->scriptCore());
        if (ScriptPlayer* root = player->rootMovie())
            root->setCompatibility(tolvane::PlayerAvmCore::kCompatibilityLevel);

        // The runtime's security context: a fixed URL in the runtime's own
        // sandbox, with the runtime's decision callout.
        m_runtimeSecurityContext = player->securityContextTable().contextForUrlWithOptions(
            kRuntimeUrl, kStartState, true, 1, SecurityMovie{}, false, nullptr, false);
        if (m_runtimeSecurityContext) {
            // If the context has no domain for its version, the movie still receives the context
            // below, but no runtime sandbox or decision callout is set up.
            if (SecurityDomain* domain = m_runtimeSecurityContext->securityDomain(SecurityContext::kDomainByVersion)) {
                domain->makeRuntimeSandbox();
                domain->setDecisionCallout(new (player->playerGC()) MerkanRuntimeSecurityDecisionCallout(player));
            }
            m_runtimeMovie->ensureScriptObject()->setSecurityContext(m_runtimeSecurityContext);
        }

        m_toplevel = static_cast<tolvane::PlayerToplevel*>(m_runtimeMovie->getToplevel());
        m_creationToplevel = m_toplevel;
        // Each pointer is taken from the one before it, and a missing link makes the later ones
        // null. The runtime's movie is switched to the API's domain environment, so both share
        // one.
        if (m_toplevel) {
            m_apiCodeContext = static_cast<PlayerCodeContext*>(m_toplevel->codeContext());
            m_apiDomainEnv = m_apiCodeContext ? m_apiCodeContext->domainEnv() : nullptr;
            m_runtimeMovie->m_domainEnv = m_apiDomainEnv;
            m_apiDomain = m_apiDomainEnv ? m_apiDomainEnv->domain() : nullptr;
        }

        // A null path becomes an empty string, so applicationDirectory() does not depend on the
        // caller having passed one.
        const std::u16string directory = applicationDirectory ? std::u16string(applicationDirectory) : std::u16string();
        m_applicationDirectory = m_core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(directory.data()),
                                                            static_cast<int32_t>(directory.size()));
        // This reference pairs with the decrementRef in clearState; changing one side alone would
        // unbalance the count.
        if (m_applicationDirectory)
            m_applicationDirectory->incrementRef();

        SetResourcesDirectory(contentDirectory);
        // Installed before the startup code runs, so caches computed by that code register their
        // release too.
        installCacheReleases();

        // Prefers the runtime's own collector and falls back to the player's when m_gc is null, as
        // for the movie above. The callout keeps only the Runtime pointer and reads core and
        // toplevel through it at each question, and it is in place before the startup code can
        // raise one.
        auto* callout = new (m_gc ? m_gc : player->playerGC()) SecurityManagerCallout(this);
        m_core->setSecurityCallout(callout);

        runReportingErrors([&] { runStartupCode(debuggerMode, debugBuiltin); });
        // Also reached when the startup code threw, since runReportingErrors catches the error and
        // its result is not used here. started() therefore tells that the machine is up, not that
        // the script work succeeded.
        s_started = true;
    });
}

// Runs as the catch part of runReportingErrors and reads the pending exception from the core. It
// writes nothing when there is no core, no exception, or the debugger has already seen it.
void Runtime::reportStartupError()
{
    tolvane::Exception* thrown = m_core ? m_core->exception : nullptr;
    if (!thrown || (thrown->flags & tolvane::Exception::kSeenByDebugger))
        return;
    m_core->console.writeNullableString(m_core->atomToString(thrown->atom)).writeCString("\n");
    if (thrown->stackTrace)
        m_core->console.writeNullableString(thrown->stackTrace->format(m_core)).writeCString("\n");
}

tolvane::ScriptObject* Runtime::setUpApplication(tolvane::PlayerToplevel* toplevel, tolvane::String* applicationID,
                                                 tolvane::String* publisherID)
{
    if (!m_core)
        return nullptr;
    // The identifiers go in first, so anything that asks the core for them while the application
    // object is being made finds them. The security callout answers from the same two values.
    m_core->setApplicationID(applicationID);
    m_core->setPublisherID(publisherID);
    m_application = m_core->createNativeApplication(toplevel, m_core->newStringFromUtf8CString(kRuntimeVersion),
                                                    kRuntimePatchLevel, m_applicationFlag);
    return m_application;
}

tolvane::ScriptObject* Runtime::newInvokeEvent(tolvane::String* type, bool bubbles, bool cancelable,
                                               tolvane::ScriptObject* currentDirectory,
                                               tolvane::ScriptObject* arguments, tolvane::String* reason)
{
    tolvane::PlayerToplevel* top = m_creationToplevel;
    // One signature letter per argument: S for the strings type and reason, b for the two flags
    // passed as 1 or 0, o for the two objects.
    return top->constructWithSignature(top->resolveClassById(kInvokeEventClassId), "SbbooS", type, bubbles ? 1 : 0,
                                       cancelable ? 1 : 0, currentDirectory, arguments, reason);
}

tolvane::ScriptObject* Runtime::newFile(tolvane::String* path)
{
    tolvane::PlayerToplevel* top = m_creationToplevel;
    return top->constructWithSignature(top->resolveClassById(kFileClassId), "S", path);
}

tolvane::ScriptObject* Runtime::newNativeWindow(tolvane::ScriptObject* source, tolvane::String* title)
{
    tolvane::PlayerToplevel* top = m_creationToplevel;
    // The window gets a fresh options object filled by property name, so source can be any object
    // that has these six properties and is not itself handed to the constructor.
    tolvane::ScriptObject* options = top->constructWithSignature(top->resolveClassById(kWindowInitOptionsClassId), "");
    static const char* const kOptionFields[] = {"type",        "systemChrome", "transparent",
                                                "minimizable", "maximizable",  "resizable"};
    for (const char* field : kOptionFields)
        top->setPublicProperty(options, field, top->getPublicProperty(source, field));
    tolvane::ScriptObject* window =
        top->constructWithSignature(top->resolveClassById(kNativeWindowClassId), "o", options);
    // The title is set only if the result really is a WindowObject, with a null title becoming the
    // empty string. The window is returned in either case.
    if (auto* native = dynamic_cast<tolvane::WindowObject*>(window))
        native->setTitle(title ? title : m_core->kEmptyString);
    return window;
}

// Keeps m_gc and m_root, which outlive the machine, and leaves the mode flags as they are.
void Runtime::clearState()
{
    s_started = false;
    m_player = nullptr;
    m_core = nullptr;
    m_runtimeMovie = nullptr;
    m_toplevel = nullptr;
    m_creationToplevel = nullptr;
    m_identityClass = nullptr;
    m_apiDomain = nullptr;
    m_apiDomainEnv = nullptr;
    m_apiCodeContext = nullptr;
    m_runtimeSecurityContext = nullptr;
    m_rootSecurityContext = nullptr;
    m_pools[0] = m_pools[1] = nullptr;
    m_application = nullptr;
    // The pointer is nulled right after the release, so a second clearState does not decrement
    // again.
    if (m_applicationDirectory)
        m_applicationDirectory->decrementRef();
    m_applicationDirectory = nullptr;
}

char16_t* copyCFStringToUtf16(const std::string* text)
{
    if (!text)
        return nullptr;
    // UTF-8 to UTF-16: never more units than bytes.
    const size_t bytes = (text->size() * 2 + 2) & ~static_cast<size_t>(1);
    // For the three bytes "abc", bytes is 8 and the request 10, which is five units for three
    // letters and the final NUL. Failure to allocate gives null.
    auto* out = static_cast<char16_t*>(Krgc::systemAlloc(bytes + 2, Krgc::kSystemAllocCanFail));
    if (!out)
        return nullptr;
    size_t count = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text->data());
    const size_t n = text->size();
    for (size_t i = 0; i < n;) {
        uint32_t c = in[i];
        // The leading bits give the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
        // 14, so three; 0xF0 >> 3 is 30, so four. A stray continuation byte such as 0x80 gives 0
        // and is refused, as is a sequence that would run past the end.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > n) {
            Krgc::systemFree(out);
            return nullptr;
        }
        if (length > 1) {
            // Strips the length bits from the lead byte, then adds six bits per following byte.
            // For 0xC3 0xA9 the mask is 0x1F, leaving 3, and (3 << 6) | 0x29 is 0xE9.
            c &= 0x7F >> length;
            for (size_t k = 1; k < length; ++k) {
                if ((in[i + k] & 0xC0) != 0x80) {
                    Krgc::systemFree(out);
                    return nullptr;
                }
                c = (c << 6) | (in[i + k] & 0x3F);
            }
            // Indexed by length, the smallest value that needs that many bytes. 0xC0 0x80 decodes
            // to 0, below 0x80, and is refused as overlong; surrogate values and those above
            // 0x10FFFF are refused as well.
            static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                Krgc::systemFree(out);
                return nullptr;
            }
        }
        // Splits into a surrogate pair: 0x1F600 becomes 0xF600, whose upper bits 0x3D give 0xD83D
        // and lower bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out[count++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[count++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[count++] = static_cast<char16_t>(c);
        }
        i += length;
    }
    // The length is not returned, so a zero byte inside the text looks like the end to a reader
    // that stops at NUL.
    out[count] = 0;
    return out;
}

}  // namespace runtime
