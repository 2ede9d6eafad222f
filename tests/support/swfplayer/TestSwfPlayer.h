// A player for the SWF layer's tests: the SwfPlayer state base and its
// services in one object. Every service call is recorded as a line of text
// with its arguments ("repoint <from> <to>"), in order, so tests assert on
// the sequence. Pointers print as the names a test gives them (name()), else
// as hex. Answers come from public fields.
//
// The display list is a tree of FakeNode records (plain memory, kept by the
// player) handed out as opaque SObject pointers, and views are FakeView
// records naming their root node. The classic model's seam gets the idle
// answers of a player without running scripts (the security context is the
// public `current`, versions come from the fields).
//
// Delete the player before its collector.
#pragma once

#include "player/swf/ClipNodeState.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SoundInfo.h"
#include "player/swf/SwfPlayerServices.h"
#include "tests/support/classic/TestClassicPlayer.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane {
class String;
}

struct FakeNode {
    SObject* opaque() { return reinterpret_cast<SObject*>(this); }
    static FakeNode* of(SObject* node) { return reinterpret_cast<FakeNode*>(node); }

    FakeNode* firstChild = nullptr;
    FakeNode* nextSibling = nullptr;
    SCharacter* character = nullptr;
    ScriptThread* timeline = nullptr;
    ScriptPlayer* holder = nullptr;
    // The model display list's entry: what the last placement or move gave.
    int32_t depth = 0;
    MATRIX matrix{};
    ColorTransform cxform{};
    ScriptAtom name;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    ScriptThread* placedBy = nullptr;
    uint8_t blendMode = 0;
    int32_t tabIndex = -1;
    // The node's display object (null until constructed) and the node flag
    // the script core's construction list marks.
    tolvane::ScriptObject* scriptObject = nullptr;
    uint32_t nodeFlags = 0;
    // The play state given to its video object (0: never given).
    int videoState = 0;
    // What script can change on a clip's node (a duplicate or an empty clip
    // keeps it): a drawing and cached-rendering settings named by numbers
    // (0: none), the filter count (-1: no list), and the rest as the display
    // list reports it (its matrix, colour and clip depth are the fields
    // above).
    int drawing = 0;
    int cachedSettings = 0;
    int filters = -1;
    ClipNodeState clip;
    // The action-list entry of the node (null for none).
    void* actionEntry = nullptr;
};

struct FakeView {
    coreplayer::View* opaque() { return reinterpret_cast<coreplayer::View*>(this); }
    static FakeView* of(coreplayer::View* view) { return reinterpret_cast<FakeView*>(view); }

    FakeNode* root = nullptr;
    // The background colour and the priority it was taken with.
    SRGB background{0};
    int backgroundPriority = 0;
    FakeNode* focus = nullptr;
};

class TestSwfPlayer : public SwfPlayer, public SwfPlayerServices {
public:
    explicit TestSwfPlayer(Krgc::GC* gc);
    ~TestSwfPlayer() override;

    // ---- Helpers
    // A name for a pointer in the records.
    void name(const void* pointer, const std::string& text) { m_names[pointer] = text; }
    std::string nameOf(const void* pointer) const;
    // A node kept by the player (appended as the last child of parent).
    FakeNode* newNode(FakeNode* parent = nullptr, SCharacter* character = nullptr);
    FakeView* newView();
    // The records that start with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    void record(const std::string& line) { calls.push_back(line); }
    // The classic text of a value.
    std::string text(ScriptAtom value);

    // ---- The answers
    bool vmCore = false;
    tolvane::Toplevel* toplevel = reinterpret_cast<tolvane::Toplevel*>(0x7700);
    void* codeContext = nullptr;
    int loaderVersionValue = 0;
    bool destroying = false;
    bool stopping = false;
    // recycleMovieData takes the bytes (and frees them) when set.
    bool recycles = false;
    bool sound = true;
    bool mixer = false;
    bool actionListsPossible = true;
    SecurityContext* current = nullptr;
    int rootVersion = 10;
    void* textServices = reinterpret_cast<void*>(0x7E57);
    // Fonts registered by script by key ("cff " first for the CFF table).
    std::map<std::string, SCharacter*> registeredFonts;
    // Sound characters by class name, and the SOUNDINFO records applied.
    std::map<std::string, SCharacter*> soundClasses;
    std::vector<SoundInfo> soundInfos;
    // What createSoundChannel answers (none by default).
    CSoundChannel* channelToMake = nullptr;
    int debuggerStateValue = 2;
    bool actionHook = false;
    std::map<int32_t, ScriptPlayer*> levels;
    // The DoAction queue: the blocks in queue order.
    struct QueuedAction {
        const uint8_t* bytes;
        int32_t offset;
        ScriptThread* target;
        int32_t length;
    };
    std::vector<QueuedAction> queuedActions;
    // Characters bound to class names; display objects that report a frame
    // script; the script core's node lists.
    std::map<std::string, SCharacter*> classCharacters;
    std::vector<tolvane::ScriptObject*> withFrameScript;
    std::vector<FakeNode*> awaitingConstruction;
    std::vector<FakeNode*> pendingFrameScripts;
    // The action manager's state and the root-name counter.
    int16_t actionsBusy = 0;
    int32_t rootCounter = 0;
    // What the classic clip-event dispatch answers; the player's two lists.
    int classicEventResult = 0;
    ActionList* const doActionList = reinterpret_cast<ActionList*>(0xDA00);
    ActionList* const initActionList = reinterpret_cast<ActionList*>(0x1A00);
    // Filter lists read and not yet freed.
    int liveFilterLists = 0;
    // Every record handed to placeObject and moveObject, in order.
    std::vector<PlaceInfo> placements;

    std::vector<std::string> calls;
    // Live blocks of action lists.
    int liveActionLists = 0;

    // ---- SwfPlayerServices
    void* defaultCodeContext() override { return codeContext; }
    int loaderVersion(tolvane::LoaderObject*) override { return loaderVersionValue; }
    bool hasVmCore() override { return vmCore; }
    void* createCompatibility(int level) override;
    void createVmCore() override;
    tolvane::Toplevel* toplevelForMovie(ScriptPlayer* movie) override;
    tolvane::ScriptObject* newPlainObject(tolvane::Toplevel* toplevel) override;
    void purgeActionsFor(ScriptThread* timeline) override { record("purge " + nameOf(timeline)); }
    bool isBeingDestroyed() override { return destroying; }
    bool isStopping() override { return stopping; }
    bool recycleMovieData(uint8_t* data, int32_t length) override;
    void removeExternalCallbacks(ScriptThread* timeline) override { record("callbacks " + nameOf(timeline)); }
    void* createClassTable(tolvane::Toplevel* toplevel) override;
    void unbindCharacterClass(void* table, SCharacter* character) override;
    void removeMovieRegistration(void* list, ScriptPlayer* movie) override {
        record("unregister " + nameOf(list) + " " + nameOf(movie));
    }
    void deleteUrlStream(URLStream* stream) override { record("delete stream " + nameOf(stream)); }
    void debuggerMovieCleared(ScriptPlayer* movie) override { record("debugger cleared " + nameOf(movie)); }
    void debuggerMovieGone(ScriptPlayer* movie) override { record("debugger gone " + nameOf(movie)); }
    pellior::CSMTables* createCSMTables() override;
    void deleteCSMTables(pellior::CSMTables* tables) override;
    SObject* nodeFirstChild(SObject* node) override;
    SObject* nodeNextSibling(SObject* node) override;
    ScriptThread* nodeTimeline(SObject* node) override { return FakeNode::of(node)->timeline; }
    void removeQueuedActions(ScriptThread* timeline) override { record("unqueue " + nameOf(timeline)); }
    ScriptPlayer* movieHoldingNode(SObject* node) override { return FakeNode::of(node)->holder; }
    SCharacter* nodeCharacter(SObject* node) override { return FakeNode::of(node)->character; }
    ActionList* createActionLists() override;
    void destroyActionLists(ActionList* lists) override;
    SObject* viewRootNode(coreplayer::View* view) override;
    void removeFromDisplayList(coreplayer::View* view, int32_t depth) override;
    bool soundEnabled() override { return sound; }
    bool hasSoundMixer() override { return mixer; }
    void repointMixerChannels(ScriptThread* from, ScriptThread* to) override;
    void syncWithMixer() override { record("mixer lock"); }
    // A real lock, so that a test's reader thread can play the audio thread.
    void enterMixerLock() override
    {
        mixerMutex.lock();
        record("mixer enter");
    }
    void leaveMixerLock() override
    {
        record("mixer leave");
        mixerMutex.unlock();
    }
    std::mutex mixerMutex;
    void releaseAttachedObject(void* object, ScriptThread* timeline) override;
    void stopCharacterSound(SCharacter* character) override { record("stop sound " + nameOf(character)); }
    CSoundChannel* createSoundChannel(SecurityContext* owner) override;
    void retainSoundChannel(CSoundChannel* channel) override { record("retain " + nameOf(channel)); }
    void releaseSoundChannel(CSoundChannel* channel) override { record("release " + nameOf(channel)); }
    void removeChannelFromMixer(CSoundChannel* channel) override { record("unmix " + nameOf(channel)); }
    void setChannelFormat(CSoundChannel*, int32_t*) override { record("format"); }
    void setChannelSampleCount(CSoundChannel*, int32_t samples) override;
    void setChannelStream(CSoundChannel*, ScriptThread* timeline) override { record("stream " + nameOf(timeline)); }
    int32_t addChannelToMixer(CSoundChannel*, int version) override;
    void addStreamingSound(ScriptThread* timeline) override { record("streaming " + nameOf(timeline)); }
    void removeStreamingSound(ScriptThread* timeline) override { record("not streaming " + nameOf(timeline)); }
    MicrophonePlayback* createMicrophonePlayback(MicrophoneInstance* microphone) override;
    void* startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline,
                                  void* captureSource) override;
    void* microphoneCaptureSource(MicrophoneInstance* microphone) override;
    void removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                  void* soundObject) override;
    void destroyMicrophonePlayback(MicrophonePlayback* playback) override;
    void deleteCachedDrawing(void* object) override { record("delete drawing " + nameOf(object)); }
    void releaseCharacterBitmap(SBitmapCore* bitmap) override { record("release bitmap " + nameOf(bitmap)); }
    void destroyBitmapUserLink(void* link) override { record("destroy link " + nameOf(link)); }
    void releaseFontData(SCharacter* font) override { record("release font " + nameOf(font)); }
    void* getTextServices() override
    {
        record("text services");
        return textServices;
    }
    void markDeviceText(coreplayer::View* view) override { record("device text " + nameOf(view)); }
    void requestQuit() override
    {
        record("request quit");
        setQuitRequested(true);
    }
    int debuggerState() override { return debuggerStateValue; }
    void setDebuggerState(int state) override { debuggerStateValue = state; }
    void runActionHook(ScriptThread* timeline) override
    {
        if (actionHook)
            record("action hook " + nameOf(timeline));
    }
    ScriptPlayer* findMovieByLevel(int32_t level) override
    {
        const auto found = levels.find(level);
        return found == levels.end() ? nullptr : found->second;
    }
    // The model display list: placing at a free depth inserts a child in
    // depth order (an occupied depth places nothing); a move changes the
    // fields the record gives (a character replaces); a removal unlinks.
    SObject* placeObject(SObject* parent, const PlaceInfo& info) override;
    SObject* moveObject(SObject* parent, const PlaceInfo& info) override;
    SObject* removeObject(SObject* parent, int32_t depth) override;
    // A FILTERLIST of blur filters only (a count, then per filter its id 1
    // and 9 bytes); any other filter id stops the read with m_outOfRange.
    SurfaceFilterList* readFilterList(SParser& reader) override;
    void freeFilterList(SurfaceFilterList* filters) override;
    void readClipNode(SObject* node, ClipNodeState* out) override;
    void copyNodeDrawing(SObject* from, SObject* to) override { FakeNode::of(to)->drawing = FakeNode::of(from)->drawing; }
    void setNodeScalingGrid(SObject* node, const SRECT& grid) override { FakeNode::of(node)->clip.grid = grid; }
    void setNodeBlendMode(SObject* node, uint16_t blend) override { FakeNode::of(node)->clip.blendValue = blend; }
    void copyNodeCachedSettings(SObject* from, SObject* to) override;
    SurfaceFilterList* copyNodeFilters(SObject* node) override;
    void* actionEntryAt(SObject* parent, int32_t depth) override;
    void handActionEntry(void* entry, SObject* node) override;
    SObject* removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) override;
    tolvane::ScriptObject* getScriptObject(SObject* node) override { return FakeNode::of(node)->scriptObject; }
    bool hasCurrentFrameScript(tolvane::ScriptObject* object) override;
    void addNodeAwaitingConstruction(SObject* node) override;
    void addPendingFrameScript(SObject* node) override;
    void announceLoaderContent(tolvane::LoaderObject* loader, SObject* rootNode) override
    {
        record("loader content " + nameOf(loader) + " " + nameOf(rootNode));
    }
    void* createBitmapUserLink(SCharacter* bitmap, coreplayer::View* view, SCharacter* source) override;
    // A fake bitmap word per character (named "bitmap of <character>").
    SBitmapCore* createCharacterBitmap(SCharacter* character) override;
    // JPEG tables: the body's first byte must be nonzero (the read takes
    // it); live tables are counted.
    void* readJpegTables(SParser& reader) override;
    void destroyJpegTables(void* tables) override;
    int liveJpegTables = 0;
    SCharacter* findCharacterForClass(ScriptPlayer*, const char* className) override
    {
        record(std::string("class ") + className);
        const auto found = classCharacters.find(className);
        return found == classCharacters.end() ? nullptr : found->second;
    }
    int16_t actionsManagerBusy() override { return actionsBusy; }
    int32_t nextRootNumber() override { return ++rootCounter; }
    ActionList* playerActionList(bool init) override { return init ? initActionList : doActionList; }
    void queueClipAction(ActionList* list, ScriptThread* target, int32_t handlerIndex, int32_t length) override
    {
        record("clip " + nameOf(list) + " " + nameOf(target) + " " + std::to_string(handlerIndex) + " " +
               std::to_string(length));
    }
    // Action lists made for single calls: fake words, counted while live.
    ActionList* newActionList() override
    {
        ++liveCallLists;
        return reinterpret_cast<ActionList*>(uintptr_t{0xCA11});
    }
    void deleteActionList(ActionList* list) override
    {
        --liveCallLists;
        record("delete list " + nameOf(list));
    }
    void runActionListNow(ActionList* list) override
    {
        --liveCallLists;
        record("run list " + nameOf(list));
    }
    int liveCallLists = 0;
    int dispatchClassicClipEvent(ScriptObject*, uint32_t kind, int32_t keyCode, bool, ActionList*) override
    {
        record("classic event " + std::to_string(kind) + " " + std::to_string(keyCode));
        return classicEventResult;
    }
    void setNodeFlags(SObject* node, uint32_t flags) override { FakeNode::of(node)->nodeFlags |= flags; }
    void setNodeThread(SObject* node, ScriptThread* timeline) override { FakeNode::of(node)->timeline = timeline; }
    void beginMovieContext(coreplayer::View* view) override { record("context " + nameOf(view)); }
    void endMovieContext(coreplayer::View* view) override { record("end context " + nameOf(view)); }
    // The rebuild sets the root node's children aside; placing at a depth
    // where a set-aside child shows the same character takes that node
    // back; the end drops the rest.
    void beginRebuild(coreplayer::View* view, SObject* rootNode) override;
    void endRebuild(coreplayer::View* view, SObject* rootNode) override;
    SObject* viewFocusNode(coreplayer::View* view) override
    {
        FakeNode* focus = FakeView::of(view)->focus;
        return focus ? focus->opaque() : nullptr;
    }
    void setVideoPlayState(SObject* node, int state) override { FakeNode::of(node)->videoState = state; }
    int32_t nodeDepth(SObject* node) override { return FakeNode::of(node)->depth; }
    void setNodeTabIndex(SObject* node, int32_t index) override { FakeNode::of(node)->tabIndex = index; }
    // The view takes a colour offered above its priority (-1 forces and
    // keeps the priority; the same colour only raises it).
    void setBackgroundColor(coreplayer::View* view, const SRGB& color, int priority) override;
    // The child at a depth, and the children in order.
    static FakeNode* childAt(FakeNode* parent, int32_t depth);
    static std::vector<FakeNode*> children(FakeNode* parent);
    // Records the queued block: its length, its offset, its target and its
    // bytes from the block's start.
    void queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length) override;
    void setChannelSound(CSoundChannel* channel, SoundDataRecord* sound, ScriptThread* timeline) override
    {
        record("channel sound " + nameOf(channel) + " " + nameOf(sound) + " " + nameOf(timeline));
    }
    void setChannelTransform(CSoundChannel* channel, SoundXform* transform) override
    {
        record("channel transform " + nameOf(channel) + " " + nameOf(transform));
    }
    void applySoundInfo(CSoundChannel* channel, const SoundInfo& info) override;
    SCharacter* findSoundForClass(ScriptPlayer*, const char* className) override
    {
        record(std::string("sound class ") + className);
        const auto found = soundClasses.find(className);
        return found == soundClasses.end() ? nullptr : found->second;
    }
    SCharacter* findRegisteredFont(tolvane::Toplevel*, const char* key, bool cff) override
    {
        record(std::string("registered font ") + (cff ? "cff " : "") + key);
        const auto found = registeredFonts.find(std::string(cff ? "cff " : "") + key);
        return found == registeredFonts.end() ? nullptr : found->second;
    }

    // ---- The core player's platform members: an idle player
    ASyncManager* asyncManager() override { return nullptr; }
    Krgc::GC* deliveryCollector() override { return gc(); }
    tolvane::AvmCore* deliveryCore() override { return nullptr; }
    bool mustDestroyAfterAbort() override { return false; }
    void destroyAfterAbort() override {}
    bool isShuttingDown() const override { return false; }
    int modalSuspendCount() const override { return 0; }
    int resetSuspendCount() const override { return 0; }
    void notifyMainThread(NetworkASync*) override {}
    void readConfigurationFile(const char*) override {}
    bool configurationFolder(ZinthString&) override { return false; }
    VirtualGlobals* createVirtualGlobals() override { return new VirtualGlobals(); }

    // ---- The classic seam: a player that runs no scripts
    bool hasRunningActionContext() const override { return false; }
    bool runningActionContextIsLegacy() const override { return false; }
    int runningActionContextVersion() const override { return 0; }
    int rootMovieVersion() const override { return rootVersion; }
    bool rootMovieMatchesNamesExactly() const override { return rootVersion >= 7; }
    bool mainMovieIsVersion8OrLater() const override { return rootVersion >= 8; }
    SecurityContext* currentSecurityContext() const override { return current; }
    int securityContextVersion(SecurityContext* context) const override;
    bool isSameSecurityDomain(SecurityContext* a, SecurityContext* b) const override;
    bool canAccessObject(ScriptObject*, int) override { return true; }
    void runInSecurityContextScope(SecurityContext*, void (*body)(void*), void* arg) override { body(arg); }
    void runWithActiveSecurityContextCleared(void (*body)(void*), void* arg) override { body(arg); }
    SecurityContext* createHolderSecurityContext(ScriptThread*) override { return current; }
    ScriptObject* domainGlobalObject(SecurityContext*) override { return nullptr; }
    void setDomainGlobalObject(SecurityContext*, ScriptObject*) override {}
    bool securityContextDomainFlag(SecurityContext*) override { return false; }
    bool callFunction(ScriptObject*, ScriptAtom, ScriptObject*, int, bool) override { return false; }
    void callFunctionAndRunActions(ScriptObject*, ScriptAtom, ScriptObject*, int, bool) override {}
    // The classic methods called (name and the top argument's text), what
    // the call answers, and the runs of the queued actions after a call.
    bool methodCallMade = false;
    int32_t actionRunsAfterCalls = 0;
    bool callMethodByName(ScriptObject*, const char* name, int argc) override;
    void doActions(int flag) override
    {
        if (flag == 1)
            ++actionRunsAfterCalls;
    }
    void scriptStuckNotice(int) override {}
    ScopeChain* runningActionContextScopeChain() override { return nullptr; }
    ScriptObject* defaultScopeObject() override { return nullptr; }
    void clearTimelineFromActionContexts(ScriptThread*) override {}
    int propertyIndexByName(ScriptAtom) override { return -1; }
    void setNumericProperty(ScriptThread*, int, double) override {}
    void setNameProperty(ScriptThread*, ScriptAtom) override {}
    void setFocusRectProperty(ScriptThread*, int) override {}
    void setQualityProperty(const char*) override {}
    ScriptThread* rootTimeline() override;
    void getCurrentRoot(ScriptThread*, SObject** root, SObject** levelRoot) override;
    int32_t parseLevelTarget(const char* text) override { return parseLevelName(text); }
    SObject* levelRootNode(int32_t) override { return nullptr; }
    bool getMember(ScriptObject*, ScriptAtom, ScriptAtom*, bool) override { return false; }
    int32_t findPathSeparator(const char*) override { return -1; }
    ScriptObject* registeredClassFor(ScriptThread*) override { return nullptr; }
    void queueTimelineAction(ScriptThread*, int32_t) override {}
    void runConstructEvent(ScriptThread*) override {}
    bool timelineHasLevelRecord(ScriptThread*) override { return false; }
    bool timelineHasBehaviors(ScriptThread* timeline) override;
    ScriptObject* timelineQueuedProperties(ScriptThread* timeline) override;
    void clearTimelineQueuedProperties(ScriptThread* timeline) override;
    void buildCapabilitiesQuery() override {}
    NativeFunction netConnectionConstructor() override { return nullptr; }
    NativeFunction sharedObjectConstructor() override { return nullptr; }
    NativeFunction privateBytesAccessor() override { return nullptr; }
    void newNativeFunction(int32_t, int32_t, bool, RCScriptAtom* out) override;
    bool useCodePage() const override { return false; }
    ScriptThread* createGlobalsHolder() override { return nullptr; }
    void deleteGlobalsHolder(ScriptThread*) override {}
    int timelineCharacterType(ScriptThread*) override { return 6; }
    int timelineDepth(ScriptThread* timeline) override;
    SObject* timelineNode(ScriptThread* timeline) override;
    char* buildTargetPath(ScriptThread*, char) override;
    char* buildVariablePath(ScriptThread*, ScriptAtom) override;
    SObject* nodeParent(SObject*) override { return nullptr; }
    int nodeCharacterType(SObject*) override { return 6; }
    ScriptAtom nodeName(SObject*) override { return ScriptAtom::undefined(); }
    bool nodeIsLockedRoot(SObject*) override { return false; }
    void parseEditTextHtml(RichEdit*, const char*, int) override {}
    void setEditTextScrollV(RichEdit*, int32_t) override {}
    void markEditTextDirty(RichEdit*) override {}
    RichEdit* nextEditTextOfName(RichEdit*) override { return nullptr; }
    bool editTextNodeIsLive(RichEdit*) override { return false; }
    void setEditTextPendingChange(RichEdit*, uint8_t) override {}
    void refreshFocusedTextSelection() override {}
    bool deleteSharedObjectProperty(ScriptObject*, ScriptAtom) override { return false; }
    void releaseSharedObjectLink(ScriptObject*, void*) override {}
    void noteSharedObjectChanging(ScriptObject*) override {}
    void noteSharedElementStored(ScriptObject*, ScriptAtom) override {}

    // ---- Movie loading (the data intake's services), grouped here.
    // Answers.
    SecurityContextTable* contexts = nullptr;
    int32_t apiLevelValue = 671;
    int32_t maxVersion = 50;
    bool allowCodeImport = true;
    bool loadFromBytes = false;
    SecurityContext* loaderContextValue = nullptr;
    uint32_t namespaceValue = 0x4E53;
    bool domainToplevel = false;
    tolvane::DomainEnv* contentDomain = reinterpret_cast<tolvane::DomainEnv*>(0xD0E0);
    bool stageLoaderInfo = false;
    // Thrown by throwSecurityError when throwSecurityErrors is set.
    struct SecurityErrorThrown {
        int32_t id;
    };
    bool throwSecurityErrors = false;
    // The largest bitmap, and the data handed to the sound object's ID3
    // reading by mode.
    int32_t maxBitmapSide = 2880;
    double jpegDeblocking = 0;
    std::map<int32_t, std::vector<std::vector<uint8_t>>> id3Reads;

    SecurityContextTable* securityContextTable() override { return contexts; }
    void preloadSwfs() override { record("preload"); }
    void logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument) override;
    int32_t apiLevel() override { return apiLevelValue; }
    void lowerApiLevel(int32_t level) override;
    int32_t maxSwfVersion() override { return maxVersion; }
    void throwSecurityError(int32_t errorId) override;
    bool loaderAllowsCodeImport(tolvane::LoaderObject*) override { return allowCodeImport; }
    bool loaderIsLoadFromBytes(tolvane::LoaderObject*) override { return loadFromBytes; }
    void loaderStop(tolvane::LoaderObject* loader) override { record("loader stop " + nameOf(loader)); }
    void loaderMarkRefused(tolvane::LoaderObject* loader) override { record("loader refused " + nameOf(loader)); }
    void loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first,
                           const char* second) override;
    SecurityContext* loaderContext(tolvane::LoaderObject*) override { return loaderContextValue; }
    void loaderProgress(tolvane::LoaderObject* loader, int32_t length) override;
    // The VM core the movies see (none by default). With one, the calls that
    // hand script work over note the innermost entry of its call-stack chain.
    tolvane::AvmCore* scriptCoreValue = nullptr;
    tolvane::AvmCore* scriptCore() override { return scriptCoreValue; }
    struct SampledCall {
        std::string call;
        const tolvane::String* label;
        int32_t depth;
    };
    std::vector<SampledCall> sampledCalls;
    void noteSampled(const std::string& call);
    uint32_t vmNamespaceValue() override { return namespaceValue; }
    void setToplevelNamespace(tolvane::Toplevel* toplevel, uint32_t value) override;
    bool domainHasToplevel(SecurityDomain*) override { return domainToplevel; }
    tolvane::DomainEnv* createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader,
                                            SecurityContext* context, bool newDomain) override;
    void reportScriptError() override { record("script error"); }
    double loaderJpegDeblocking(tolvane::LoaderObject*) override { return jpegDeblocking; }
    int32_t maxBitmapWidth() override { return maxBitmapSide; }
    int32_t maxBitmapHeight() override { return maxBitmapSide; }
    void readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length,
                            int32_t mode) override;
    bool nodeHasStageLoaderInfo(SObject*, tolvane::DomainEnv*) override { return stageLoaderInfo; }
    void dispatchLoaderInfoProgress(SObject* node, tolvane::DomainEnv*) override
    {
        record("loaderinfo progress " + nameOf(node));
    }
    int64_t movieCap = int64_t{256} << 20;
    int32_t avm1PolicyValue = 0;
    bool avm1Disabled = false;
    std::string startupText;
    int32_t rootFrameRate = 0;
    int64_t maxMovieBytes() override { return movieCap; }
    void markVersion8Root() override { record("version 8 root"); }
    void setRootFrameRate(int32_t rateTimesTen) override { rootFrameRate = rateTimesTen; }
    void contentSizeChanged(int32_t width, int32_t height) override
    {
        record("content size " + std::to_string(width) + "x" + std::to_string(height));
    }
    int32_t avm1Policy() override { return avm1PolicyValue; }
    bool avm1LoadingDisabled() override { return avm1Disabled; }
    void loaderSetContent(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context) override
    {
        record("loader content " + nameOf(loader) + " " + nameOf(movie) + " " + nameOf(context));
    }
    void decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older) override;
    const char* startupVariables() override { return startupText.c_str(); }
    bool started = false;
    bool rootMovieStarted() override { return started; }
    void setRootMovieStarted() override
    {
        record("root started");
        started = true;
    }
    void startFrameClock(int32_t intervalMs) override { record("frame clock " + std::to_string(intervalMs)); }
    void updateLayout(coreplayer::View* view) override { record("layout " + nameOf(view)); }
    void executeQueued() override { record("execute queued"); }
    void recordApplicationContent(SObject* root) override { record("application content " + nameOf(root)); }
    void loaderIoError(tolvane::LoaderObject* loader, int32_t errorId) override
    {
        record("loader ioError " + nameOf(loader) + " " + std::to_string(errorId));
    }
    void loaderComplete(tolvane::LoaderObject* loader) override { record("loader complete " + nameOf(loader)); }
    void rootLoadResult(const char* url, bool success, bool raiseError) override
    {
        record(std::string("root result ") + url + (success ? " ok" : " failed") + (raiseError ? " error" : ""));
    }
    void rootLoaderInfoIoError(SObject* root, tolvane::DomainEnv*) override
    {
        record("loaderinfo ioError 2036 " + nameOf(root));
    }
    void rootLoaderInfoComplete(SObject* root, tolvane::DomainEnv*) override
    {
        record("loaderinfo complete " + nameOf(root));
        record("[all-complete]");
    }
    // The policy files handed over: their text ("<none>" without).
    std::vector<std::string> policyTexts;
    void policyFileLoaded(const char* requestedUrl, const char* finalUrl, bool success, const char* text,
                          const HttpHeaders*) override
    {
        record(std::string("policy file ") + requestedUrl + " " + finalUrl + (success ? " ok" : " failed"));
        policyTexts.push_back(text ? text : "<none>");
    }
    std::vector<std::string> onDataTexts;
    void callOnData(ScriptObject*, const char* text) override
    {
        record("onData");
        onDataTexts.push_back(text ? text : "<undefined>");
    }
    void releaseStartupVariables() override { startupText.clear(); }

    // ---- The sandbox checks of the header stage
    SecurityContext* requestContext = nullptr;
    const void* streamHint = nullptr;
    const void* loaderList = nullptr;
    bool localSandboxed = true;
    const void* mainOwner = nullptr;
    SecurityContext* streamRequestContext(ScriptPlayer*) override { return requestContext; }
    const void* streamParentHint(ScriptPlayer*) override { return streamHint; }
    void failStream(ScriptPlayer* movie) override { record("stream failed " + nameOf(movie)); }
    const void* loaderDisplayList(tolvane::LoaderObject*) override { return loaderList; }
    bool localFilesSandboxed() override { return localSandboxed; }
    void mainViewContextChanged(SecurityContext* context) override { record("main view context " + nameOf(context)); }
    const void* mainViewOwner() override { return mainOwner; }

    // ---- The end of a load
    bool profilerWants = false;
    tolvane::ScriptObject* counterpart = nullptr;
    bool soundCompleted = false;
    // Timelines by path (findTimelineByPath), the views, the root timeline
    // any view shows, and the level movies made (the test deletes them).
    std::map<std::string, ScriptThread*> paths;
    FakeView* mainViewValue = nullptr;
    ScriptThread* viewRoot = nullptr;
    std::vector<ScriptPlayer*> levelMoviesMade;
    bool codePage = false;
    bool convertedFromCodePage = false;
    bool profilerWantsMovies() override { return profilerWants; }
    void profileMovie(const char* url, const uint8_t*, int32_t length) override
    {
        record(std::string("profile ") + url + " " + std::to_string(length));
    }
    tolvane::ScriptObject* soundCounterpart(ScriptObject*) override { return counterpart; }
    bool soundLoadCompleted(ScriptObject*) override { return soundCompleted; }
    void raiseSoundComplete(tolvane::ScriptObject*) override { record("soundComplete"); }
    ScriptThread* findTimelineByPath(ScriptThread* start, const char* path, SecurityContext*) override;
    coreplayer::View* mainView() override { return mainViewValue ? mainViewValue->opaque() : nullptr; }
    coreplayer::View* streamClientView(ScriptPlayer*) override { return nullptr; }
    ScriptThread* viewRootTimeline(coreplayer::View* view) override
    {
        record("view root " + nameOf(view));
        return viewRoot;
    }
    ScriptPlayer* createLevelMovie(int32_t level, coreplayer::View* view) override;
    bool useCodePage() override { return codePage; }
    void setConvertedFromCodePage() override { convertedFromCodePage = true; }

    // ---- Streaming sound: the stream channel's side
    double bufferSeconds = 5.0;
    // Whether the channel has a transform and a decoder; the transform a
    // classic sound object lends.
    bool channelTransform = false;
    bool channelDecoder = true;
    SoundXform* lentTransform = nullptr;
    // The blocks given to the channel, and the decoder set-ups with the
    // record's fields as the decoder saw them.
    struct StreamBlock {
        int32_t samples, seek;
        bool mp3;
    };
    std::vector<StreamBlock> streamBlocks;
    struct DecoderSetup {
        const uint8_t* data;
        int32_t length, startSkip;
        bool started, internal;
    };
    std::vector<DecoderSetup> decoderSetups;
    // The channel's MP3 start counters; blockSamples follows setChannelBlock.
    int32_t skipSamples = 0;
    int32_t blockSamples = 0;
    std::vector<int32_t> outputSkips;
    double soundBufferSeconds() override { return bufferSeconds; }
    void setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3) override;
    bool channelHasTransform(CSoundChannel*) override { return channelTransform; }
    SoundXform* soundObjectTransform(ScriptObjectHandle*) override { return lentTransform; }
    bool setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal) override;
    void resetChannelDecodePosition(CSoundChannel* channel) override { record("decode position 0 " + nameOf(channel)); }
    int32_t channelSkipSamples(CSoundChannel*) override { return skipSamples; }
    void setChannelSkipSamples(CSoundChannel*, int32_t samples) override { skipSamples = samples; }
    int32_t channelBlockSamples(CSoundChannel*) override { return blockSamples; }
    void skipChannelOutput(CSoundChannel* channel, int32_t samples) override;

    // ---- Script and asset tags
    // Init actions queued: bytes, offset, target, owner and length.
    struct InitAction {
        const uint8_t* bytes;
        int32_t offset;
        ScriptThread* target;
        ScriptPlayer* owner;
        int32_t length;
    };
    std::vector<InitAction> initActions;
    // The blocks handed to the VM core (bytes copied) and whether each runs.
    struct AbcBlock {
        std::vector<uint8_t> bytes;
        bool execute;
    };
    std::vector<AbcBlock> abcBlocks;
    int32_t maxRecursion = -1;
    int32_t timeoutMs = -1;
    bool debuggerMayEnableValue = true;
    // The URL check's answer; movies by URL; the level numbers the import
    // loads get (from 10 on).
    bool urlAllowed = true;
    std::map<std::string, ScriptPlayer*> moviesByUrl;
    int32_t nextImportLevel = 10;
    // The pending import decisions, in order.
    struct ImportDecision {
        ScriptPlayerHandle* movie;
        ScriptPlayerHandle* source;
        bool strict;
    };
    std::vector<ImportDecision> importDecisions;
    void queueInitAction(const uint8_t* actions, int32_t offset, ScriptThread* target, ScriptPlayer* owner,
                         int32_t length) override
    {
        record("init action " + std::to_string(offset) + " " + nameOf(target) + " " + nameOf(owner));
        initActions.push_back({actions, offset, target, owner, length});
    }
    void handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute) override
    {
        record("abc " + std::to_string(length) + " " + nameOf(movie) + (execute ? " run" : " lazy"));
        noteSampled("abc");
        abcBlocks.push_back({std::vector<uint8_t>(bytes, bytes + length), execute});
    }
    void registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) override
    {
        record(std::string("symbol ") + className + " " + (character ? nameOf(character) : "main") + " " +
               nameOf(movie));
        noteSampled("symbol");
    }
    void finishSymbolClasses(ScriptPlayer* movie) override
    {
        record("finish symbols " + nameOf(movie));
        noteSampled("finish");
    }
    void setScriptLimits(int32_t depth, int32_t timeout) override
    {
        maxRecursion = depth;
        timeoutMs = timeout;
    }
    bool debuggerMayEnable() override { return debuggerMayEnableValue; }
    void enableDebugger(const char* digest) override { record(std::string("debugger on ") + digest); }
    void connectMovieDebugger(ScriptPlayer* movie) override { record("debugger connect " + nameOf(movie)); }
    bool checkUrlRequest(const char* url, int32_t kind, SecurityContext*) override
    {
        record(std::string("check url ") + url + " " + std::to_string(kind));
        return urlAllowed;
    }
    ScriptPlayer* findMovieByUrl(const char* url, SecurityContext*) override
    {
        const auto found = moviesByUrl.find(url);
        return found == moviesByUrl.end() ? nullptr : found->second;
    }
    int32_t loadImportSource(const char* url, ScriptPlayer* as3Requester) override
    {
        record(std::string("load import ") + url + (as3Requester ? " as3 " + nameOf(as3Requester) : ""));
        return nextImportLevel++;
    }
    void holdTimelineActions(ScriptThread* timeline, ActionList*) override { record("hold " + nameOf(timeline)); }
    void restoreTimelineActions(ScriptThread* timeline, ActionList*) override
    {
        record("restore " + nameOf(timeline));
    }
    void submitImportDecision(ScriptPlayerHandle* movie, ScriptPlayerHandle* source, SecurityContext*,
                              SecurityContext*, bool strict) override
    {
        record("import decision");
        importDecisions.push_back({movie, source, strict});
    }
    void loaderInfoSecurityError(SObject* root, int32_t errorId, const char* first, const char* second) override
    {
        record("security error " + std::to_string(errorId) + " " + nameOf(root) + " " + (first ? first : "") + " " +
               (second ? second : ""));
    }

    // ---- Loaders
    // The NetStream file input: the bytes pushed, and the totals passed.
    std::vector<uint8_t> netStreamBytes;
    std::vector<int64_t> netStreamTotals;
    // The debugging information offered to the hook.
    std::vector<uint8_t> debugInfoOffered;
    void loaderBytesTotal(tolvane::LoaderObject* loader, int32_t total) override
    {
        record("loader total " + nameOf(loader) + " " + std::to_string(total));
    }
    void debugInfoLoaded(ScriptPlayerHandle*, const uint8_t* data, int32_t length) override
    {
        record("debug info " + std::to_string(data ? length : -1));
        if (data)
            debugInfoOffered.assign(data, data + length);
    }
    void pushNetStreamFileData(ScriptPlayer* loader, const uint8_t* data, int32_t length, int64_t total) override
    {
        record(std::string(data ? "netstream data " : "netstream end ") + nameOf(loader));
        if (data)
            netStreamBytes.insert(netStreamBytes.end(), data, data + length);
        netStreamTotals.push_back(total);
    }
    void addURLRequest(const char* url, ScriptObject*, uint32_t kind, SecurityContext*) override
    {
        record(std::string("url request ") + url + " " + std::to_string(kind));
    }
    void processLoadResults() override { record("process load results"); }

private:
    std::map<const void*, std::string> m_names;
    std::deque<FakeNode> m_nodes;
    // Records owned by the nodes that show them (freed with the player or
    // when their node is removed), and the user links made.
    std::vector<SCharacter*> m_ownedRecords;
    // The children set aside by a rebuild, by parent.
    std::map<FakeNode*, std::vector<FakeNode*>> m_setAside;
    int m_links = 0;
    std::deque<FakeView> m_views;
};
