// PlayerAvmCore: the player's virtual-machine core, one per CorePlayer, made
// the first time a movie of the player asks for its script toplevel and kept
// until the player goes. It ties script execution to the player: the API
// version configuration, the player's error-message table and well-known
// names, the sampler's pseudo-frame labels, the stack bound of the running
// thread, the guarded calls from native code into script, the uncaught-error
// report, and the console stream that ends in the player's trace output.
//
// Errors are C++ unwinds (ScriptErrorUnwind) caught by ExceptionFrame owners:
// a guarded call is a try block around an ExceptionFrame; constructFromNative
// rethrows, the reports swallow.
#pragma once

#include "player/core/script/AVM1MovieList.h"
#include "player/core/script/PlayerNames.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/tables/ListImpl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CorePlayer;
class DisplayList;
class PlayerCodeContext;
class SObject;
class StringRep16;
class ScriptPlayer;
class SCharacter;
class SecurityContext;
class UrlResolution;

namespace tolvane {

class AbcEnv;
class ClassClosure;
class CodeContext;
class Domain;
class DomainEnv;
class ScriptBuffer;
class ScriptEnv;
class Exception;
class PlayerToplevel;
class PoolObject;
class MethodClosure;
class ScriptTimerBlock;
class ScriptTimeoutWatchdog;
class OutputStream;
class BroadcastRegistrar;
class LoaderChainSource;
class LoaderObject;
class ScriptObject;
class String;
class Toplevel;
class Traits;

class PlayerAvmCore : public AvmCore {
public:
    // The core's life as a weak reference: objects that must not act once
    // the core has begun to go (transfer events) take one at construction.
    std::weak_ptr<const bool> life() const { return m_life; }
    // The core's life ends (the first step of its destruction).
    void endLife() { m_life.reset(); }
    // The host's security decisions, implemented by the application runtime
    // and installed once by the application shell. Slot order: the two
    // destructors, then these fourteen operations. The core itself asks
    // checkOperation, mapUrlText and mapNamedUrlText.
    class SecurityCallout : public Krgc::GCObject {
    public:
        virtual ~SecurityCallout() = default;
        // Null (or the null atom) allows the operation; anything else is the
        // error value to throw.
        virtual Atom checkOperation(String* operation, ScriptObject* securityDomain) = 0;
        virtual String* getApplicationID() = 0;
        virtual String* getApplicationVersion() = 0;
        virtual String* getApplicationDirectoryPath() = 0;
        virtual String* getStorageIdentifier() = 0;
        virtual String* getRuntimeSharedDirectoryPath() = 0;
        // A replacement of a URL text, or null when the URL stays.
        virtual String* mapUrlText(String* url) = 0;
        // A replacement of a URL text relative to a named base, or null.
        virtual String* mapNamedUrlText(String* name, String* url) = 0;
        virtual bool isPublisherIDDeprecated() = 0;
        virtual String* getPublisherID() = 0;
        virtual String* getVerifiedPublisherIdentifier(double number) = 0;
        virtual String* getVerifiedAndDeprecatedPublisherIdentifier(double number) = 0;
        virtual String* getApplicationHash() = 0;
        virtual void setAllowCreatorDomain(bool allow) = 0;
    };

    // The console's line stream: splits what the core's console writer
    // prints into lines and hands each line, with its line feed, to the
    // player's trace output. An unfinished line waits in the buffer.
    class ConsoleLineStream final : public OutputStream {
    public:
        explicit ConsoleLineStream(PlayerAvmCore* core) : m_core(core) {}
        int32_t writeText(const char* text) override;
        int32_t write(const void* bytes, int32_t count) override;
        // At most count characters, up to an earlier NUL.
        int32_t writeN(const char* text, int32_t count) { return write(text, count); }
        // The text waiting for its line feed.
        const std::string& pendingLine() const { return m_line; }

    private:
        // Count < 0: up to the NUL.
        int32_t writeChars(const char* text, int32_t count);

        PlayerAvmCore* m_core;
        std::string m_line;
    };

    // Pinned class ids of the API block that the core constructs.
    static constexpr int32_t kStackOverflowErrorClassId = 1;
    static constexpr int32_t kScriptTimeoutErrorClassId = 2;
    static constexpr int32_t kClipboardClassId = 12;
    static constexpr int32_t kSecurityDomainClassId = 67;
    static constexpr int32_t kNativeApplicationClassId = 374;
    static constexpr int32_t kUncaughtErrorEventClassId = 420;
    static constexpr int32_t kStageClassId = 434;

    // The explicit API versions the player accepts; content outside follows
    // its SWF version.
    static constexpr int32_t kFirstApiVersion = 660;
    static constexpr int32_t kLastApiVersion = 673;
    // The compatibility flags of a level of 2 or more: bits 0-7, 8-12 and
    // 16-21.
    static constexpr uint32_t kCompatibilityFlags = 0x003F1FFF;
    static constexpr int32_t kCompatibilityLevel = 2;
    // The stack the core leaves below its limit for the work of raising the
    // stack-overflow error itself.
    static constexpr uintptr_t kStackMargin = 0x8000;
    // The pseudo-frame labels the sampler registers, in order ("[io]" twice:
    // the second registration changes nothing).
    static constexpr int32_t kSamplerLabelCount = 26;
    static constexpr const char* kSamplerLabels[kSamplerLabelCount] = {
        "[swf]",           "[update-screen]",    "[render]",        "[pre-render]",     "[avm1]",
        "[abc-decode]",    "[parse-query-string]", "[mouseEvent]",  "[enter-frame]",    "[quorvel]",
        "[io]",            "[focusEvent]",       "[keyboardEvent]", "[textEvent]",      "[openEvent]",
        "[progressEvent]", "[stageEvent]",       "[fullScreenEvent]", "[enterFrameEvent]", "[activateEvent]",
        "[all-complete]",  "[builtins]",         "[playerglobal.abc]", "[execute-queued]", "[connectEvent]",
        "[io]",
    };
    // The error ids raised here.
    static constexpr int32_t kStackOverflowError = 1023;
    static constexpr int32_t kScriptTimeoutError = 1502;
    static constexpr int32_t kScriptTerminatedError = 1503;
    // The interrupt requests: a timeout, a termination.
    static constexpr int32_t kInterruptTimeout = 1;
    static constexpr int32_t kInterruptTerminate = 2;
    static constexpr int32_t kNoActiveSecurityContext = 2000;
    static constexpr int32_t kCantInstantiateError = 2012;
    static constexpr uint32_t kAllCompleteListenerCapacity = 128;

    // Builds the core on the player's collector (player may be null for a
    // core without a player: no configured version, no root movie). The
    // player's process-wide settings are the defaults until the globals
    // carry them.
    PlayerAvmCore(CorePlayer* player, Krgc::GC* gc, bool debugSupport);
    ~PlayerAvmCore() override;

    static PlayerAvmCore* of(AvmCore* core) { return static_cast<PlayerAvmCore*>(core); }
    // The core behind the player's untyped core word.
    static PlayerAvmCore* ofOpaque(void* core) { return static_cast<PlayerAvmCore*>(core); }

    // ---- Virtual operations of the core
    Debugger* createDebugger(int32_t flags) override;
    Profiler* createProfiler() override;
    Sampler* createSampler() override;
    void setStackLimit() override;
    uint32_t* newApiVersionSet(int32_t kind) override;
    uint32_t getApiVersionBits() override;
    void handleInterrupt(Toplevel* toplevel, int32_t reason) override;
    void stackOverflow(Toplevel* toplevel) override;
    int32_t languageIndex() override;
    String* getErrorMessage(int32_t id) override;

    Toplevel* createToplevel(AbcEnv* abcEnv) override;

    // ---- Start
    // Loads the builtin block (the debugger made when the core has debugging
    // support) and then the player's API block (loadPlayerGlobals). The core
    // class library and the API library must have registered their blocks;
    // a missing or refused block raises VerifyError.
    void startUp();
    // Loads the registered API block into a domain over the builtin one;
    // its pool is kept.
    PoolObject* loadPlayerGlobals();
    PoolObject* playerglobalPool() const { return m_playerglobalPool; }
    // A new toplevel for a movie (null: the player's own) with the API
    // block's environment; raises as the builtin scripts raise.
    PlayerToplevel* newToplevel(ScriptPlayer* movie);
    // The toplevel of the movie's security domain (its first domain), made
    // on first use under "[builtins]" with a domain environment over the API
    // block's; the movie takes that environment when it has none. While no
    // stage exists and the domain is not privileged, the stage is made for
    // the root node of the player's display list (an error constructing it
    // is reported and the stage stays missing). A movie without a security
    // domain gets the player's own toplevel. Raises as the builtin scripts
    // raise.
    PlayerToplevel* toplevelForMovie(ScriptPlayer* movie);
    // Whether a toplevel is being made (toplevelForMovie) right now.
    bool creatingToplevel() const { return m_creatingToplevel; }
    // ---- A frame's blocks
    // Parses an ABC block of the movie in its domain (the movie's code
    // context pushed) and makes its script environments; with runEntry the
    // entry script waits for runPendingScriptInits. An error is reported as
    // uncaught with the movie's toplevel.
    void loadFrameAbc(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool runEntry);
    // The block's pool, loaded at the core's API version into the domain.
    PoolObject* loadAbcBlock(ScriptBuffer* code, Toplevel* toplevel, Domain* domain);
    // Runs, in order, the entry scripts queued by loadFrameAbc whose global
    // object does not exist yet (the queue is taken whole first); each one
    // under the script time limit and its own exception frame.
    void runPendingScriptInits();
    // Tells the profiler which movie's script is about to start.
    void announceScriptSource(ScriptEnv* entry);
    uint32_t pendingScriptInitCount() const { return static_cast<uint32_t>(m_pendingInits.size()); }
    // loadFrameAbc, then runPendingScriptInits.
    void handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute);
    // A SymbolClass entry: binds the class of that name in the movie's
    // domain to a library character (types 0-7, 9, 10, 12 and 13; any other
    // raises InvalidSWFError 2136 with the movie's URL) or, without a
    // character, to the main timeline's root character (the class must
    // derive from Sprite: TypeError 2023). A missing class is 1014. Errors
    // are reported as uncaught in the movie's security context.
    void bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className);
    void registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className);
    static constexpr int32_t kSpriteClassId = 431;
    static constexpr int32_t kDisplayObjectClassId = 345;
    static constexpr int32_t kRootClassNotSprite = 2023;
    static constexpr int32_t kClassNotDisplayObject = 2022;

    // ---- Objects of the runtime
    // The Stage (class 434) for a display list, constructed from native code
    // with the code context pushed and the list's root node as the node
    // under construction, then bound to that node. Null when the class does
    // not resolve; a raise goes on to the caller. The player has one stage:
    // once made, it is what this returns.
    ScriptObject* createStageObject(PlayerToplevel* toplevel, CodeContext* codeContext, DisplayList* displayList);
    // The NativeApplication (class 374), constructed from native code under a
    // code context of the toplevel's movie; the runtime's version text,
    // patch number and flag stay with the core for its natives to read
    // (the runtime passes "2.6.0.19120" and 19120).
    ScriptObject* createNativeApplication(PlayerToplevel* toplevel, String* version, int32_t patch, bool flag);
    // The toplevel's runtime class, constructed with no arguments under the
    // code context; then the Clipboard class (12) is resolved.
    ScriptObject* createRuntimeObject(PlayerToplevel* toplevel, CodeContext* codeContext);
    ScriptObject* stageObject() const { return m_stage; }
    // The one-shot permission to construct a Stage: set right before the
    // core constructs the stage of a display list and consumed by the
    // Stage's constructor, so that content cannot construct one.
    bool consumeStagePermission()
    {
        const bool granted = m_stagePermission;
        m_stagePermission = false;
        return granted;
    }
    // The first stage constructed becomes the core's (later ones do not).
    void adoptStage(ScriptObject* stage)
    {
        if (!m_stage)
            m_stage = stage;
    }
    ScriptObject* nativeApplication() const { return m_nativeApplication; }
    // The application's event dispatcher (the NativeApplication), or null;
    // the input helpers write its last-user-input time.
    ScriptObject* applicationDispatcher() const { return m_nativeApplication; }
    // The application object's strings the application-file security
    // callout reads (0 the storage domain name, 1 the storage directory, 2
    // the storage name), through the reader the application classes
    // install (process-wide); null when absent.
    using ApplicationStringReader = String* (*)(ScriptObject* application, int index);
    static void installApplicationStringReader(ApplicationStringReader reader);
    String* applicationObjectString(int index) const;
    ScriptObject* runtimeObject() const { return m_runtimeObject; }
    // The NativeWindow of the initial window (counted), null until its
    // native init binds it.
    ScriptObject* initialWindow() const { return m_initialWindow; }
    void setInitialWindow(ScriptObject* window) { m_initialWindow = window; }
    String* runtimeVersion() const { return m_runtimeVersion; }
    int32_t runtimePatchLevel() const { return m_runtimePatch; }
    bool runtimeFlag() const { return m_runtimeFlag; }
    // The display node whose script object is being constructed right now.
    SObject* nodeUnderConstruction() const { return m_nodeUnderConstruction; }
    // Every AVM1Movie object of this core (links the collector does not see).
    AVM1MovieList& avm1Movies() { return m_avm1Movies; }
    // Before the sweep: the listed AVM1Movie objects the marking left
    // unmarked release their nodes.
    void presweep() override;
    void setNodeUnderConstruction(SObject* node) { m_nodeUnderConstruction = node; }
    // The class the runtime object is made of (the application runtime
    // sets it; null: none).
    void setRuntimeClass(ClassClosure* cls) { m_runtimeClass = cls; }

    // ---- Code contexts
    // A code context of four fields: the domain environment, the movie's
    // compatibility record (flags when the movie has none), the movie and
    // its security context.
    PlayerCodeContext* newCodeContext(ScriptPlayer* movie, DomainEnv* domainEnv, const uint32_t* flags);
    // The code context of a movie under its domain environment (the fields
    // in the order of newCodeContext; the core's flags when the movie has no
    // compatibility record).
    PlayerCodeContext* setCodeContextFields(ScriptPlayer* movie, DomainEnv* domainEnv);
    // The security context of a movie's script object (null without one).
    static SecurityContext* movieSecurityContext(ScriptPlayer* movie);

    // ---- Compatibility flags
    uint32_t* createCompatibilityFlags(int32_t level) { return newApiVersionSet(level); }
    static void applyCompatibilityFlags(uint32_t* record, int32_t level);

    // ---- API versions
    // The player's explicitly configured API version (0: none).
    void setConfiguredApiVersion(int32_t version) { m_configuredApiVersion = version; }
    // The API version the application's descriptor set (0: none).
    int32_t configuredApiVersion() const { return m_configuredApiVersion; }
    // The stack bound of the running thread: its lowest usable address.
    static uintptr_t threadStackBound();

    // ---- Closures by name (declared names only)
    MethodClosure* findMethodClosureByName(ScriptObject* object, const char* name);
    // Null unless the name is bound to a method.
    MethodClosure* findStrictMethodClosureByName(ScriptObject* object, const char* name);
    // Null unless the name is bound to an accessor; binds its getter.
    MethodClosure* findGetterClosureByName(ScriptObject* object, const char* name);

    // ---- Weak listeners (api/events)
    // The listener an event dispatcher stores for a weak registration: null
    // for null; a weak method wrapper for a bound method whose receiver is an
    // object; the bound method itself for any other bound method (it is then
    // held strongly); else a weak function wrapper. The wrapper classes are
    // the function's toplevel's, by id.
    ScriptObject* makeWeakListener(ScriptObject* function);
    static constexpr int32_t kWeakMethodClosureClassId = 257;
    static constexpr int32_t kWeakFunctionClosureClassId = 258;

    // ---- Events (api/events)
    // False while no event may reach script: the core is going, has no
    // player or is not its player's core, the player shuts down or quits,
    // or the collector finishes a collection.
    bool isEventDispatchAllowed();
    // Where event dispatchers register for the broadcast events (the core
    // player's lists); null: only the dispatchers' counts move.
    BroadcastRegistrar* broadcastRegistrar = nullptr;
    // Where the routing of uncaught errors finds the LoaderInfo and Loader
    // objects of a movie (the loader natives); null: no uncaught-error event
    // reaches script.
    LoaderChainSource* loaderChainSource = nullptr;
    // Run after every call of an event listener (also of the uncaught-error
    // listeners), whatever the call's outcome; empty: nothing runs.
    std::function<void()> postListenerHook;
    void afterListenerCall()
    {
        if (postListenerHook)
            postListenerHook();
    }

    // ---- Loaders whose data ended before their content was initialised
    // Each is listed at most once, in the order it joined, and leaves when it
    // is initialised, when its load fails or is refused, and when it goes.
    // Every entry points at its loader's own "listed" flag: loaders may
    // outlive the core, so the list clears the flags of those still listed
    // when it goes, and a loader touches the list only while its flag is set.
    class PendingCompletionList {
    public:
        PendingCompletionList() = default;
        PendingCompletionList(const PendingCompletionList&) = delete;
        PendingCompletionList& operator=(const PendingCompletionList&) = delete;
        ~PendingCompletionList()
        {
            for (const Entry& entry : m_entries)
                *entry.listed = false;
        }
        void add(LoaderObject* loader, bool* listed)
        {
            if (*listed)
                return;
            m_entries.push_back({loader, listed});
            *listed = true;
        }
        void remove(LoaderObject* loader)
        {
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (m_entries[i].loader == loader) {
                    *m_entries[i].listed = false;
                    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
            }
        }
        size_t size() const { return m_entries.size(); }
        LoaderObject* at(size_t index) const { return m_entries[index].loader; }
        bool contains(const LoaderObject* loader) const
        {
            for (const Entry& entry : m_entries)
                if (entry.loader == loader)
                    return true;
            return false;
        }

    private:
        struct Entry {
            LoaderObject* loader;
            bool* listed;
        };
        std::vector<Entry> m_entries;
    };
    PendingCompletionList pendingCompletions;
    // The end of a frame's queued script work: every listed loader whose
    // content was handed over initialises it, in list order, and with that
    // sends "init" and then "complete" (each leaves the list). Loaders whose
    // content has not shown yet stay listed. Listeners may change the list:
    // each loader is visited at most once per walk, and only while listed.
    // An error a listener throws is reported and the walk goes on. The
    // number of loaders initialised.
    int processPendingCompletions();

    // ---- Strings of the classic model
    // A string of the representation's 16-bit characters (flattened first);
    // the empty string for null or for a flatten that found no memory.
    String* newStringFromStringRep16(StringRep16* rep);
    String* newStringFromStringRep16Ref(StringRep16* const& ref) { return newStringFromStringRep16(ref); }

    // ---- Security callout
    SecurityCallout* securityCallout() const { return m_securityCallout; }
    void setSecurityCallout(SecurityCallout* callout) { m_securityCallout = callout; }
    // Asks the callout about an operation for the caller's security domain
    // object; throws the error value it answers. Without a callout nothing
    // is refused.
    void checkCallerPermission(const char* operation, ScriptObject* callerDomain);
    // The runtime-wide login credentials table of URL requests (one object
    // that every URLRequestDefaults class shares; null until made).
    ScriptObject* loginCredentials() const { return m_loginCredentials.value(); }
    void setLoginCredentials(ScriptObject* table) { m_loginCredentials = table; }
    // When the callout maps the URL's text, out is parsed from the
    // replacement and the answer is true; else out stays and it is false.
    bool mapUrl(const UrlResolution& url, UrlResolution& out);
    // The same for a URL named relative to a base name.
    bool mapNamedUrl(const char* name, const char* url, UrlResolution& out);

    // ---- Listeners for "allComplete" (kept weakly, only with detailed
    // errors)
    void addAllCompleteListener(ScriptObject* dispatcher);
    // The listeners in order of registration; one the collector took reads
    // null.
    uint32_t allCompleteListenerCount() const;
    ScriptObject* allCompleteListener(uint32_t index) const;

    // ---- Accessors the natives call
    // The core player of a script object or class object (through its
    // VTable's traits and their core); null when the core has no player.
    static CorePlayer* corePlayerOf(ScriptObject* object);
    static CorePlayer* corePlayerOf(ClassClosure* cls);
    // The callout's application identifier, application directory and
    // publisher identifier (null without a callout).
    String* calloutApplicationID() const { return m_securityCallout ? m_securityCallout->getApplicationID() : nullptr; }
    String* calloutApplicationDirectoryPath() const
    {
        return m_securityCallout ? m_securityCallout->getApplicationDirectoryPath() : nullptr;
    }
    String* calloutPublisherID() const { return m_securityCallout ? m_securityCallout->getPublisherID() : nullptr; }
    // The application and publisher identifiers the runtime hands the core.
    String* applicationID() const { return m_applicationID; }
    void setApplicationID(String* id) { m_applicationID = id; }
    String* publisherID() const { return m_publisherID; }
    void setPublisherID(String* id) { m_publisherID = id; }
    // The shell's hit-test context; hit tests of display objects answer
    // false while it is null.
    void* hitTestContext() const { return m_hitTestContext; }
    void setHitTestContext(void* context) { m_hitTestContext = context; }

    // ---- Application strings, process exit, pause and resume
    void setAppString1(String* text);
    void setAppString2(String* text);
    String* appString1() const { return m_appString1; }
    String* appString2() const { return m_appString2; }
    // Ends the process with the status through the hook the shell sets
    // (std::exit without one).
    using ExitHook = void (*)(int32_t status, void* context);
    void setExitHook(ExitHook hook, void* context)
    {
        m_exitHook = hook;
        m_exitContext = context;
    }
    void exitProcess(int32_t status);
    void pausePlayer();
    void resumePlayer();
    CorePlayer* corePlayer() const { return m_player; }

    // ---- Guarded calls
    // Constructs an instance of cls with the arguments while the native
    // construction permit is set; a raise clears it and goes on to the
    // caller's frame.
    Atom constructFromNative(ClassClosure* cls, int32_t argc, Atom* argv);
    // The constructors of runtime-only classes call this: the permit of a
    // native construction lets it pass (and is consumed); a construction
    // from script raises ArgumentError 2012 naming the class.
    int32_t checkNativeConstruction(Toplevel* toplevel, Traits* traits);
    bool nativeConstructionPermitted() const { return m_nativeConstruction; }

    // ---- Error texts and raising
    // The message of an id with %1-%6 filled (see the source for the rule);
    // the core's empty string when the id has no message.
    String* formatErrorMessage(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr,
                               String* a4 = nullptr, String* a5 = nullptr, String* a6 = nullptr);
    [[noreturn]] void throwPlayerError(ClassClosure* errorClass, int32_t id, String* a1 = nullptr,
                                       String* a2 = nullptr, String* a3 = nullptr, String* a4 = nullptr,
                                       String* a5 = nullptr, String* a6 = nullptr);

    // ---- Uncaught errors and the console
    // The report of an error no script caught: first offered to script as
    // an UncaughtErrorEvent of the content of the context (the toplevel's
    // when none is given) while anybody listens for one; unless a listener
    // prevented its default, the value's text and a line feed (and, with
    // detailed errors, the stack trace) on the console, and the platform's
    // debug output. A report never nests; an error while reporting is
    // swallowed.
    void reportUncaughtError(Exception* exception, Toplevel* toplevel, SecurityContext* context = nullptr);
    // The report for the toplevel of a security context's domain (the given
    // toplevel when the context has none, or without a context).
    void reportUncaughtErrorInContext(Exception* exception, SecurityContext* context, Toplevel* toplevel);
    // The text and a line feed on the console (and the debug output with
    // detailed errors).
    void writeConsoleLine(const char* text);
    ConsoleLineStream* consoleStream() { return &m_consoleStream; }
    // Where the console's lines go: each line is written with its line feed.
    // Lines are dropped while none is set (the shell provides it).
    void setTraceOutput(OutputStream* output) { m_traceOutput = output; }
    // The platform's debug output: detailed-error texts go there.
    void setDebugOutput(OutputStream* output) { m_debugOutput = output; }

    // ---- Well-known names
    String* name(PlayerName index) const { return m_names[index]; }
    String* nameAt(int32_t index) const { return m_names[index]; }

    // ---- Script timeout (the watchdog thread runs from construction to
    // destruction)
    // Arms the script timer when script is entered and it is not armed.
    void startScriptTimer();
    // Frame timing was suspended / the last suspension ended: paused time
    // does not count against the script.
    void pauseScriptTimer();
    void resumeScriptTimer();
    // Script returned to the player: the timer is disarmed.
    void stopScriptTimer();
    // The player's script time limit (ms) and its suspending byte.
    void setScriptTimeLimit(int32_t milliseconds);
    void setScriptTimeoutSuspended(bool suspended);
    // The interrupt check of the player's own long loops: a pending request
    // is cleared and handed to handleInterrupt.
    void checkInterrupt(Toplevel* toplevel);
    ScriptTimerBlock& scriptTimer();
    // The block the watchdog thread shares (it outlives the core while held).
    std::shared_ptr<ScriptTimerBlock> scriptTimerBlock() const;
    bool scriptTimerGraceUsed() const { return m_timerGraceUsed; }

    // ---- Flags other parts read
    bool scriptTerminated() const { return m_scriptTerminated; }
    void setScriptTerminated(bool value) { m_scriptTerminated = value; }
    bool verifyErrorReported() const { return m_verifyErrorReported; }
    // Set while an IME event of this core is dispatched: an IME event a
    // listener raises meanwhile is refused (another player's is not).
    bool imeEventInProgress() const { return m_imeEventInProgress; }
    void setImeEventInProgress(bool value) { m_imeEventInProgress = value; }
    int32_t uncaughtErrorListeners() const { return m_uncaughtErrorListeners; }
    void setUncaughtErrorListeners(int32_t count) { m_uncaughtErrorListeners = count; }

    // ---- Settings of the player's globals, at their defaults until the
    // globals carry them.
    bool samplingAllowed = true;
    bool suppressErrorOutput = false;

private:
    friend class ConsoleLineStream;

    // One finished line of the console.
    void traceLine(const char* text, int32_t length);
    // The text to the platform's debug output (detailed errors only, unless
    // suppressed).
    void debugOutput(const char* text, int32_t length);
    MethodClosure* closureByName(ScriptObject* object, const char* name, int mode);
    void internNames();
    // The stage of the toplevel under context, made inside a frame that
    // reports an error of its construction.
    void makeStage(PlayerToplevel* toplevel, CodeContext* context);
    // The uncatchable ScriptTimeoutError 1503.
    [[noreturn]] void throwScriptTerminated(Toplevel* toplevel);

    CorePlayer* m_player;
    PoolObject* m_playerglobalPool = nullptr;
    bool m_scriptTerminated = false;
    bool m_debugSupport;
    bool m_verifyErrorReported = false;
    bool m_imeEventInProgress = false;
    bool m_nativeConstruction = false;
    bool m_destroying = false;
    int32_t m_configuredApiVersion = 0;
    int32_t m_uncaughtErrorListeners = 0;
    int32_t m_stackOverflowDepth = 0;
    int32_t m_uncaughtReportDepth = 0;
    bool m_creatingToplevel = false;
    bool m_runtimeFlag = false;
    int32_t m_runtimePatch = 0;
    SObject* m_nodeUnderConstruction = nullptr;
    AVM1MovieList m_avm1Movies;
    // Movies without a security domain share it.
    PlayerToplevel* m_playerToplevel = nullptr;
    ClassClosure* m_runtimeClass = nullptr;
    Krgc::RCPtr<ScriptObject*> m_stage;
    bool m_stagePermission = false;
    Krgc::RCPtr<ScriptObject*> m_nativeApplication;
    Krgc::RCPtr<ScriptObject*> m_runtimeObject;
    Krgc::RCPtr<ScriptObject*> m_initialWindow;
    Krgc::RCPtr<String*> m_runtimeVersion;
    Krgc::RCPtr<String*> m_applicationID;
    Krgc::RCPtr<String*> m_publisherID;
    Krgc::RCPtr<ScriptObject*> m_loginCredentials;
    void* m_hitTestContext = nullptr;
    mutable WeakRefList<ScriptObject> m_allCompleteListeners;
    Krgc::RCPtr<String*> m_appString1;
    Krgc::RCPtr<String*> m_appString2;
    SecurityCallout* m_securityCallout = nullptr;
    // Interned.
    Krgc::RCPtr<String*> m_names[kPlayerNameCount];
    ConsoleLineStream m_consoleStream{this};
    OutputStream* m_traceOutput = nullptr;
    OutputStream* m_debugOutput = nullptr;
    ExitHook m_exitHook = nullptr;
    void* m_exitContext = nullptr;
    // Set by the first timeout: every later one is 1503 at once.
    bool m_timerGraceUsed = false;
    // Entry scripts waiting for runPendingScriptInits, kept alive by a root
    // over the vector's storage.
    class PendingInits {
    public:
        explicit PendingInits(Krgc::GC* gc) : m_root(gc, nullptr, 0) {}
        void push(ScriptEnv* entry)
        {
            m_items.push_back(entry);
            m_root.setRange(m_items.data(), m_items.size() * sizeof(ScriptEnv*));
        }
        std::vector<ScriptEnv*> take()
        {
            std::vector<ScriptEnv*> taken;
            taken.swap(m_items);
            m_root.setRange(nullptr, 0);
            return taken;
        }
        size_t size() const { return m_items.size(); }

    private:
        std::vector<ScriptEnv*> m_items;
        Krgc::GCRoot m_root;
    };
    PendingInits m_pendingInits{gc};
    // The core's life: made when the core is made, gone when it ends.
    std::shared_ptr<const bool> m_life = std::make_shared<const bool>(true);
    // Last member: the thread stops before the rest goes.
    std::unique_ptr<ScriptTimeoutWatchdog> m_watchdog;
};

}  // namespace tolvane
