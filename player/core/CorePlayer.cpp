#include "player/core/CorePlayer.h"

#include "media/sound/live/CoreMicrophoneManager.h"
#include "player/classic/natives/MovieClipLoader.h"
#include "vm/values/numbers/DoubleFormatting.h"

#include <cmath>
#include <string_view>
#include "player/core/tick/CoreSharedObjects.h"

#include "platform/localconnection/ClassicLocalConnection.h"

#include "platform/background/BackgroundWorkManager.h"
#include "platform/files/CTFileManager.h"
#include "platform/files/PlatformFileReference.h"
#include "platform/sockets/SocketRecord.h"
#include "player/classic/model/ClassicNames.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/loading/CrossDomainCache.h"
#include "player/core/globals/Profiler.h"
#include "player/core/globals/SettingsManager.h"
#include "player/security/OSXFileManager.h"
#include "player/core/render/GradRampHashTable.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/Window.h"
#include "player/foundation/platform/LocalSecurityEnforcement.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/foundation/tables/ScriptNameHashTable.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/REdge.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/FixedAlloc.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/SystemAlloc.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <unordered_map>

void* CorePlayer::operator new(size_t size)
{
    return ::operator new(size);
}

void CorePlayer::operator delete(void* memory)
{
    ::operator delete(memory);
}

CorePlayer* CorePlayer::create(CoreGlobals* globals, Krgc::GC* gc)
{
    auto* player = new CorePlayer(globals, gc);
    if (player->m_enteredRuntime)
        return player;
    // The heap had aborted: the player never entered the runtime and goes
    // at once.
    deleteSelf(player);
    return nullptr;
}

CorePlayerState::CorePlayerState(CoreGlobals* globals, Krgc::GC* gc)
    : Krgc::GCRoot(gc, nullptr, 0),
      DisplayPlayer(gc, static_cast<DisplayListServices*>(this), static_cast<DisplayPlayerServices*>(this)),
      RasterPlayer(static_cast<RasterPlayerServices*>(this)),
      m_glob(globals),
      m_gc(gc)
{
}

// The fields go in the reverse of their order, after ~CorePlayer has
// released what the player owns.
CorePlayerState::~CorePlayerState() = default;

int32_t CorePlayerState::formatNumberText(double value, char16_t* out, int32_t capacity) const
{
    if (!out || !std::isfinite(value))
        return 0;
    // 15 significant digits as toPrecision writes them, without the zeros
    // that only pad the precision ("1.00000000000000" is "1").
    const tolvane::DoubleText text = tolvane::formatDouble(value, tolvane::kFormatPrecision, 15);
    const std::string_view all = text.view();
    const size_t exponent = all.find('e');
    std::string_view mantissa = all.substr(0, exponent);
    if (mantissa.find('.') != std::string_view::npos) {
        while (!mantissa.empty() && mantissa.back() == '0')
            mantissa.remove_suffix(1);
        if (!mantissa.empty() && mantissa.back() == '.')
            mantissa.remove_suffix(1);
    }
    const std::string_view tail = exponent == std::string_view::npos ? std::string_view() : all.substr(exponent);
    const int32_t length = static_cast<int32_t>(mantissa.size() + tail.size());
    if (length > capacity)
        return 0;
    int32_t at = 0;
    for (const std::string_view part : {mantissa, tail}) {
        for (const char c : part)
            out[at++] = static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return length;
}

CorePlayer::CorePlayer(CoreGlobals* globals, Krgc::GC* gc) : CoreGlyphAnswers(globals, gc)
{
    // The root covers the heap references this record adds; the bases root
    // their own.
    setRange(&m_rooted, sizeof(m_rooted));
    // purgeStringCaches runs the base's intern sweep from this player's hook.
    detachInternSweepHook();
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
        heap->addOOMCallback(this);
    if (m_glob) {
        m_glob->acquire();
        m_glob->registerPlayer(this);
        // The player's streams are URL streams of the message manager.
        m_glob->asyncManager().setURLStreamHooks(URLStream::hooks());
    }
    buildGlobalsServices();
    // The window's static text in device fonts is drawn by the player's
    // device-text hook.
    if (DisplayList* list = mainDisplayList())
        list->deviceStaticText = 1;
    m_debugger.bind(this);
    m_localSecurityEnforcement = std::make_unique<LocalSecurityEnforcement>();
    m_securityContexts = std::make_unique<SecurityContextTable>(*this);
    m_policyFileManager = std::make_unique<PolicyFileManager>(*this);
    m_sharedObjects = std::make_unique<CoreSharedObjects>(this);
    m_startTime = getElapsedMilliseconds();
    m_media = std::make_shared<MediaTiming>(this);
    m_intervalMgr = std::make_unique<IntervalMgr>(this);
    m_mediaThread = std::make_unique<TSafeThread>();
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (heap && heap->status() == Krgc::kMemoryAbort)
        return;
    enterAndBuild();
    // Script runs for no movie until a scope installs one; the player's
    // own scope is left when it goes.
    m_strictModeManager.enter(this, nullptr);
}

void CorePlayer::enterAndBuild()
{
    Krgc::HeapEntryFrame frame;
    const bool built = frame.run([&] {
        Krgc::GCAutoEnter enterCollector(m_gc);
        // No script core exists yet (createVmCore makes it later), so no
        // core guard is entered here.
        [[maybe_unused]] PlayerScopeGuard guard;
        if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
            heap->removeOOMCallback(this);
            heap->addOOMCallback(this);
        }
        m_versionWord = kRunningVersionWord;
        m_gcInterface = new GCInterface(m_gc, this);
        m_gradRampTable = std::make_unique<GradRampHashTable>(this, GradRampHashTable::kBuckets);
        m_edgeAlloc = std::make_unique<Krgc::FixedAlloc>(m_gc->heap(), sizeof(REdge), true);
        internNameAtoms();
        addPropertyNames();
        installArgumentsAccessor();
    });
    m_enteredRuntime = built;
}

CorePlayer::~CorePlayer()
{
    m_playerDestruction = 1;
    m_strictModeManager.leave();
    releaseClassicCallState();
    m_registeredClasses.clear();
    if (m_glob)
        m_glob->removePlayer(this);
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
        heap->removeOOMCallback(this);
    // A platform shutdown that already ran is not repeated.
    if (!m_shutDown)
        CorePlayer::shutdown();
    m_sharedObjects.reset();
    // Classic LocalConnection objects the collector frees after the player
    // find no player (also when the shut-down could not enter the heap).
    forgetClassicLocalConnectionPlayer(this);
    delete m_gcInterface;
    m_gcInterface = nullptr;
    // Intervals and shader jobs reach their script owners: they go before
    // the script core.
    m_shaderJobManager.reset();
    m_intervalMgr.reset();
    // The script core goes before the player's records it may refer to.
    destroyVmCore();
    // Movies the collector frees later find no player to give their
    // characters' bitmaps back to: the player gives those uses back now.
    releaseRemainingCharacterBitmaps();
    releaseRemainingJpegTables();
    releaseRemainingGlyphRecords();
    releaseListedNodeRecords();
    purgeTextScratchBuffer();
    while (SocketRecord* record = m_socketRecords) {
        m_socketRecords = record->next();
        delete record;
    }
    Krgc::systemFree(m_baseURL);
    m_rooted = Rooted{};
    releaseGlobalsServices();
    unlinkFromGC();
    if (m_glob)
        m_glob->release();
}

// ---- Names

void CorePlayer::internNameAtoms()
{
    // The pair between the 34 names and the 26 event names: the atoms of
    // "false" and "true", indexed by a boolean.
    m_rooted.booleanNames[0] = constantName(kNameFalse);
    m_rooted.booleanNames[1] = constantName(kNameTrue);
}

void CorePlayer::addPropertyNames()
{
    auto* table = new (m_gc) ScriptNameHashTable(16, foldedNameLink);
    m_rooted.propertyNames = table;
    for (int i = 0; i < kPropertyNameCount; ++i) {
        const ScriptAtom name = internName(kPropertyNames[i]);
        table->insert(static_cast<uintptr_t>(name.word()), static_cast<uintptr_t>(i + 1), false);
    }
}

int CoreHostPart::propertyNumber(ScriptAtom name)
{
    if (!m_rooted.propertyNames || name.typeCode() != ScriptAtom::kTypeName)
        return 0;
    uintptr_t number = 0;
    if (!m_rooted.propertyNames->get(static_cast<uintptr_t>(name.word()), &number, false))
        return 0;
    return static_cast<int>(number);
}

int CoreClassicAnswers::propertyIndexByName(ScriptAtom name)
{
    // The seam's indexes are 0-based (kPropertyTarget is 11), the table's
    // numbers start at 1.
    return propertyNumber(name) - 1;
}

// ---- Socket records

void CoreHostPart::addSocketRecord(SocketRecord* record)
{
    record->setNext(m_socketRecords);
    m_socketRecords = record;
}

bool CoreHostPart::removeSocketRecord(const void* scriptObject)
{
    SocketRecord* head = m_socketRecords;
    if (!head)
        return false;
    if (resolveSocketScriptHandle(head->handle()) == scriptObject) {
        m_socketRecords = head->next();
        delete head;
        return true;
    }
    for (SocketRecord* previous = head; SocketRecord* current = previous->next(); previous = current) {
        if (resolveSocketScriptHandle(current->handle()) != scriptObject)
            continue;
        const Krgc::GCWeakRef* weak = current->handle().weakRef;
        const bool alive = weak && weak->get();
        previous->setNext(current->next());
        current->setNext(nullptr);
        delete current;
        return alive;
    }
    return false;
}

void CoreHostPart::serviceSockets()
{
    SocketRecord* previous = nullptr;
    SocketRecord* record = m_socketRecords;
    while (record) {
        SocketRecord* next = record->next();
        const Krgc::GCWeakRef* weak = record->handle().weakRef;
        if (weak && !weak->get()) {
            if (previous)
                previous->setNext(next);
            else
                m_socketRecords = next;
            record->setNext(nullptr);
            delete record;
        } else {
            previous = record;
        }
        record = next;
    }
}

// ---- Collector hooks and the scratch surface

uint8_t* CoreHostPart::acquireTextScratchBuffer(uint64_t bytes)
{
    if (m_textScratchBufferInUse)
        return nullptr;
    if (!m_textScratchBuffer || m_textScratchBytes < bytes) {
        purgeTextScratchBuffer();
        m_textScratchBuffer = static_cast<uint8_t*>(Krgc::systemAlloc(bytes ? bytes : 1, 0));
        if (!m_textScratchBuffer)
            return nullptr;
        m_textScratchBytes = bytes;
        m_textScratchItem = new TextScratchBufferBitmapCacheItem(&m_bitmapCache, this);
        m_textScratchItem->bytes = bytes;
        m_bitmapCache.add(m_textScratchItem);
    }
    m_bitmapCache.touch(m_textScratchItem);
    m_textScratchBufferInUse = true;
    return m_textScratchBuffer;
}

void CoreHostPart::returnTextScratchBuffer()
{
    m_textScratchBufferInUse = false;
}

void CoreHostPart::purgeTextScratchBuffer()
{
    if (m_textScratchItem) {
        TextScratchBufferBitmapCacheItem* item = m_textScratchItem;
        m_textScratchItem = nullptr;
        if (item->isLinked())
            item->removeFromCache();
        delete item;
    }
    Krgc::systemFree(m_textScratchBuffer);
    m_textScratchBuffer = nullptr;
    m_textScratchBytes = 0;
    m_textScratchBufferInUse = false;
}

// ---- Virtual operations of the player

FileReferenceManager* CoreHostPart::createFileReferenceManager(FileReferencePlayerServices* services)
{
    return new PlatformFileReferenceManager(services);
}

void CoreHostPart::setPlayerOption(int kind)
{
    if (kind == 1)
        m_playerOption = 0;
}

// The window holds the view it shows; in this player a view is its display
// list, the stage record, whose root node carries the stage's script object.
coreplayer::View* CoreHostPart::windowView()
{
    return m_window ? m_window->view() : nullptr;
}

DisplayList* CoreHostPart::windowStageRecord()
{
    coreplayer::View* view = windowView();
    return view ? DisplayList::fromView(view) : nullptr;
}

tolvane::ScriptObject* CoreHostPart::windowScriptObject()
{
    DisplayList* list = windowStageRecord();
    SObject* root = list ? list->getRootNode() : nullptr;
    return root ? root->getScriptObject() : nullptr;
}

bool CoreHostPart::setInputMode(uint8_t mode)
{
    if (mode != 0 && !(mode & supportedInputModes()))
        return false;
    m_inputMode = mode;
    return true;
}

void CoreHostPart::queueHostCommand(const char* command, const char* args, bool flag)
{
    if (m_runningActions || m_hostCommandHolds > 0) {
        // Every command kept is delivered: a later one does not replace an
        // earlier one still waiting.
        m_pendingHostCommands.push_back({command ? command : "", args ? args : "", args != nullptr, flag});
        return;
    }
    deliverHostCommand(command, args, flag);
}

int CoreHostPart::deliverHostCommand(const char* command, const char* args, bool flag)
{
    handleHostCommand(command, args, flag);
    return 1;
}

void CoreHostPart::deliverPendingHostCommands()
{
    // A delivery may queue another command: it waits for the next turn.
    std::vector<PendingHostCommand> pending;
    pending.swap(m_pendingHostCommands);
    for (size_t i = 0; i < pending.size(); ++i) {
        if (m_runningActions || m_hostCommandHolds > 0) {
            m_pendingHostCommands.insert(m_pendingHostCommands.begin(), pending.begin() + static_cast<ptrdiff_t>(i),
                                         pending.end());
            return;
        }
        const PendingHostCommand& c = pending[i];
        deliverHostCommand(c.command.c_str(), c.hasArgs ? c.args.c_str() : nullptr, c.flag);
    }
}

void CoreSecurityAnswers::flushHostCommands()
{
    // Before a modal dialog holds the player, the commands content sent
    // reach the platform (even while actions are collected: the dialog may
    // keep the player for long); the ones a delivery queues, and any sent
    // while the dialog shows, wait for the resumption.
    std::vector<PendingHostCommand> pending;
    pending.swap(m_pendingHostCommands);
    ++m_hostCommandHolds;
    for (const PendingHostCommand& c : pending)
        deliverHostCommand(c.command.c_str(), c.hasArgs ? c.args.c_str() : nullptr, c.flag);
}

void CoreSecurityAnswers::resumeHostCommands()
{
    // An unbalanced resumption changes nothing.
    if (m_hostCommandHolds <= 0)
        return;
    --m_hostCommandHolds;
    // The commands held by the dialog go now, unless actions are still
    // being collected (the play step delivers them then) or another dialog
    // still holds the queue.
    deliverPendingHostCommands();
}

int CoreHostPart::handleHostCommand(const char*, const char*, bool)
{
    return 1;
}

bool CoreHostPart::viewClientQuery(int, int)
{
    return true;
}

bool CoreHostPart::viewClientRequest(int, int)
{
    return false;
}

void CoreHostPart::forwardStreamEvent(void*, int, int) {}

void CoreHostPart::restartStream(void*, int) {}

void CoreHostPart::hostPageURL(int* kind, const char** url)
{
    *kind = 1;
    *url = nullptr;
}

void CoreHostPart::hostPageURLAlt(int* kind, const char** url)
{
    *kind = 1;
    *url = nullptr;
}

const char* CoreHostPart::getLocalizedString(int)
{
    return "";
}

bool CoreHostPart::isFullScreenExitKey(const ZinthKey& key)
{
    return key.isSpecial && key.keyValue == kKeyEscape;
}

int32_t CoreSwfAnswers::maxBitmapWidth()
{
    return currentVersion() < 10 ? kClassicBitmapLimit : kBitmapLimit;
}

int32_t CoreSwfAnswers::maxBitmapHeight()
{
    return currentVersion() < 10 ? kClassicBitmapLimit : kBitmapLimit;
}

// ---- Lines answered from the player's own state

ASyncManager* CoreFoundationAnswers::asyncManager()
{
    return m_glob ? &m_glob->asyncManager() : nullptr;
}

int32_t CoreRasterAnswers::processorCount() const
{
    // The processors this process may run on (its affinity, as a container
    // or taskset leaves it), not all the machine has: render workers beyond
    // them only take turns on the same cores.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

int CoreClassicAnswers::rootMovieVersion() const
{
    ScriptPlayer* root = rootMovie();
    return root ? root->getVersion() : 0;
}

bool CoreClassicAnswers::mainMovieIsVersion8OrLater() const
{
    return rootMovieVersion() >= 8;
}

bool CoreClassicAnswers::runningActionContextIsLegacy() const
{
    return false;
}

bool CoreClassicAnswers::rootMovieMatchesNamesExactly() const
{
    return rootMovieVersion() >= 7;
}

coreplayer::View* CoreSwfAnswers::mainView()
{
    DisplayList* list = mainDisplayList();
    return list ? list->asView() : nullptr;
}

ScriptThread* CoreClassicAnswers::rootTimeline()
{
    return rootMovie();
}

void CoreHostPart::setLoaderRecord(ScriptPlayer* movie, MovieClipLoader* record)
{
    if (!movie) {
        delete record;
        return;
    }
    if (movie->m_loaderRecord != record)
        delete movie->m_loaderRecord;
    movie->m_loaderRecord = record;
}
