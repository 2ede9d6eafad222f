// The end of a player's content in three depths: unloading (every level and
// timeline goes, the player stays usable), shutdown (the media thread and
// what the player owns are released) and destruction. Also the quit check,
// levels and the unloading of one level or timeline.
//
// Each owner the steps release (interval timers, the settings manager, the
// external-interface callbacks, shader jobs, cameras, microphones; later
// shared objects, net connections, the sound mixer's channels, the local
// connections, the debugger) is released only when the player has it;
// absentShutdownOwners lists the steps that found none.
#include "platform/background/BackgroundWorkManager.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"

#include "media/sound/live/CoreMicrophoneManager.h"
#include "player/core/tick/CoreSharedObjects.h"
#include "player/core/globals/SettingsManager.h"
#include "player/classic/model/EditTextTable.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/PointerArray.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "text/glyphs/Pellior.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

namespace {

// The classic property indexes of the root node's reset (0-based).
constexpr int kPropertyXScale = 2;
constexpr int kPropertyYScale = 3;
constexpr int kPropertyRotation = 10;

// The owners the shutdown and unload steps release when present, in the
// order of the steps. Each is present once its owner's work exists.
struct OwnerStep {
    const char* step;
    bool (*present)(const CorePlayer&);
};

const OwnerStep kOwnerSteps[] = {
    {"network detector", [](const CorePlayer&) { return false; }},
    {"external-interface data", [](const CorePlayer& p) { return p.externalInterfaceData() != nullptr; }},
    {"shader job manager", [](const CorePlayer& p) { return p.m_shaderJobManager != nullptr; }},
    {"interval timers", [](const CorePlayer& p) { return p.intervalManager() != nullptr; }},
    {"debugger connection", [](const CorePlayer&) { return false; }},
    {"settings manager", [](const CorePlayer& p) { return p.m_settingsManager != nullptr; }},
    {"camera manager", [](const CorePlayer& p) { return p.existingCameras() != nullptr; }},
    {"microphone manager", [](const CorePlayer& p) { return p.existingMicrophoneManager() != nullptr; }},
    {"shared-object list", [](const CorePlayer& p) { return p.m_sharedObjects != nullptr; }},
    {"net connections", [](const CorePlayer&) { return false; }},
    {"file-reference manager", [](const CorePlayer&) { return false; }},
    {"local-connection managers", [](const CorePlayer&) { return false; }},
    // Present once the player has made a channel (its sound services exist).
    {"sound mixer channels", [](const CorePlayer& p) { return p.hasSoundServices(); }},
    {"URL stream queue", [](const CorePlayer& p) { return p.urlStreamQueue() != nullptr; }},
};

// The list's broadcast tables: the frame listeners, the "render"
// registrations and the contexts that asked for a "render" event. Their
// entries belonged to the content that registered them.
void emptyListTables(DisplayList* list)
{
    if (!list)
        return;
    for (PointerArray* table : {&list->enterFrameListeners, &list->frameConstructedListeners,
                                &list->exitFrameListeners, &list->renderListeners, &list->renderRequesters}) {
        while (table->count())
            table->pop();
    }
}

}  // namespace

std::vector<const char*> CoreTickPart::absentShutdownOwners() const
{
    std::vector<const char*> absent;
    for (const OwnerStep& step : kOwnerSteps) {
        if (!step.present(self()))
            absent.push_back(step.step);
    }
    return absent;
}

// ---- Quit

bool CoreTickPart::checkQuit()
{
    if (m_inIntervalRun)
        return false;
    // The core asked to exit: the request stands, nothing is sent or
    // unloaded.
    if (m_exitRequested)
        return quitRequested();
    if (!quitRequested())
        return false;
    if (!m_quitSent) {
        m_quitSent = true;
        handleHostCommand(kQuitCommand, nullptr, true);
        unloadAll(true);
    }
    return true;
}

// ---- Unloading

void CoreTickPart::unloadAll(bool quitting)
{
    if (mustDestroyAfterAbort()) {
        destroyAfterAbort();
        return;
    }
    if (Krgc::GCHeap::mustNotEnter())
        return;
    Krgc::HeapEntryFrame frame;
    // An abort here unwinds to the frame; the next entry destroys the
    // player.
    frame.run([&] {
        Krgc::GCAutoEnter enterCollector(m_gc);
        [[maybe_unused]] PlayerScopeGuard guard;
        const bool suppressResize = m_suppressResize;
        m_suppressResize = true;
        m_quitting = quitting;

        m_actionHold = false;
        if (m_runningActions || insideScriptExecution())
            m_scriptsAborted = true;

        // The host's callbacks registered by the content go with it.
        if (ExternalInterfaceGlobalData* external = externalInterfaceData())
            external->clearCallbacks();
        // The settings read for this content are read again for the next.
        if (m_settingsManager)
            m_settingsManager->releaseCache();

        // The message hub drops the player's clients (their work is
        // cancelled and their queued messages dropped).
        if (ASyncManager* hub = asyncManager())
            hub->shutdownPlayer(this);
        // The mixer stops the player's channels, and queued completions go
        // undelivered.
        stopSoundMix();
        // Queued URL requests are dropped and open URL streams cancelled
        // (the queue itself stays for the next content).
        processLoadResults(true);

        DisplayList* list = mainDisplayList();
        SObject* root = list ? list->getRootNode() : nullptr;
        if (root && !m_shuttingDown && !quitting) {
            setNodeProperty(root, kPropertyRotation, 0);
            setNodeProperty(root, kPropertyXScale, 100);
            setNodeProperty(root, kPropertyYScale, 100);
        }

        // The movies' interval timers end with them.
        if (m_intervalMgr) {
            for (ScriptPlayer* movie = rootMovie(); movie; movie = movie->m_nextLevelMovie)
                m_intervalMgr->removeIntervalsOfMovie(movie);
        }
        // Every level's node leaves the display list; the nodes and movies
        // go with a later collection, which may come when the player has
        // gone: what the nodes own (bitmaps, text settings) goes back now.
        releaseListedNodeRecords();
        clearDisplayListNodes(list, true);
        // The listeners the content registered on the main list go with it:
        // none of them is told of the next content's frames (objects the
        // script core still holds would otherwise go on hearing them).
        emptyListTables(list);
        // The text fields bound to variables went with the content.
        editTextTable().removeAll();
        if (ScriptPlayer* movie = rootMovie())
            movie->m_nextLevelMovie = nullptr;
        m_newTimelines.clear();
        while (m_loadedMovies.m_head)
            m_loadedMovies.remove(m_loadedMovies.m_head->thread);
        setRootMovie(nullptr);

        m_mouseState = -1;
        m_mouseRecordTarget = nullptr;
        m_mouseRecordTime = 0;
        // The pointer's nodes (over, pressed, last clicked) belonged to the
        // content that went.
        m_pointerRefs = PointerRefs{};
        m_lastClickTime = 0;
        m_savedRollChain.reset();
        m_started = false;
        m_rootMovieStarted = false;
        // The movies that scripts ran for went with the content: the next
        // content's scripts install their own. A script still running here
        // (its actions are aborted) gets its saved movies back, or the new
        // root, when its scope ends.
        setActiveMovie(nullptr);
        setExecutingMovie(nullptr);
        if (!quitting)
            relayoutViews(0);
        m_suppressResize = suppressResize;
    });
}

ScriptPlayer* CoreSwfAnswers::findMovieByLevel(int32_t level)
{
    int32_t steps = 0;
    for (ScriptPlayer* movie = rootMovie(); movie; movie = movie->m_nextLevelMovie) {
        if (movie->m_layer == level)
            return movie;
        // A damaged chain that loops ends the search.
        if (++steps > 1 << 20)
            break;
    }
    return nullptr;
}

ScriptPlayer* CoreSwfAnswers::createLevelMovie(int32_t level, coreplayer::View* view)
{
    // The chain of levels hangs from the root movie: without one, only
    // level 0 (which becomes the root) can be made.
    ScriptPlayer* root = rootMovie();
    if (!root && level != 0)
        return nullptr;
    auto* movie = new (m_gc) ScriptPlayer(this);
    ScriptThread::attachToPlayer(movie, this);
    movie->m_layer = level;
    movie->m_isLevelMovie = 1;
    ScriptThread::setDisplayList(movie, view, false);
    if (!root) {
        setRootMovie(movie);
        return movie;
    }
    // The chain stays in level order.
    ScriptPlayer* previous = root;
    while (previous->m_nextLevelMovie && previous->m_nextLevelMovie->m_layer < level)
        previous = previous->m_nextLevelMovie;
    movie->m_nextLevelMovie = previous->m_nextLevelMovie;
    previous->m_nextLevelMovie = movie;
    return movie;
}

ScriptThread* CoreClassicAnswers::createGlobalsHolder()
{
    // A movie of the player's own, outside the level chain, on the main
    // display list at the depth every scope search passes over; it lives
    // only while the classic globals are built under its context.
    auto* holder = new (m_gc) ScriptPlayer(this);
    ScriptThread::attachToPlayer(holder, this);
    DisplayList* list = mainDisplayList();
    ScriptThread::setDisplayList(holder, list ? list->asView() : nullptr, false);
    holder->m_layer = ClassicPlayer::kGlobalsHolderDepth;
    return holder;
}

void CoreClassicAnswers::deleteGlobalsHolder(ScriptThread* holder)
{
    // The holder leaves the player's timelines and takes its script object
    // with it; the context it lent stays in the table for the globals.
    delete holder;
}

SObject* CoreClassicAnswers::levelRootNode(int32_t level)
{
    ScriptPlayer* movie = findMovieByLevel(level);
    return movie ? movie->rootNode() : nullptr;
}

ScriptPlayer* CoreTickPart::openLevel(DisplayList* list, int32_t level, bool keep, bool create)
{
    if (level > kHighestOpenLevel && !create)
        return nullptr;
    ScriptPlayer* movie = findMovieByLevel(level);
    if (movie && level == 0 && !keep && !m_suppressResize) {
        unloadAll(false);
        movie = nullptr;
    }
    if (movie || !create)
        return movie;
    // A new level's movie is made by the SWF layer's level factory.
    return createLevelMovie(level, list ? list->asView() : nullptr);
}

void CoreTickPart::unloadLevel(ScriptPlayer* movie)
{
    if (!movie) {
        unloadAll(false);
        return;
    }
    ScriptPlayer* root = rootMovie();
    if (movie == root) {
        unloadAll(false);
        return;
    }
    for (ScriptPlayer* previous = root; previous; previous = previous->m_nextLevelMovie) {
        if (previous->m_nextLevelMovie == movie) {
            previous->m_nextLevelMovie = movie->m_nextLevelMovie;
            movie->m_nextLevelMovie = nullptr;
            break;
        }
    }
    if (m_intervalMgr)
        m_intervalMgr->removeIntervalsOfMovie(movie);
    // A level still loading leaves the loading movies.
    if (m_loadedMovies.contains(movie))
        m_loadedMovies.remove(movie);
    // The level stops for good: it would make its root node again on its
    // next frame.
    movie->m_flags |= ScriptThread::kFlagUnloaded;
    m_newTimelines.remove(movie);
    if (SObject* node = movie->rootNode(); node && node->parent)
        DisplayList::removeChild(this, node, false);
}

void CoreTickPart::unloadTimeline(SObject* node, int /*flags*/)
{
    if (!node)
        return;
    for (ScriptPlayer* movie = rootMovie(); movie; movie = movie->m_nextLevelMovie) {
        if (movie->rootNode() == node) {
            unloadLevel(movie);
            return;
        }
    }
    if (node->parent)
        DisplayList::removeChild(this, node, false);
}

void CoreTickPart::clearDisplayListNodes(DisplayList* list, bool notifyFocus)
{
    SObject* root = list ? list->getRootNode() : nullptr;
    if (!root)
        return;
    // Without focus events the focus is cleared before the nodes go, so no
    // removal finds a focused node to tell about.
    if (!notifyFocus)
        list->reset(false);
    while (SObject* child = root->firstChild)
        DisplayList::removeChild(this, child, false);
    list->reset(notifyFocus);
}

// ---- Shutdown

void CoreTickPart::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_shuttingDown = true;

    // The mixer lets go of the player's channels first: the audio thread
    // wakes the media thread when a sound ends.
    stopSoundMix();
    // The media thread is stopped before anything it could use goes.
    stopMediaThread();
    releaseDisplayCanvas();
    // Nothing draws text any more: the distance-field renderer goes.
    pellior::deletePelliorInstance(this);

    auto release = [&] {
        Krgc::GCAutoEnter enterCollector(m_gc);
        // Pending shader jobs go without result or event; the workers stop.
        if (ExternalInterfaceGlobalData* external = externalInterfaceData())
            external->clearCallbacks();
        if (m_shaderJobManager)
            m_shaderJobManager->shutdown();
        // The shared objects write what they hold (while background work
        // may still be writing other files) and go.
        if (m_sharedObjects)
            m_sharedObjects->closeAll();
        // The camera instances go with their classic objects (their Video
        // objects let go of them); a camera no player uses stops capturing.
        m_cameras.reset();
        // The microphone instances go with their classic objects; a device
        // no player uses stops capturing.
        m_microphones.reset();
        // The RTMP connections close and go once their transports stopped.
        self().closeRtmpConnections();
        // Background work is cancelled; its worker leaves before anything
        // a job holds goes.
        if (BackgroundWorkManager* work = backgroundWorkManager) {
            work->stop();
            work->waitForThread();
        }
        // The local connection managers unregister this player's names and
        // let go of the block.
        self().destroyLocalConnectionManagers();
        // The file reference manager cancels a dialog still up, stops its
        // dialog, load and save threads and lets go of the owners.
        self().destroyFileReferenceManager();
        if (m_intervalMgr) {
            TMutexLocker lock(m_mediaLock);
            m_intervalMgr->removeAll();
        }
        m_activeSecurityContext = nullptr;
        m_executingSecurityContext = nullptr;
        if (m_settingsManager) {
            m_settingsManager->onShutdown();
            m_settingsManager->releaseCache();
            m_settingsManager.reset();
        }
        // Queued URL requests are dropped, open URL streams cancelled, and
        // the stream queue goes.
        processLoadResults(true);
        m_urlStreamQueue.reset();
        // Streams still waiting for a security decision go unsent.
        m_pendingStreams.clear();
        if (ASyncManager* hub = asyncManager()) {
            // Messages queued since the clients were dropped go too.
            hub->shutdownPlayer(this);
            processLoadResults();
            hub->deleteFinishedClients(this);
        }
        if (m_securityContexts) {
            m_securityContexts->deleteNameTablesAndDropPending();
            m_securityContexts->clearGlobalObjects();
            m_securityContexts->clearRootLinks();
        }
        // The policy files go with the requests waiting for them; a fresh
        // empty keeper answers anyone who still asks.
        if (m_policyFileManager)
            m_policyFileManager = std::make_unique<PolicyFileManager>(*this);
        // The text fields bound to variables went with the content.
        editTextTable().removeAll();
        freeRenderAllocators();
        // The display list's nodes leave it: what each owns goes back first,
        // then they are detached for the collector with the focus cleared
        // and no focus events sent (the shutdown may run from a destructor,
        // when no script may be told anything).
        releaseListedNodeRecords();
        clearDisplayListNodes(mainDisplayList(), false);
        freeDeadScripts();
        // The action lists go with the contexts still open; both argument
        // stacks are emptied and their item arrays leave the collector's
        // roots, so nothing queued or pushed outlives the shutdown.
        deleteActionLists();
        argumentStack().releaseItems();
        if (m_secondScriptStack)
            m_secondScriptStack->releaseItems();
        // Completions queued since the mixer let go are released.
        stopSoundMix();
    };
    // Shutdown from the platform runs outside any entry: it makes its own.
    if (Krgc::HeapEntryFrame::current() || Krgc::GCHeap::mustNotEnter()) {
        if (!Krgc::GCHeap::mustNotEnter())
            release();
        return;
    }
    Krgc::HeapEntryFrame frame;
    frame.run(release);
}

// SwfPlayerServices: the player is going (destroyed after an abort, or
// shutting down), and it is stopping (shutting down).
bool CoreSwfAnswers::isBeingDestroyed()
{
    return m_destroyingAfterAbort || m_playerDestruction != 0;
}

bool CoreSwfAnswers::isStopping()
{
    return m_shuttingDown;
}
