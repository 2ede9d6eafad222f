#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/SCharacter.h"
#include "vm/objects/MethodEnv.h"

#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/SymbolClassTable.h"
#include "vm/core/AtomConversions.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/script/ApiBlock.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerApiVersions.h"
#include "player/core/script/PlayerErrorMessages.h"
#include "player/core/script/PlayerProfiler.h"
#include "player/core/script/ScriptTimeoutWatchdog.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "player/foundation/text/StringRep16.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Sampler.h"
#include "vm/core/StackTrace.h"
#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/BuiltinBlock.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Domain.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tolvane {

namespace {

// The player's debugger: it lets every exception pass to the handlers
// (the detailed-errors switch is what the player needs of it).
class PlayerAvmDebugger final : public Debugger {
public:
    PlayerAvmDebugger(AvmCore* core, int32_t flags) : Debugger(core, flags) {}
    bool filterException(Exception*, bool) override { return false; }
};

// Whether the value is an object of the class or of a subclass.
bool isInstanceOf(Atom value, ClassClosure* cls)
{
    if (!cls || !isNonNullObject(value) || !cls->ivtable())
        return false;
    return atomToObject(value)->traits()->isSubtypeOf(cls->ivtable()->traits);
}

}  // namespace

PlayerAvmCore::PlayerAvmCore(CorePlayer* player, Krgc::GC* gc, bool debugSupport)
    : AvmCore(gc)
    , m_player(player)
    , m_debugSupport(debugSupport)
{
    console.setStream(&m_consoleStream);
    internNames();
    setApiVersionInfo(player_api::kFirstVersion, player_api::kVersionCount, player_api::kUriCount,
                      player_api::kUris, player_api::kCompatibility);
    m_allCompleteListeners.init(gc, kAllCompleteListenerCapacity);
    m_watchdog = std::make_unique<ScriptTimeoutWatchdog>(&interruptReason);
}

PlayerAvmCore::~PlayerAvmCore()
{
    // Nothing that watches the core's life acts from here on.
    endLife();
    // The watchdog is detached and joined before any field goes.
    m_watchdog->stop();
    m_securityCallout = nullptr;
    m_destroying = true;
    console.setStream(nullptr);
    m_stage = nullptr;
    m_nativeApplication = nullptr;
    m_runtimeObject = nullptr;
    m_initialWindow = nullptr;
    m_runtimeVersion = nullptr;
    m_applicationID = nullptr;
    m_publisherID = nullptr;
    m_allCompleteListeners.destroy();
    // The listed AVM1Movie objects outlive the core: they keep their nodes
    // (the display list goes with the player) and leave the list alone.
    while (AVM1MovieLinks* first = m_avm1Movies.first()) {
        first->listOwnerGone();
        m_avm1Movies.unlink(first);
    }
    // The debugger this core made (createDebugger) is the core's to delete.
    if (m_debugSupport) {
        delete debugger;
        debugger = nullptr;
    }
}

void PlayerAvmCore::internNames()
{
    for (int32_t i = 0; i < kPlayerNameCount; ++i)
        m_names[i] = internConstantCString(kPlayerNameTexts[i]);
}

// ---- Start and toplevels

void PlayerAvmCore::startUp()
{
    initBuiltinPool(0);
    loadPlayerGlobals();
}

PoolObject* PlayerAvmCore::loadPlayerGlobals()
{
    const BuiltinBlock* block = registeredApiBlock();
    if (!block || !block->info)
        raiseVerifyError(this, nullptr, kCorruptABCError);
    // The lookup arrays live for the load; the method records keep their
    // own copies.
    const NativeTableIndex index(block->methods, block->methodCount, block->classes, block->classCount);
    const NativeInitializer natives = index.initializer(this, *block->info);
    Domain* domain = Domain::create(this, builtinDomain);
    m_playerglobalPool = AbcLoader::loadNativeAbc(this, natives, domain);
    return m_playerglobalPool;
}

Toplevel* PlayerAvmCore::createToplevel(AbcEnv* abcEnv)
{
    // One entry per class id: the block's classes, or the pinned ids of a
    // block declared in part, whichever reaches further.
    const uint32_t classCount = m_playerglobalPool ? std::max(m_playerglobalPool->classCount(), apiClassIdLimit()) : 0;
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
        PlayerToplevel(abcEnv, classCount);
}

PlayerToplevel* PlayerAvmCore::newToplevel(ScriptPlayer* movie)
{
    return PlayerToplevel::create(this, m_playerglobalPool, movie);
}

void PlayerAvmCore::presweep()
{
    AvmCore::presweep();
    // Gathered first: releasing a node may unlink other members.
    std::vector<AVM1MovieLinks*> unmarked;
    m_avm1Movies.forEach([&](AVM1MovieLinks* links) {
        if (!Krgc::GC::isMarked(links->listedObject()))
            unmarked.push_back(links);
    });
    for (AVM1MovieLinks* movie : unmarked)
        movie->releaseListedNode();
}

PlayerToplevel* PlayerAvmCore::toplevelForMovie(ScriptPlayer* movie)
{
    SecurityContext* context = movieSecurityContext(movie);
    SecurityDomain* domain = context ? context->securityDomain(0) : nullptr;
    if (!domain) {
        if (!m_playerToplevel)
            m_playerToplevel = newToplevel(movie);
        return m_playerToplevel;
    }
    auto* toplevel = static_cast<PlayerToplevel*>(domain->globalObject());
    if (!toplevel) {
        {
            SamplerPseudoFrame sampled(this, "[builtins]");
            m_creatingToplevel = true;
            struct Clear {
                bool& flag;
                ~Clear() { flag = false; }
            } clear{m_creatingToplevel};
            toplevel = newToplevel(movie);
            // The domain's classes live in a domain of their own over the
            // API block's, so that two security domains never share them.
            DomainEnv* apiEnv = toplevel->codeContext() ? toplevel->codeContext()->domainEnv() : nullptr;
            Domain* base = apiEnv ? apiEnv->domain() : builtinDomain;
            DomainEnv* env = newDomainEnv(Domain::create(this, base), apiEnv);
            domain->setGlobalObject(toplevel);
            domain->setSecondObjectSlot(env);
            if (movie)
                movie->m_domainEnv = env;
        }
        if (!m_stage && !domain->privilegedFlag())
            makeStage(toplevel, toplevel->codeContext());
    }
    if (!movie || movie->m_domainEnv)
        return toplevel;
    auto* env = static_cast<DomainEnv*>(domain->secondObjectSlot());
    movie->m_domainEnv = env;
    if (!m_stage)
        makeStage(toplevel, setCodeContextFields(movie, env));
    return toplevel;
}

void PlayerAvmCore::makeStage(PlayerToplevel* toplevel, CodeContext* context)
{
    DisplayList* list = m_player ? m_player->mainDisplayList() : nullptr;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kReportAsUncaught;
    frame.beginTry(this);
    try {
        m_stage = createStageObject(toplevel, context, list);
    } catch (const ScriptErrorUnwind&) {
        // A stage that cannot be made is reported; the movie goes on
        // without one, and the next movie tries again.
        frame.beginCatch();
        reportUncaughtError(exception, toplevel);
        return;
    }
    frame.endTry();
}

PlayerCodeContext* PlayerAvmCore::setCodeContextFields(ScriptPlayer* movie, DomainEnv* domainEnv)
{
    uint32_t* flags = createCompatibilityFlags(kCompatibilityLevel);
    return newCodeContext(movie, domainEnv, flags);
}

namespace {

// Arms the script timer for an entry into script unless an outer entry
// armed it (that entry's deadline holds), and disarms it again on the way
// out.
struct TimedEntry {
    explicit TimedEntry(PlayerAvmCore* c) : core(c), armedHere(!c->scriptTimer().armed())
    {
        if (armedHere)
            core->startScriptTimer();
    }
    ~TimedEntry()
    {
        if (armedHere)
            core->stopScriptTimer();
    }
    TimedEntry(const TimedEntry&) = delete;
    TimedEntry& operator=(const TimedEntry&) = delete;
    PlayerAvmCore* core;
    bool armedHere;
};

}  // namespace

void PlayerAvmCore::loadFrameAbc(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool runEntry)
{
    if (length < 0 || (!bytes && length > 0))
        return;
    static const uint8_t kNoBytes[1] = {};
    if (!bytes)
        bytes = kNoBytes;
    PlayerToplevel* toplevel = nullptr;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kReportAsUncaught;
    frame.beginTry(this);
    try {
        toplevel = toplevelForMovie(movie);
        // The movie runs in this toplevel: its library lookups go through
        // the toplevel's list of movies and the movie's class table.
        if (movie && toplevel) {
            toplevel->addScriptPlayer(movie);
            if (!movie->m_classTable)
                movie->createClassTable();
        }
        DomainEnv* env = movie && movie->m_domainEnv ? movie->m_domainEnv.value() : nullptr;
        if (!env) {
            // A block of no movie's domain gets a domain of its own over the
            // API block's: content never defines into the API's domain.
            DomainEnv* apiEnv = toplevel->codeContext() ? toplevel->codeContext()->domainEnv() : nullptr;
            env = newDomainEnv(Domain::create(this, apiEnv ? apiEnv->domain() : builtinDomain), apiEnv);
            // The movie keeps it: its later blocks and its symbol bindings
            // resolve in the domain its first block defined into.
            if (movie)
                movie->m_domainEnv = env;
        }
        PlayerCodeContext* codeContext = setCodeContextFields(movie, env);
        MethodFrameGuard pushed(this, codeContext);
        Domain* domain = env->domain();
        ScriptBuffer* code = ScriptBuffer::create(gc, bytes, static_cast<uint32_t>(length));
        PoolObject* pool = loadAbcBlock(code, toplevel, domain);
        ScriptEnv* entry = createPoolEnvironment(pool, toplevel, codeContext);
        if (runEntry)
            m_pendingInits.push(entry);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        reportUncaughtError(exception, toplevel);
        return;
    }
    frame.endTry();
}

PoolObject* PlayerAvmCore::loadAbcBlock(ScriptBuffer* code, Toplevel* toplevel, Domain* domain)
{
    return AbcLoader::loadAbcBlock(this, code, toplevel, domain, nullptr, activeApiVersion);
}

void PlayerAvmCore::announceScriptSource(ScriptEnv* entry)
{
    // The profile names the movie whose script starts; the profiler skips a
    // movie named last already.
    auto* adapter = dynamic_cast<PlayerProfiler*>(profiler);
    if (!adapter || !adapter->isEnabled())
        return;
    auto* context = dynamic_cast<PlayerCodeContext*>(entry->abcEnv()->codeContext());
    ScriptPlayer* movie = context ? context->movie() : nullptr;
    if (movie && movie->m_url.url())
        adapter->sourceChanged(movie->m_url.url());
}

void PlayerAvmCore::runPendingScriptInits()
{
    // The whole queue is taken first: an entry script that loads another
    // block queues it for the next run.
    std::vector<ScriptEnv*> taken = m_pendingInits.take();
    Krgc::GCRoot hold(gc, taken.data(), taken.size() * sizeof(ScriptEnv*));
    for (ScriptEnv* entry : taken) {
        if (!entry || entry->global())
            continue;
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kReportAsUncaught;
        frame.beginTry(this);
        try {
            announceScriptSource(entry);
            TimedEntry timed(this);
            runScriptEntry(entry);
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            reportUncaughtError(exception, nullptr);
            continue;
        }
        frame.endTry();
    }
}

void PlayerAvmCore::handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute)
{
    loadFrameAbc(bytes, length, movie, execute);
    runPendingScriptInits();
}

void PlayerAvmCore::bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className)
{
    if (!movie || !className)
        return;
    PlayerToplevel* toplevel = nullptr;
    SecurityContext* context = nullptr;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kReportAsUncaught;
    frame.beginTry(this);
    try {
        toplevel = toplevelForMovie(movie);
        SObject* root = movie->rootNode();
        context = movieSecurityContext(movie);
        auto* table = static_cast<SymbolClassTable*>(movie->m_classTable ? movie->m_classTable
                                                                        : movie->createClassTable());
        if (!toplevel || !table)
            return frame.endTry();
        // A movie that ran no block has no domain of its own: the name
        // resolves nowhere (1014).
        const Multiname parsed = toplevel->parseQualifiedName(newStringFromUtf8CString(className));
        const Multiname name(namespaceForApi(parsed.getNamespace(), activeApiVersion), parsed.getName());
        ClassClosure* classes = toplevel->classClass;
        Atom found = kUndefinedAtom;
        if (movie->m_domainEnv) {
            // Resolving the class runs its script's initialiser when it has
            // not run yet: under the script time limit.
            TimedEntry timed(this);
            ScriptObject* global = toplevel->findDefinitionInDomain(movie->m_domainEnv, name);
            found = global ? toplevel->getProperty(global->toAtom(), &name, global->vtable) : kUndefinedAtom;
        }
        if (!classes || !atomIsOfType(found, classes->ivtable()->traits))
            toplevel->throwReferenceErrorForName(kClassNotFoundError, &name);
        auto* cls = static_cast<ClassClosure*>(atomToObject(found));
        if (character) {
            switch (character->m_type) {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
            case 9: case 10: case 12: case 13:
                table->bindClassAndCharacter(character, cls);
                break;
            default: {
                ClassClosure* invalid = toplevel->resolveClassById(SymbolClassTable::kInvalidSWFErrorClassId);
                throwPlayerError(invalid, SymbolClassTable::kInvalidSWFError,
                                 newStringFromUtf8CString(movie->m_url.url()));
            }
            }
        } else {
            // The main timeline's class must be a Sprite.
            ClassClosure* sprite = toplevel->resolveClassById(kSpriteClassId);
            Traits* instance = cls->ivtable()->traits;
            if (!sprite || !instance->isSubtypeOf(sprite->ivtable()->traits))
                toplevel->throwTypeErrorArgs2(kRootClassNotSprite, instance->name(), nullptr);
            if (root && root->character)
                table->bindClassAndCharacter(root->character, cls);
        }
    } catch (const ScriptErrorUnwind&) {
        // A class the movie's domain lacks or refuses is reported, and the
        // other bindings of the tag go on.
        frame.beginCatch();
        reportUncaughtErrorInContext(exception, context, toplevel);
        return;
    }
    frame.endTry();
}

void PlayerAvmCore::registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className)
{
    bindSymbolClass(movie, character, className);
}

// ---- Objects of the runtime

namespace {

// The code context pushed on the method-frame chain for a native
// construction (none for a null context).
struct PushedContext {
    PushedContext(AvmCore* core, CodeContext* context)
    {
        if (context)
            guard.emplace(core, context);
    }
    std::optional<MethodFrameGuard> guard;
};

}  // namespace

ScriptObject* PlayerAvmCore::createStageObject(PlayerToplevel* toplevel, CodeContext* codeContext,
                                               DisplayList* displayList)
{
    ClassClosure* cls = toplevel ? toplevel->apiClass(kStageClassId) : nullptr;
    if (!cls)
        return nullptr;
    if (m_stage)
        return m_stage;
    SObject* root = displayList ? displayList->getRootNode() : nullptr;
    PushedContext pushed(this, codeContext);
    struct Restore {
        SObject*& slot;
        SObject* saved;
        ~Restore() { slot = saved; }
    } restore{m_nodeUnderConstruction, m_nodeUnderConstruction};
    m_nodeUnderConstruction = root;
    struct Permission {
        bool& flag;
        ~Permission() { flag = false; }
    } permission{m_stagePermission};
    m_stagePermission = true;
    Atom argv[1] = {kNullObjectAtom};
    const Atom made = constructFromNative(cls, 0, argv);
    ScriptObject* stage = isNonNullObject(made) ? atomToObject(made) : nullptr;
    if (root && stage)
        root->setScriptObject(stage);
    return stage;
}

namespace {

PlayerAvmCore::ApplicationStringReader& applicationStringReader()
{
    static PlayerAvmCore::ApplicationStringReader reader = nullptr;
    return reader;
}

}  // namespace

void PlayerAvmCore::installApplicationStringReader(ApplicationStringReader reader)
{
    applicationStringReader() = reader;
}

String* PlayerAvmCore::applicationObjectString(int index) const
{
    const ApplicationStringReader reader = applicationStringReader();
    return reader && m_nativeApplication ? reader(m_nativeApplication, index) : nullptr;
}

ScriptObject* PlayerAvmCore::createNativeApplication(PlayerToplevel* toplevel, String* version, int32_t patch,
                                                     bool flag)
{
    ClassClosure* cls = toplevel ? toplevel->apiClass(kNativeApplicationClassId) : nullptr;
    if (!cls)
        return nullptr;
    // The runtime's facts are in place before the constructor may ask.
    m_runtimeVersion = version;
    m_runtimePatch = patch;
    m_runtimeFlag = flag;
    ScriptPlayer* movie = nullptr;
    if (auto* context = static_cast<PlayerCodeContext*>(toplevel->codeContext()))
        movie = context->movie();
    DomainEnv* env = toplevel->codeContext() ? toplevel->codeContext()->domainEnv() : nullptr;
    PushedContext pushed(this, setCodeContextFields(movie, env));
    Atom argv[1] = {kNullObjectAtom};
    const Atom made = constructFromNative(cls, 0, argv);
    m_nativeApplication = isNonNullObject(made) ? atomToObject(made) : nullptr;
    return m_nativeApplication;
}

ScriptObject* PlayerAvmCore::createRuntimeObject(PlayerToplevel* toplevel, CodeContext* codeContext)
{
    if (!toplevel || !m_runtimeClass)
        return nullptr;
    PushedContext pushed(this, codeContext);
    m_runtimeObject = toplevel->constructWithSignature(m_runtimeClass, "");
    toplevel->apiClass(kClipboardClassId);
    return m_runtimeObject;
}

SecurityContext* PlayerAvmCore::movieSecurityContext(ScriptPlayer* movie)
{
    if (!movie)
        return nullptr;
    ::ScriptObject* object = movie->m_scriptObject;
    return object ? object->securityContext() : nullptr;
}

PlayerCodeContext* PlayerAvmCore::newCodeContext(ScriptPlayer* movie, DomainEnv* domainEnv, const uint32_t* flags)
{
    // The four fields are stored through the barriers by the record's
    // constructor: the domain environment, the movie's compatibility record
    // (the given one when the movie has none), the movie and its security
    // context.
    void* compatibility = movie ? movie->getCompatibility() : nullptr;
    if (compatibility)
        flags = static_cast<const uint32_t*>(compatibility);
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
        PlayerCodeContext(domainEnv, const_cast<uint32_t*>(flags), movie, movieSecurityContext(movie));
}

// ---- Virtual operations

Debugger* PlayerAvmCore::createDebugger(int32_t flags)
{
    if (!m_debugSupport)
        return nullptr;
    return new PlayerAvmDebugger(this, flags);
}

Profiler* PlayerAvmCore::createProfiler()
{
    // Only with debugging support; its events go to the player's profile
    // records.
    if (!m_debugSupport)
        return nullptr;
    return new PlayerProfiler(this, m_player ? m_player->profiler() : nullptr);
}

Sampler* PlayerAvmCore::createSampler()
{
    Sampler* made = AvmCore::createSampler();
    for (const char* label : kSamplerLabels)
        made->addFakeMethodName(label);
    made->enabled = samplingAllowed;
    return made;
}

namespace {

// The lowest usable address of the running thread's stack, read from its
// attributes (0 when they cannot be read).
uintptr_t readThreadStackBound()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* base = nullptr;
    size_t size = 0;
    const int status = pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        return 0;
    return reinterpret_cast<uintptr_t>(base);
}

}  // namespace

uintptr_t PlayerAvmCore::threadStackBound()
{
    // The bound of the thread that runs now, from its own attributes: a
    // bound taken as "the stack pointer minus a fixed size" lies below the
    // stack of a thread with a smaller stack, and the check would fire only
    // after the process had crashed. Reading the attributes is costly (for
    // the main thread the C library reads the process's memory map), and
    // every try block of script asks: each thread reads them once and keeps
    // its own answer.
    thread_local const uintptr_t bound = readThreadStackBound();
    return bound;
}

void PlayerAvmCore::setStackLimit()
{
    const uintptr_t bound = threadStackBound();
    if (!bound)
        return;
    const uintptr_t limit = bound + kStackMargin;
    // A pending interrupt keeps the limit forced, so that the next check
    // reaches handleInterrupt.
    if (!interruptReason)
        stackLimit = limit;
}

uint32_t* PlayerAvmCore::newApiVersionSet(int32_t kind)
{
    auto* record = static_cast<uint32_t*>(gc->alloc(sizeof(uint32_t), Krgc::GC::kZero));
    applyCompatibilityFlags(record, kind);
    return record;
}

void PlayerAvmCore::applyCompatibilityFlags(uint32_t* record, int32_t level)
{
    if (level >= kCompatibilityLevel)
        *record |= kCompatibilityFlags;
}

uint32_t PlayerAvmCore::getApiVersionBits()
{
    int32_t version = m_configuredApiVersion;
    if (version < kFirstApiVersion || version > kLastApiVersion) {
        const ScriptPlayer* root = m_player ? m_player->rootMovie() : nullptr;
        const int swfVersion = root ? root->getVersion() : 0;
        if (swfVersion <= 9)
            version = 660;
        else if (swfVersion == 10)
            version = 667;
        else
            version = 670;
    }
    return uint32_t{1} << (version - apiVersionFirst);
}

void PlayerAvmCore::handleInterrupt(Toplevel* toplevel, int32_t reason)
{
    ScriptTimerBlock& timer = m_watchdog->timer();
    timer.disarm();
    if (reason == kInterruptTerminate) {
        m_scriptTerminated = true;
        throwScriptTerminated(toplevel);
    }
    if (m_timerGraceUsed)
        throwScriptTerminated(toplevel);
    // The first timeout is catchable; script that goes on gets one more
    // time limit before the uncatchable one.
    m_timerGraceUsed = true;
    timer.arm(getElapsedMilliseconds());
    ClassClosure* cls = toplevel ? toplevel->apiClass(kScriptTimeoutErrorClassId) : nullptr;
    if (!cls && toplevel)
        cls = toplevel->errorClass();
    if (!cls)
        throwScriptTerminated(toplevel);
    ErrorClass::throwError(cls, kScriptTimeoutError);
}

void PlayerAvmCore::throwScriptTerminated(Toplevel* toplevel)
{
    String* message = getErrorMessage(kScriptTerminatedError);
    const Atom messageAtom = message ? message->toAtom() : kNullObjectAtom;
    Atom error = messageAtom;
    if (toplevel) {
        ClassClosure* cls = toplevel->apiClass(kScriptTimeoutErrorClassId);
        if (!cls)
            cls = toplevel->errorClass();
        Atom argv[2] = {kNullObjectAtom, messageAtom};
        error = cls->construct(1, argv);
    }
    Exception* exception = Exception::create(this, error);
    exception->flags |= Exception::kNotCatchable;
    throwException(exception);
}

void PlayerAvmCore::checkInterrupt(Toplevel* toplevel)
{
    const uintptr_t reason = __atomic_exchange_n(&interruptReason, uintptr_t{0}, __ATOMIC_ACQ_REL);
    if (reason)
        handleInterrupt(toplevel, static_cast<int32_t>(reason));
}

void PlayerAvmCore::startScriptTimer()
{
    m_watchdog->timer().armIfIdle(getElapsedMilliseconds());
}

void PlayerAvmCore::pauseScriptTimer()
{
    m_watchdog->timer().pause(getElapsedMilliseconds());
}

void PlayerAvmCore::resumeScriptTimer()
{
    m_watchdog->timer().resume(getElapsedMilliseconds());
}

void PlayerAvmCore::stopScriptTimer()
{
    m_watchdog->timer().disarm();
}

void PlayerAvmCore::setScriptTimeLimit(int32_t milliseconds)
{
    m_watchdog->timer().setTimeLimit(milliseconds);
}

void PlayerAvmCore::setScriptTimeoutSuspended(bool suspended)
{
    m_watchdog->timer().setSuspended(suspended);
}

ScriptTimerBlock& PlayerAvmCore::scriptTimer()
{
    return m_watchdog->timer();
}

std::shared_ptr<ScriptTimerBlock> PlayerAvmCore::scriptTimerBlock() const
{
    return m_watchdog->block();
}

void PlayerAvmCore::stackOverflow(Toplevel* toplevel)
{
    if (m_stackOverflowDepth > 0 || !toplevel)
        return;
    ++m_stackOverflowDepth;
    Atom error = kNullObjectAtom;
    {
        struct Depth {
            int32_t& depth;
            ~Depth() { --depth; }
        } guard{m_stackOverflowDepth};
        String* message = getErrorMessage(kStackOverflowError);
        Atom argv[2] = {kNullObjectAtom, message ? message->toAtom() : kNullObjectAtom};
        ClassClosure* cls = toplevel->apiClass(kStackOverflowErrorClassId);
        if (!cls)
            cls = toplevel->errorClass();
        error = cls->construct(1, argv);
    }
    throwException(Exception::create(this, error));
}

int32_t PlayerAvmCore::languageIndex()
{
    // The platform language is English, the one row of the language table.
    if (languageIndexCache < 0)
        languageIndexCache = 0;
    return languageIndexCache;
}

String* PlayerAvmCore::getErrorMessage(int32_t id)
{
    if (!debugger)
        return AvmCore::getErrorMessage(id);
    const char* text = findPlayerErrorText(id, languageIndex());
    if (!text)
        return AvmCore::getErrorMessage(id);
    String* decoded = decodeUtf8ToString(reinterpret_cast<const uint8_t*>(text), -1, String::kAutoWidth, true, false);
    String* prefix = concatStringsOrNull(newStringFromConstantCString("Error #"), internIntString(id));
    if (!decoded)
        return prefix;
    return concatStringsOrNull(concatStringsOrNull(prefix, newStringFromConstantCString(": ")), decoded);
}

// ---- Closures by name

MethodClosure* PlayerAvmCore::closureByName(ScriptObject* object, const char* name, int mode)
{
    if (!object || !name)
        return nullptr;
    String* interned = internLatin1(name, static_cast<int32_t>(std::strlen(name)));
    VTable* vtable = object->vtable;
    Traits* traits = vtable->traits;
    // Declared names are public, at whatever API version declared them.
    Multiname multiname(publicNamespaces, interned);
    Traits* declarer = nullptr;
    const uint32_t binding = traits->getBindings()->findBindingAndDeclarer(multiname, declarer);
    if (binding == kBindingAmbiguous)
        return nullptr;
    const uint32_t kind = bindingKind(binding);
    Toplevel* toplevel = vtable->toplevel;
    auto* cls = static_cast<MethodClosureClass*>(toplevel ? toplevel->methodClosureClass.value() : nullptr);
    if (!cls)
        return nullptr;
    uint32_t index = bindingIndex(binding);
    switch (mode) {
    case 0:
        if (kind != kBindMethod && !bindingHasGetter(binding))
            return nullptr;
        break;
    case 1:
        if (kind != kBindMethod)
            return nullptr;
        break;
    default:
        if (!bindingHasGetter(binding))
            return nullptr;
        break;
    }
    return cls->createBound(vtable->methodEnv(index), object->toAtom());
}

MethodClosure* PlayerAvmCore::findMethodClosureByName(ScriptObject* object, const char* name)
{
    return closureByName(object, name, 0);
}

MethodClosure* PlayerAvmCore::findStrictMethodClosureByName(ScriptObject* object, const char* name)
{
    return closureByName(object, name, 1);
}

MethodClosure* PlayerAvmCore::findGetterClosureByName(ScriptObject* object, const char* name)
{
    return closureByName(object, name, 2);
}

// ---- Strings of the classic model

String* PlayerAvmCore::newStringFromStringRep16(StringRep16* rep)
{
    if (!rep || rep->isEmpty())
        return kEmptyString;
    const uint16_t* units = rep->chars();
    if (!units)
        return kEmptyString;
    return newStringFromUtf16(units, rep->length());
}

// ---- Security callout

void PlayerAvmCore::checkCallerPermission(const char* operation, ScriptObject* callerDomain)
{
    if (!m_securityCallout)
        return;
    String* text = internLatin1(operation, static_cast<int32_t>(std::strlen(operation)));
    const Atom refusal = m_securityCallout->checkOperation(text, callerDomain);
    if (refusal == 0 || refusal == kNullObjectAtom)
        return;
    throwAtom(refusal);
}

namespace {

// The UTF-8 text of a string, for the URL parser.
std::string utf8Of(AvmCore* core, String* text)
{
    StringBuffer buffer(core);
    buffer.writeString(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace

bool PlayerAvmCore::mapUrl(const UrlResolution& url, UrlResolution& out)
{
    if (!m_securityCallout)
        return false;
    const char* text = url.url();
    String* mapped = m_securityCallout->mapUrlText(newStringFromUtf8CString(text));
    if (!mapped)
        return false;
    out.set(utf8Of(this, mapped).c_str(), nullptr, true);
    return true;
}

bool PlayerAvmCore::mapNamedUrl(const char* name, const char* url, UrlResolution& out)
{
    if (!m_securityCallout || !name || !url)
        return false;
    String* mapped = m_securityCallout->mapNamedUrlText(newStringFromUtf8CString(name), newStringFromUtf8CString(url));
    if (!mapped)
        return false;
    out = UrlResolution();
    out.set(utf8Of(this, mapped).c_str(), nullptr, true);
    return true;
}

// ---- Listeners for "allComplete"

void PlayerAvmCore::addAllCompleteListener(ScriptObject* dispatcher)
{
    if (!debugger || !dispatcher)
        return;
    m_allCompleteListeners.add(dispatcher);
}

uint32_t PlayerAvmCore::allCompleteListenerCount() const
{
    return m_allCompleteListeners.length();
}

ScriptObject* PlayerAvmCore::allCompleteListener(uint32_t index) const
{
    return index < m_allCompleteListeners.length() ? m_allCompleteListeners.get(index) : nullptr;
}

// ---- Accessors the natives call

CorePlayer* PlayerAvmCore::corePlayerOf(ScriptObject* object)
{
    if (!object || !object->vtable)
        return nullptr;
    return PlayerAvmCore::of(object->vtable->traits->core())->corePlayer();
}

CorePlayer* PlayerAvmCore::corePlayerOf(ClassClosure* cls)
{
    return corePlayerOf(static_cast<ScriptObject*>(cls));
}

// ---- Application strings, exit, pause and resume

void PlayerAvmCore::setAppString1(String* text)
{
    m_appString1 = text;
}

void PlayerAvmCore::setAppString2(String* text)
{
    m_appString2 = text;
}

void PlayerAvmCore::exitProcess(int32_t status)
{
    if (m_exitHook) {
        m_exitHook(status, m_exitContext);
        return;
    }
    std::exit(status);
}

void PlayerAvmCore::pausePlayer()
{
    if (m_player)
        m_player->pause();
}

void PlayerAvmCore::resumePlayer()
{
    if (m_player)
        m_player->resume();
}

// ---- Guarded calls

Atom PlayerAvmCore::constructFromNative(ClassClosure* cls, int32_t argc, Atom* argv)
{
    m_nativeConstruction = true;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(this);
    Atom made = kNullObjectAtom;
    try {
        made = cls->construct(argc, argv);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        m_nativeConstruction = false;
        throwException(exception);
    }
    frame.endTry();
    m_nativeConstruction = false;
    return made;
}

int32_t PlayerAvmCore::checkNativeConstruction(Toplevel* toplevel, Traits* traits)
{
    if (m_nativeConstruction) {
        m_nativeConstruction = false;
        return 0;
    }
    toplevel->throwArgumentErrorArgs1(kCantInstantiateError, typeNameForError(traits));
}

// ---- Error texts

String* PlayerAvmCore::formatErrorMessage(int32_t id, String* a1, String* a2, String* a3, String* a4, String* a5,
                                          String* a6)
{
    String* message = getErrorMessage(id);
    if (!message)
        return kEmptyString;
    if (!debugger)
        return message;
    // The message in UTF-8, then its characters copied with the
    // placeholders filled: %1-%3 by their argument (nothing for a null one);
    // %4-%6 only when argument 3 is present, then by their argument or
    // "(null)"; '%' and any other character both go; a final '%' stays.
    StringBuffer source(this);
    source.writeString(message);
    const char* text = source.c_str();
    const int32_t length = source.length();
    String* const arguments[6] = {a1, a2, a3, a4, a5, a6};
    StringBuffer out(this);
    for (int32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\0')
            continue;
        if (c != '%') {
            out.writeChar(c);
            continue;
        }
        if (i + 1 >= length) {
            out.writeChar(c);
            continue;
        }
        const char next = text[++i];
        if (next >= '1' && next <= '3') {
            if (String* argument = arguments[next - '1'])
                out.writeString(argument);
        } else if (next >= '4' && next <= '6' && a3) {
            out.writeNullableString(arguments[next - '1']);
        }
    }
    return out.toString();
}

void PlayerAvmCore::throwPlayerError(ClassClosure* errorClass, int32_t id, String* a1, String* a2, String* a3,
                                     String* a4, String* a5, String* a6)
{
    String* message = formatErrorMessage(id, a1, a2, a3, a4, a5, a6);
    Atom argv[3] = {kNullObjectAtom, message->toAtom(), intToAtom(id)};
    throwAtom(errorClass->construct(2, argv));
}

// ---- Uncaught errors and the console

void PlayerAvmCore::reportUncaughtError(Exception* thrown, Toplevel* toplevel, SecurityContext* context)
{
    if (m_uncaughtReportDepth > 0 || !thrown)
        return;
    ++m_uncaughtReportDepth;
    struct Depth {
        int32_t& depth;
        ~Depth() { --depth; }
    } guard{m_uncaughtReportDepth};

    const Atom value = thrown->atom;
    if (toplevel && m_scriptTerminated) {
        ClassClosure* timeout = toplevel->apiClass(kScriptTimeoutErrorClassId);
        if (timeout && isInstanceOf(value, timeout))
            return;
    }
    // Script that listens for uncaught errors may handle it.
    if (toplevel && m_uncaughtErrorListeners >= 1) {
        auto* playerToplevel = PlayerToplevel::of(toplevel);
        if (!context) {
            auto* code = static_cast<PlayerCodeContext*>(playerToplevel->codeContext());
            context = code ? code->securityContext() : nullptr;
        }
        if (context && !EventDispatcherObject::raiseUncaughtError(this, playerToplevel, context, nullptr, value))
            return;
    }
    if (toplevel && isInstanceOf(value, toplevel->verifyErrorClass()))
        m_verifyErrorReported = true;

    const bool detailed = debugger != nullptr;
    String* valueText = nullptr;
    String* traceText = nullptr;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatchAndDrop;
    frame.beginTry(this);
    try {
        valueText = value == kNullObjectAtom ? nullptr : atomToString(value);
        if (detailed && thrown->stackTrace)
            traceText = thrown->stackTrace->format(this);
        if (!(detailed && (thrown->flags & Exception::kSeenByDebugger))) {
            console.writeNullableString(valueText).writeChar('\n');
            if (detailed && thrown->stackTrace)
                console.writeNullableString(traceText).writeChar('\n');
        }
    } catch (const ScriptErrorUnwind&) {
        // An error while reporting an error is dropped.
        frame.beginCatch();
        return;
    }
    frame.endTry();
    if (!detailed)
        return;
    StringBuffer text(this);
    text.writeNullableString(valueText).writeChar('\n');
    if (thrown->stackTrace)
        text.writeNullableString(traceText).writeChar('\n');
    debugOutput(text.c_str(), text.length());
}

void PlayerAvmCore::reportUncaughtErrorInContext(Exception* thrown, SecurityContext* context, Toplevel* toplevel)
{
    SecurityDomain* domain = context ? context->securityDomain(0) : nullptr;
    auto* domainToplevel = domain ? static_cast<PlayerToplevel*>(domain->globalObject()) : nullptr;
    reportUncaughtError(thrown, domainToplevel ? domainToplevel : toplevel, context);
}

void PlayerAvmCore::writeConsoleLine(const char* text)
{
    console.writeCString(text).writeChar('\n');
    if (!debugger)
        return;
    StringBuffer line(this);
    line.writeCString(text).writeChar('\n');
    debugOutput(line.c_str(), line.length());
}

void PlayerAvmCore::traceLine(const char* text, int32_t length)
{
    if (!m_traceOutput)
        return;
    m_traceOutput->write(text, length);
    m_traceOutput->write("\n", 1);
}

void PlayerAvmCore::debugOutput(const char* text, int32_t length)
{
    if (suppressErrorOutput || !m_debugOutput)
        return;
    m_debugOutput->write(text, length);
}

int32_t PlayerAvmCore::ConsoleLineStream::writeText(const char* text)
{
    return writeChars(text, -1);
}

int32_t PlayerAvmCore::ConsoleLineStream::write(const void* bytes, int32_t count)
{
    if (count <= 0)
        return 0;
    return writeChars(static_cast<const char*>(bytes), count);
}

int32_t PlayerAvmCore::ConsoleLineStream::writeChars(const char* text, int32_t count)
{
    int32_t i = 0;
    for (; count < 0 || i < count; ++i) {
        const char c = text[i];
        if (c == '\0')
            break;
        if (c != '\n') {
            m_line.push_back(c);
            continue;
        }
        m_core->traceLine(m_line.data(), static_cast<int32_t>(m_line.size()));
        m_line.clear();
    }
    return i;
}

}  // namespace tolvane
