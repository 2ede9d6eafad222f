// The script part of the core player: the frame broadcasts (enter frame,
// frame constructed, exit frame, render, activation) and the queued work of
// a frame (the construction of display objects, the frame scripts, the ABC
// blocks and symbol classes), the script core the player makes, the
// debugger and the trace, and the main-thread pumps and registered classes
// of the running application. Defined in script/.
#pragma once

#include "player/core/classic/ClassicPart.h"

// Heap references of the broadcasts and queues: a heap object (the
// lists' barriers want their container on the heap), made on first use
// and held by the player's root.
struct CorePlayerState::FrameState : public Krgc::GCFinalizedObject {
    ~FrameState() override;
    PointerArray activateListeners;
    PointerArray deactivateListeners;
    NodeArray m_constructionQueue;
    NodeArray m_frameScriptQueue;
    PointerArray frameScripts;
    tolvane::ScriptObject* m_broadcastRoot = nullptr;
    // What the last frame broadcast of each frame event learnt of its
    // receivers' listeners, by position in its snapshot; reused while
    // no listener table changed and no collection swept (the entries
    // point at objects without holding them: each is checked against
    // the receiver at its position before use).
    struct ResolvedReceivers {
        const PointerArray* list = nullptr;
        uint64_t changeCount = 0;
        uint32_t sweepCount = 0;
        bool valid = false;
        // Set while a broadcast walks with the entries: a broadcast of
        // the same event started by one of its listeners leaves them be.
        bool busy = false;
        std::vector<tolvane::EventDispatcherObject::ResolvedListener> entries;
        // The entries' dispatchers in the same order, side by side: a
        // reusing walk pins its receivers with one copy of these.
        std::vector<void*> dispatchers;
    };
    ResolvedReceivers resolvedReceivers[3];
};

class CoreScriptPart : public CoreClassicPart {
public:
    using CoreClassicPart::CoreClassicPart;
    // The registrar of the broadcast lists reaches the frame state.
    friend class CorePlayerState::FrameBroadcastRegistrar;

    // ---- The script core's frame hooks and limits
    // The script core's script clock: paused time does not count against
    // a running script's time limit.
    virtual void pauseScriptClock(bool paused);
    // The queued frame scripts of the script core, and its enter-frame
    // broadcast.
    virtual void broadcastEnterFrame();
    // Deletes the virtual-machine core (createVmCore made it); the player's
    // destructor calls it.
    void destroyVmCore();
    int32_t scriptTimeLimit() const { return m_scriptTimeLimitMs; }
    int32_t scriptMaxRecursion() const { return m_scriptMaxRecursion; }

    // ---- Frame broadcasts and queued scripts (CorePlayerBroadcasts.cpp,
    // CorePlayerFrameScripts.cpp). Script runs through these at fixed
    // points of the frame: the enter-frame broadcast, then (executeQueued)
    // the construction of queued display objects, the frame-constructed
    // broadcast, the queued frame scripts and the exit-frame broadcast.
    // Every call into script is guarded: an error is reported as uncaught
    // and the work goes on with the next receiver, node or record.
    //
    // What a listener can change mid-walk:
    // Whether script events stopped since the walk began (the player shuts
    // down or quits); read before each receiver instead of the whole
    // dispatch test, whose other conditions a listener cannot change.
    bool scriptEventsStopped() const { return m_shuttingDown || quitRequested(); }
    tolvane::BroadcastRegistrar* broadcastRegistrar() { return &m_broadcastRegistrar; }
    // The player's "activate" and "deactivate" lists (weak references).
    PointerArray* activateListeners() { return &frameState().activateListeners; }
    PointerArray* deactivateListeners() { return &frameState().deactivateListeners; }
    // Removes everything of an unloaded movie from the player's registries.
    void purgeMovie(ScriptPlayer* movie);
    // The display list whose stage (its root node's script object) this is.
    DisplayList* displayListOfStage(tolvane::ScriptObject* stage);
    // The player's display lists, in the player's order, and the stage
    // object of one (null before it is made).
    std::vector<DisplayList*> frameDisplayLists();
    static tolvane::ScriptObject* stageOf(DisplayList* list);

    // The broadcasts (the stage object names the display list).
    void broadcastEnterFrame(tolvane::ScriptObject* stage);
    void broadcastFrameConstructed(tolvane::ScriptObject* stage);
    void broadcastExitFrame(tolvane::ScriptObject* stage);
    // "render" to the listeners on the stage whose context and one of the
    // given contexts can access each other; nothing without contexts, and
    // nothing while a render broadcast runs.
    void broadcastRender(tolvane::ScriptObject* stage, SecurityContext* const* contexts, int32_t contextCount);
    void broadcastActivation(bool activate);
    void broadcastActivate(bool activate) { broadcastActivation(activate); }
    void dispatchActivation(tolvane::ScriptObject* target, bool activate);
    // A window that gained or lost activation.
    void dispatchWindowActivate(tolvane::ScriptObject* window, bool activate) { dispatchActivation(window, activate); }
    void broadcastAllComplete(tolvane::ScriptObject* target);
    // A FullScreenEvent "fullScreen" carrying the flag, on the stage.
    void broadcastFullScreen(tolvane::ScriptObject* stage, bool fullScreen);
    static constexpr int32_t kFullScreenEventClassId = 396;
    void dispatchStageEvent(tolvane::ScriptObject* stage, const char* type);
    void dispatchStageResize(tolvane::ScriptObject* stage);
    void dispatchMouseLeave(tolvane::ScriptObject* stage);
    tolvane::ScriptObject* broadcastRoot() { return frameState().m_broadcastRoot; }
    bool renderBroadcastActive() const { return m_renderBroadcastActive; }

    // The queues.
    void queueFrameScript(SObject* node);
    void queueConstruction(SObject* node);
    uint32_t constructionQueueCount() { return frameState().m_constructionQueue.count(); }
    uint32_t frameScriptQueueCount() { return frameState().m_frameScriptQueue.count(); }
    // The script object of a node a timeline placed: its character's class
    // (or the default class of its type), constructed with the node under
    // construction and bound to it. Null when none was made.
    tolvane::ScriptObject* createScriptObjectForNode(SObject* node, bool dispatchAdded);
    // Makes the node's object unless it has one; a movie root joins roots
    // and a named node's object is stored in its parent's property.
    void constructNodeObject(SObject* node, NodeArray* roots);
    // The LoaderInfo of each movie root made this frame (a root movie's,
    // its parent the Stage) is told "init", after the frame's scripts.
    void initialiseNewRootLoaderInfos(const NodeArray& roots);
    // The node of a display object made by script, placed under parent
    // (none: a node on its own, which a container adopts when script adds
    // the object): of the character, or of the active movie's placeholder
    // sprite (65530, made on first use) without one. Null without a
    // character and an active movie, or when the placement failed.
    SObject* createDisplayNode(tolvane::ScriptObject* container, SCharacter* character, SObject* parent,
                               tolvane::Toplevel* toplevel);
    static constexpr uint16_t kPlaceholderCharacterId = 0xFFFA;
    const uint8_t* emptyShapeData() const { return m_emptyShapeData; }
    // Frame scripts of a timeline's node (frames from 0); a null function
    // removes the frame's script.
    void addFrameScript(SObject* node, int32_t frame, tolvane::ScriptObject* function);
    // Calls the object's script of the frame; false when it has none.
    bool callFrameScript(tolvane::ScriptObject* object, int32_t frame);
    // A script added for the frame the clip is on while that frame's
    // script ran: it runs now.
    void runPendingFrameScript(tolvane::ScriptObject* object);
    // A frame's blocks: loaded (entry scripts queued), bound to their
    // symbols, then the queued entry scripts run.
    void loadFrameAbc(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool runEntry);
    void runPendingScriptInits();
    void bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className);

    // ---- Debugger, action hook and host-command hold (CorePlayerDebugger.cpp)
    void setActionHook(ActionHook hook) { m_actionHook = hook; }
    PlayerDebugger& playerDebugger() { return m_debugger; }
    DoActionsManager* actionsManager() { return m_actionsManager.get(); }
    // Whether this player may be debugged (a debugger-capable player).
    bool debuggingAllowed() const;
    // The debugger's persistent settings. Both read and write run as the
    // player's own trusted work with violation reports off; writing needs
    // the player's settings manager.
    struct DebuggerSettings {
        bool localhost = false;
        std::string machine;
        bool dontShow = false;
        bool listenForConnection = false;
        double port = 0;
    };
    void readDebuggerSettings(DebuggerSettings& out);
    void writeDebuggerSettings(const DebuggerSettings& settings);

    // ---- Trace output, queued actions and load targets (CorePlayerTrace.cpp)
    void traceOutput(const char* text);
    // The debugger's trace channel (nothing on this platform).
    virtual void debuggerTraceLine(const char* text) { (void)text; }
    // A new text (Krgc::systemAlloc) or null; requestFlags may be null.
    char* normalizeLoadTarget(const char* target, ScriptThread* timeline, uint32_t* requestFlags);
    // The movie scope the player enters when it is made and leaves when it
    // goes: script runs for no movie until a scope installs one.
    StrictModeManager& strictModeManager() { return m_strictModeManager; }
protected:
    // A frame script of a node: the node (weak), the function and its frame,
    // and whether it waits to run for the frame the clip is on.
    struct FrameScript {
        Krgc::GCWeakRef* node;
        tolvane::ScriptObject* function;
        int32_t frame;
        int32_t pending;
    };
    enum class QueueMode { kConstruction, kFrameScript };
    // The node's script of the frame (null: none).
    FrameScript* findFrameScript(SObject* node, int32_t frame);
    SObject* nodeOfObject(tolvane::ScriptObject* object);
    // The node whose frame scripts the object runs (null: none).
    SObject* nodeOfFrameScripts(tolvane::ScriptObject* object);
    // The object as a display object that may keep frame scripts of its
    // own (null for anything else).
    tolvane::EventDispatcherObject* clipOfFrameScripts(tolvane::ScriptObject* object);
    // One event of the class (signature: type, bubbles, cancelable (never),
    // and flag when it has a fourth letter) on the object, along its node's
    // path for a display object; an error is reported.
    void dispatchEventOn(tolvane::ScriptObject* target, SObject* node, int32_t classId, const char* signature,
                         tolvane::String* type, bool bubbles, int32_t flag);
    // A plain Event, not cancelable.
    void dispatchBasicEvent(tolvane::ScriptObject* target, SObject* node, tolvane::String* type, bool bubbles);
    void processQueue(NodeArray* queue, QueueMode mode, NodeArray* roots);
    void drainConstructionQueue(NodeArray* roots);
    void broadcastFrameEvent(DisplayList* list, tolvane::ScriptObject* stage, PointerArray DisplayList::*which, int name,
                             const char* label);
    FrameState& frameState();
    // Runs a debugger settings read or write as the player's own work.
    class DebuggerSettingsScope;

public:
    // ---- Main-thread pumps, registered classic classes and the running
    // application's identity (CorePlayerVmLines.cpp)
    // The pump budget of the shell's timers: the root movie's frame period
    // divided by 0.33, truncated.
    static constexpr double kTimerPumpShare = 0.33;
    // Runs the message pumps notifyMainThread asked for (the shell's loop
    // calls it when woken, on the main thread): while the player plays, all
    // requests made since the last run are served by one pump with the
    // timers' budget; otherwise each request gets a pump of its own with
    // ASyncManager::kServicePumpBudgetMs. False when none was asked for.
    bool runRequestedPumps();
    int32_t requestedPumps() const { return m_requestedPumps.load(std::memory_order_acquire); }
    // Binds a library symbol's linkage name to a classic constructor (null
    // removes the binding); false for an empty name. The table holds one
    // count of each constructor.
    bool registerClass(const char* linkageName, ScriptObject* constructor);
    // The constructor registered for the name, or null.
    ScriptObject* registeredClass(const char* linkageName) const;
    size_t registeredClassCount() const { return m_registeredClasses.size(); }
    // The language code the player reports for a ';'-separated list of
    // preferred locale tags (its first entry decides): one of the supported
    // codes, "zh-TW" / "zh-CN" for the two Chinese scripts, else "xu".
    static std::string languageCodeFor(const char* preferredList);
};
