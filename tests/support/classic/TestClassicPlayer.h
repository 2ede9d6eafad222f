// A classic player for tests. Every hook of the seam is served from public
// fields a test sets (versions, the current security context, the access
// policy, bound text fields) and records what the classic model asked (access
// callouts, security-context scopes, stuck notices, bound-field probes,
// class assignments, shared-object releases).
//
// Calls run for real: callFunction takes the arguments from the argument
// stack (the first argument on top), runs the called object's native
// function and pushes its result, so watches and setters re-enter the model.
// newFunction makes such an object from a C++ callable. Calls made with a
// calling timeline hand it to the native and record it. Natives of the
// classic built-in tables built so far run their real handlers
// (classicNativeHandler); those of other tables are recorded.
//
// Timelines are TestTimeline objects on the collector, handed to the model as
// opaque ScriptThread pointers; TestTimelineObject is the script object of
// one; TestNode objects are their display nodes. Security contexts are
// FakeSecurityContext records handed over the same way, and a scope of a
// context makes it the current one while the scope lasts. Edit-text records
// are FakeEditText records. Delete the player before its collector.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/ExternalScriptHost.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/WriteBarrierRC.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A security context: two contexts of one domain pass the fast test.
struct FakeSecurityContext {
    int domain = 0;
    int version = 10;
    // The context's URL (securityContextUrl answers it when not empty).
    std::string url{};
    // The kind-2 domain's flag: such a context may access every other.
    bool domainFlag = false;

    SecurityContext* opaque() { return reinterpret_cast<SecurityContext*>(this); }
    static FakeSecurityContext* of(SecurityContext* context) { return reinterpret_cast<FakeSecurityContext*>(context); }
};

class TestTimeline;

// A display node as the seam sees it (kept alive by the player).
class TestNode final : public Krgc::GCFinalizedObject {
public:
    SObject* opaque() { return reinterpret_cast<SObject*>(this); }
    static TestNode* of(SObject* node) { return reinterpret_cast<TestNode*>(node); }

    // Links child as the last child of this node.
    void addChild(TestNode* child);

    TestNode* parent = nullptr;
    TestNode* firstChild = nullptr;
    TestNode* nextSibling = nullptr;
    int characterType = 6;
    // An instance name (a name atom), or undefined.
    ScriptAtom name;
    bool lockedRoot = false;
    TestTimeline* timeline = nullptr;
};

// A timeline as the seam sees it.
class TestTimeline final : public Krgc::GCFinalizedObject {
public:
    ScriptThread* opaque() { return reinterpret_cast<ScriptThread*>(this); }
    static TestTimeline* of(ScriptThread* thread) { return reinterpret_cast<TestTimeline*>(thread); }

    int movieVersion = 10;
    // Whether the timeline belongs to a movie (its movie link).
    bool movieLink = true;
    // -1: no display node.
    int characterType = 6;
    int depth = 1;
    std::string path = "_level0";
    WriteBarrierRC<ScriptObject*> scriptObject;
    // The display node (timelineNode), null for none.
    TestNode* node = nullptr;
    // Clip set-up: the registered class, the level record, the behaviour
    // list and the queued property object.
    ScriptObject* registeredClass = nullptr;
    bool levelRecord = false;
    bool behaviors = false;
    WriteBarrierRC<ScriptObject*> queuedProperties;
};

// An edit-text record of the EditTextTable.
struct FakeEditText {
    RichEdit* opaque() { return reinterpret_cast<RichEdit*>(this); }
    static FakeEditText* of(RichEdit* field) { return reinterpret_cast<FakeEditText*>(field); }

    FakeEditText* next = nullptr;
    bool live = true;
    uint8_t pendingChange = 0;
    std::string html;
    int htmlFlag = -1;
    int parses = 0;
    int dirtyMarks = 0;
    int32_t scroll = -1;
};

// The script object of a TestTimeline.
class TestTimelineObject final : public ScriptObject {
public:
    TestTimelineObject(ClassicPlayer* player, TestTimeline* timeline)
        : ScriptObject(player, 0), m_timeline(timeline) {}
    ScriptThread* getTimeline() const override { return m_timeline->opaque(); }

private:
    TestTimeline* m_timeline;
};

// The level number of a "_level" name followed by digits (any case), -1
// for any other text.
int32_t parseLevelName(const char* text);

class TestClassicPlayer final : public ClassicPlayer {
public:
    using NativeBody = std::function<void(NativeCallInfo& call)>;

    explicit TestClassicPlayer(Krgc::GC* gc);
    ~TestClassicPlayer() override;

    // ---- Helpers

    // A new object whose native function runs body (kept alive by the player).
    ScriptObject* newFunction(NativeBody body);
    // Keeps obj alive for the player's lifetime (one count and a root).
    ScriptObject* keep(ScriptObject* obj);
    // A timeline with its script object (both kept alive by the player).
    TestTimeline* newTimeline(const std::string& path, int movieVersion = 10);
    // Interning and atoms at the root movie's version.
    ScriptAtom name(const char* text) { return internName(text); }
    ScriptAtom number(double x);
    ScriptAtom string(const char* text);
    static ScriptAtom objectAtom(ScriptObject* obj) { return ScriptAtom::ofPointer(obj, ScriptAtom::kObject); }
    // The classic text of a value.
    std::string text(ScriptAtom value);
    // The security context a native destructor or scoped body runs in.
    SecurityContext* activeScope() const { return m_scopes.empty() ? nullptr : m_scopes.back(); }
    // A display node; a timeline shown by a new node of that type and name
    // (its script object carries the current context).
    TestNode* newNode(int characterType, const char* instanceName);
    TestTimeline* newClip(TestNode* parent, const char* instanceName, int characterType = 6, int movieVersion = 10);
    // Enters field under name in the EditTextTable (after the fields
    // already there).
    void bindField(const char* name, FakeEditText* field);

    // ---- The state the hooks serve
    bool actionContext = false;
    bool legacy = false;
    int actionVersion = 0;
    int rootVersion = 10;
    bool mainMovie8 = true;
    SecurityContext* current = nullptr;
    // Decides callouts; null allows everything.
    std::function<bool(ScriptObject* obj, int mode)> accessPolicy;
    // Whether callFunction reports queued actions.
    bool queuedActions = false;
    // Paths and scopes.
    TestTimeline* root = nullptr;
    TestNode* currentRoot = nullptr;
    TestNode* levelRoot = nullptr;
    std::map<int32_t, TestNode*> levels;
    ScopeChain* scopeChain = nullptr;
    ScriptObject* defaultScope = nullptr;
    // The context made for the globals holder (the current one's domain).
    FakeSecurityContext holderContext;
    // System.useCodePage.
    bool codePage = false;
    // Runs when a native made by newNativeFunction is called.
    std::function<void(NativeCallInfo& call)> onTableNative;
    // The sandbox permission of kind 0: a null context is refused, so is
    // every context while allowScriptAccess is 2 ("never") or networking is
    // not 0 ("all"); others are allowed.
    int allowScriptAccess = 0;
    int allowNetworking = 0;
    // Decides canAccessContext; null allows contexts of one domain.
    std::function<bool(SecurityContext* context, SecurityContext* other)> contextAccessPolicy;
    // The script host; null answers the platform's null host.
    ExternalScriptHost* host = nullptr;
    // The text services; null answers none.
    ClassicTextServices* textEngine = nullptr;

    // ---- What the model asked
    struct AccessRequest {
        ScriptObject* obj;
        int mode;
    };
    std::vector<AccessRequest> accessRequests;
    std::vector<SecurityContext*> scopesEntered;
    std::vector<int> stuckNotices;
    std::vector<void*> releasedLinks;
    // Frees a released link when set (the shared-object store's links).
    void (*linkReleaser)(ScriptObject* obj, void* link) = nullptr;
    struct NativeMade {
        int32_t table;
        int32_t index;
        bool constructor;
        ScriptObject* function;
    };
    std::vector<NativeMade> nativesMade;
    // Native data of the calls of those natives.
    std::vector<uintptr_t> tableNativeCalls;
    struct PropertySet {
        ScriptThread* timeline;
        int index;
        double number;
    };
    std::vector<PropertySet> numericSets;
    std::vector<ScriptAtom> nameSets;
    std::vector<int> focusRectSets;
    std::vector<std::string> qualitySets;
    std::vector<ScriptThread*> clearedFromContexts;
    std::vector<std::pair<ScriptThread*, int32_t>> queuedTimelineActions;
    std::vector<ScriptThread*> constructEvents;
    std::vector<std::pair<ScriptObject*, ScriptAtom>> sharedDeletes;
    std::vector<ScriptObject*> sharedChanging;
    std::vector<ScriptAtom> sharedStored;
    std::vector<SecurityContext*> clearedActiveScopes;
    int capabilityQueries = 0;
    int focusRefreshes = 0;
    int holdersCreated = 0;
    std::vector<ScriptThread*> holdersDeleted;
    int calls = 0;
    int doActionsCalls = 0;
    // The calling timeline of every call (null for calls without one).
    std::vector<ScriptThread*> callTimelines;
    struct PermissionRequest {
        SecurityContext* context;
        int kind;
    };
    std::vector<PermissionRequest> permissionRequests;

    // ---- The core player's platform members: answers of an idle player
    // (no message manager, no configuration), and counts of the calls.
    ASyncManager* asyncManager() override { return nullptr; }
    Krgc::GC* deliveryCollector() override { return gc(); }
    tolvane::AvmCore* deliveryCore() override { return nullptr; }
    bool mustDestroyAfterAbort() override { return false; }
    void destroyAfterAbort() override { ++destroyAfterAbortCalls; }
    bool isShuttingDown() const override { return false; }
    int modalSuspendCount() const override { return 0; }
    int resetSuspendCount() const override { return 0; }
    void notifyMainThread(NetworkASync*) override { ++notifyCalls; }
    void readConfigurationFile(const char*) override {}
    bool configurationFolder(ZinthString&) override { return false; }
    VirtualGlobals* createVirtualGlobals() override { return new VirtualGlobals(); }
    int destroyAfterAbortCalls = 0;
    std::atomic<int> notifyCalls{0};

    // ---- The seam
    bool hasRunningActionContext() const override { return actionContext; }
    bool runningActionContextIsLegacy() const override { return legacy; }
    int runningActionContextVersion() const override { return actionVersion; }
    int rootMovieVersion() const override { return rootVersion; }
    bool rootMovieMatchesNamesExactly() const override { return rootVersion >= 7; }
    bool mainMovieIsVersion8OrLater() const override { return mainMovie8; }
    SecurityContext* currentSecurityContext() const override { return current; }
    int securityContextVersion(SecurityContext* context) const override;
    bool isSameSecurityDomain(SecurityContext* current, SecurityContext* own) const override;
    bool canAccessObject(ScriptObject* obj, int mode) override;
    void runInSecurityContextScope(SecurityContext* context, void (*body)(void*), void* arg) override;
    bool callFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc,
                      bool construct) override;
    void callFunctionAndRunActions(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc,
                                   bool construct) override;
    bool callMethodByName(ScriptObject* object, const char* name, int argc) override;
    void doActions(int) override { ++doActionsCalls; }
    ScriptObject* timelineScriptObject(ScriptThread* timeline) override;
    int timelineMovieVersion(ScriptThread* timeline) override { return TestTimeline::of(timeline)->movieVersion; }
    int timelineCharacterType(ScriptThread* timeline) override { return TestTimeline::of(timeline)->characterType; }
    int timelineDepth(ScriptThread* timeline) override { return TestTimeline::of(timeline)->depth; }
    SObject* timelineNode(ScriptThread* timeline) override;
    char* buildTargetPath(ScriptThread* timeline, char separator) override;
    char* buildVariablePath(ScriptThread* timeline, ScriptAtom name) override;
    void scriptStuckNotice(int code) override { stuckNotices.push_back(code); }
    void releaseSharedObjectLink(ScriptObject* obj, void* link) override {
        releasedLinks.push_back(link);
        if (linkReleaser) {
            linkReleaser(obj, link);
        }
    }
    void runWithActiveSecurityContextCleared(void (*body)(void*), void* arg) override;
    SecurityContext* createHolderSecurityContext(ScriptThread* holder) override;
    ScriptObject* domainGlobalObject(SecurityContext* context) override;
    void setDomainGlobalObject(SecurityContext* context, ScriptObject* global) override;
    bool securityContextDomainFlag(SecurityContext* context) override;
    ScopeChain* runningActionContextScopeChain() override { return scopeChain; }
    ScriptObject* defaultScopeObject() override { return defaultScope; }
    void clearTimelineFromActionContexts(ScriptThread* timeline) override { clearedFromContexts.push_back(timeline); }
    int propertyIndexByName(ScriptAtom name) override;
    void setNumericProperty(ScriptThread* timeline, int index, double value) override {
        numericSets.push_back({timeline, index, value});
    }
    void setNameProperty(ScriptThread*, ScriptAtom name) override { nameSets.push_back(name); }
    void setFocusRectProperty(ScriptThread*, int state) override { focusRectSets.push_back(state); }
    void setQualityProperty(const char* text) override { qualitySets.emplace_back(text ? text : "<null>"); }
    ScriptThread* rootTimeline() override { return root ? root->opaque() : nullptr; }
    void getCurrentRoot(ScriptThread* hint, SObject** rootNode, SObject** levelRootNode) override;
    int32_t parseLevelTarget(const char* text) override;
    SObject* levelRootNode(int32_t level) override;
    bool getMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, bool exact) override;
    int32_t findPathSeparator(const char* name) override;
    ScriptObject* registeredClassFor(ScriptThread* timeline) override {
        return TestTimeline::of(timeline)->registeredClass;
    }
    void queueTimelineAction(ScriptThread* timeline, int32_t priority) override {
        queuedTimelineActions.emplace_back(timeline, priority);
    }
    void runConstructEvent(ScriptThread* timeline) override { constructEvents.push_back(timeline); }
    bool timelineHasLevelRecord(ScriptThread* timeline) override { return TestTimeline::of(timeline)->levelRecord; }
    bool timelineHasBehaviors(ScriptThread* timeline) override { return TestTimeline::of(timeline)->behaviors; }
    ScriptObject* timelineQueuedProperties(ScriptThread* timeline) override {
        return TestTimeline::of(timeline)->queuedProperties;
    }
    void clearTimelineQueuedProperties(ScriptThread* timeline) override {
        TestTimeline::of(timeline)->queuedProperties = nullptr;
    }
    void buildCapabilitiesQuery() override { ++capabilityQueries; }
    ClassicNativeHandler netConnectionConstructor() override { return recordTableNative; }
    ClassicNativeHandler sharedObjectConstructor() override { return recordTableNative; }
    ClassicNativeHandler privateBytesAccessor() override { return recordTableNative; }
    void newNativeFunction(uint32_t classId, uint32_t methodIndex, bool withPrototype, RCScriptAtom* result) override;
    bool useCodePage() const override { return codePage; }
    ScriptThread* createGlobalsHolder() override;
    void deleteGlobalsHolder(ScriptThread* holder) override { holdersDeleted.push_back(holder); }
    SObject* nodeParent(SObject* node) override { return opaqueNode(TestNode::of(node)->parent); }
    SObject* nodeFirstChild(SObject* node) override { return opaqueNode(TestNode::of(node)->firstChild); }
    SObject* nodeNextSibling(SObject* node) override { return opaqueNode(TestNode::of(node)->nextSibling); }
    int nodeCharacterType(SObject* node) override { return TestNode::of(node)->characterType; }
    ScriptAtom nodeName(SObject* node) override { return TestNode::of(node)->name; }
    bool nodeIsLockedRoot(SObject* node) override { return TestNode::of(node)->lockedRoot; }
    ScriptThread* nodeTimeline(SObject* node) override;
    void parseEditTextHtml(RichEdit* field, const char* text, int flag) override;
    void setEditTextScrollV(RichEdit* field, int32_t line) override { FakeEditText::of(field)->scroll = line; }
    void markEditTextDirty(RichEdit* field) override { ++FakeEditText::of(field)->dirtyMarks; }
    RichEdit* nextEditTextOfName(RichEdit* field) override;
    bool editTextNodeIsLive(RichEdit* field) override { return FakeEditText::of(field)->live; }
    void setEditTextPendingChange(RichEdit* field, uint8_t value) override {
        FakeEditText::of(field)->pendingChange = value;
    }
    void refreshFocusedTextSelection() override { ++focusRefreshes; }
    bool deleteSharedObjectProperty(ScriptObject* obj, ScriptAtom name) override;
    void noteSharedObjectChanging(ScriptObject* obj) override { sharedChanging.push_back(obj); }
    void noteSharedElementStored(ScriptObject*, ScriptAtom name) override { sharedStored.push_back(name); }
    bool callFunctionFromTimeline(ScriptThread* timeline, ScriptObject* thisObject, ScriptAtom methodName,
                                  ScriptObject* function, int argc, bool construct) override;
    bool timelineHasMovieLink(ScriptThread* timeline) override {
        return timeline && TestTimeline::of(timeline)->movieLink;
    }
    bool checkSandboxPermission(SecurityContext* context, int kind) override;
    bool canAccessContext(SecurityContext* context, SecurityContext* other, int mode) override;
    const char* securityContextUrl(SecurityContext* context) override;
    ExternalScriptHost* scriptHost() override { return host ? host : ClassicPlayer::scriptHost(); }
    ClassicTextServices* textServices() override { return textEngine; }

private:
    bool callWithTimeline(ScriptThread* timeline, ScriptObject* thisObject, ScriptAtom methodName,
                          ScriptObject* function, int argc, bool construct);
    static void runNative(NativeCallInfo* call);
    // The native of every newNativeFunction object and class constructor.
    static void recordTableNative(NativeCallInfo* call);
    static SObject* opaqueNode(TestNode* node) { return node ? node->opaque() : nullptr; }
    // The function a call names: the object itself, or the method found on
    // thisObject and its prototypes.
    ScriptObject* resolveFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function);
    void keepPointer(void* pointer);

    std::vector<std::unique_ptr<NativeBody>> m_bodies;
    // Objects and timelines kept alive; the root covers the vector's items.
    std::vector<void*> m_kept;
    Krgc::GCRoot m_keptRoot;
    // The kept objects, each holding the count keep took.
    std::vector<ScriptObject*> m_keptObjects;
    std::vector<SecurityContext*> m_scopes;
    // The global object of each domain.
    std::map<int, ScriptObject*> m_globals;
};

// What tests may do to a player that the model itself never does.
class ClassicPlayerTestAccess {
public:
    // The name carries no integer any more (as a name interned without one).
    static void forgetCachedIndex(ClassicPlayer& player, ScriptAtom name);
    static const uintptr_t* internTable(const ClassicPlayer& player) { return player.m_internTable; }
};
