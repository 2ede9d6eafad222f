// The life of the globals' process-wide part: the first acquire builds it,
// the last release tears it down, and player creation holds a reference
// while it builds a player.
#include "player/core/classic/CharacterSetHandler.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/security/OSXFileManager.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

void CoreGlobals::setResourceFolder(const char* folder)
{
    m_resourceFolder = folder ? folder : "";
}

void CoreGlobals::acquire()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_users == 0)
        buildMembers();
    ++m_users;
}

void CoreGlobals::release()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_users <= 0)
        return;
    if (--m_users == 0)
        tearDownMembers();
}

void CoreGlobals::buildMembers()
{
    ++m_buildCount;
    m_oomListener = std::make_unique<OOMListener>(this);
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
        heap->addOOMCallback(m_oomListener.get());
    // Fresh defaults, then the two configuration files of the resource
    // folder (a missing folder or file leaves the defaults).
    resetConfiguration();
    m_heapAborted = false;
    m_configFolder.assignUtf8(m_resourceFolder.c_str());
    if (!m_resourceFolder.empty()) {
        OSXFileManager files(m_resourceFolder.c_str());
        readAdminConfig(&files, m_configFolder);
        readOemConfig(&files, m_configFolder);
    }
    if (!m_virtualGlobals)
        setVirtualGlobals(new VirtualGlobals, true);
    m_logFiles = std::make_unique<OSXFileManager>(m_resourceFolder.c_str());
    buildSoundMembers();
}

void CoreGlobals::tearDownMembers()
{
    tearDownSoundMembers();
    if (m_oomListener) {
        if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
            heap->removeOOMCallback(m_oomListener.get());
        m_oomListener.reset();
    }
    m_configFolder.setEmpty();
    m_adminTrust.clear();
    m_userTrust.clear();
    m_trustLoaded = false;
    m_charsets.reset();
    m_preloadList.clear();
    if (m_ownsVirtualGlobals)
        delete m_virtualGlobals;
    m_virtualGlobals = nullptr;
    m_ownsVirtualGlobals = false;
    m_logFiles.reset();
    m_config.logCategoryMask = 0;
}

void CoreGlobals::setVirtualGlobals(VirtualGlobals* globals, bool owned)
{
    if (m_ownsVirtualGlobals && m_virtualGlobals != globals)
        delete m_virtualGlobals;
    m_virtualGlobals = globals;
    m_ownsVirtualGlobals = globals && owned;
    if (globals) {
        globals->attachScreenDPI(&m_config.screenDPI);
        globals->attachCoreGlobals(this);
    }
}

CharacterSetHandler* CoreGlobals::getCharacterSetHandler()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_charsets)
        m_charsets = std::make_unique<CharacterSetHandler>();
    return m_charsets.get();
}

void CoreGlobals::createHeap()
{
    // The runtime creates the page heap on this platform; globals that own
    // it would start it with their own threshold.
    if (!m_ownsHeap)
        return;
    m_config.gcSettings.collectThreshold = 512;
}

CorePlayer* CoreGlobals::newPlayer(Krgc::GC* gc)
{
    return new CorePlayer(this, gc);
}

CorePlayer* CoreGlobals::createPlayer(Krgc::GC* gc)
{
    // Under the process entry lock, as the audio thread enters.
    m_processEntryLock.lock();
    if (!Krgc::GCHeap::instance())
        createHeap();
    m_processEntryLock.unlock();
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (!heap || Krgc::GCHeap::mustNotEnter() || heap->status() == Krgc::kMemoryAbort)
        return nullptr;
    CorePlayer* player = nullptr;
    Krgc::GC* made = nullptr;
    Krgc::HeapEntryFrame frame;
    const bool entered = frame.run([&] {
        // Creation's own reference, given back also when an abort unwinds
        // the construction (the player takes its own reference).
        struct Reference {
            CoreGlobals* globals;
            explicit Reference(CoreGlobals* g) : globals(g) { globals->acquire(); }
            ~Reference() { globals->release(); }
        } reference(this);
        if (!gc)
            gc = made = new Krgc::GC(heap, m_config.gcSettings.incremental ? 3 : 4);
        m_heapAborted = false;
        player = newPlayer(gc);
    });
    if (!entered || !player || !player->enteredRuntime() || m_heapAborted) {
        // The heap aborted while the player was built: nothing is handed out.
        if (player)
            CorePlayer::deleteSelf(player);
        delete made;
        return nullptr;
    }
    if (made)
        m_ownedCollectors[player] = made;
    return player;
}

void CoreGlobals::destroyPlayer(CorePlayer* player)
{
    if (!player)
        return;
    Krgc::GC* collector = nullptr;
    auto found = m_ownedCollectors.find(player);
    if (found != m_ownedCollectors.end()) {
        collector = found->second;
        m_ownedCollectors.erase(found);
    }
    CorePlayer::deleteSelf(player);
    delete collector;
}

void CoreGlobals::OOMListener::memoryStatusChange(int, int newStatus)
{
    if (newStatus == Krgc::kMemoryAbort)
        m_globals->m_heapAborted = true;
    else if (newStatus == Krgc::kMemorySoftLimit)
        m_globals->handleMemoryPressure();
}
