// A classic player for tests. Every hook of the seam is served from public
// fields a test sets (versions, the current security context, the access
// policy, bound text fields) and records what the classic model asked (access
// callouts, security-context scopes, stuck notices, bound-field probes,
// class assignments, shared-object releases).
//
// Calls run for real: callFunction takes the arguments from the argument
// stack (the first argument on top), runs the called object's native
// function and pushes its result, so watches and setters re-enter the model.
// newFunction makes such an object from a C++ callable.
//
// Timelines are TestTimeline objects on the collector, handed to the model as
// opaque ScriptThread pointers; TestTimelineObject is the script object of
// one. Security contexts are FakeSecurityContext records handed over the same
// way. Delete the player before its collector.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/NativeCallRecord.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/WriteBarrierRC.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A security context: two contexts of one domain pass the fast test.
struct FakeSecurityContext {
    int domain = 0;
    int version = 10;

    SecurityContext* opaque() { return reinterpret_cast<SecurityContext*>(this); }
    static FakeSecurityContext* of(SecurityContext* context) { return reinterpret_cast<FakeSecurityContext*>(context); }
};

// A timeline as the seam sees it.
class TestTimeline final : public Krgc::GCFinalizedObject {
public:
    ScriptThread* opaque() { return reinterpret_cast<ScriptThread*>(this); }
    static TestTimeline* of(ScriptThread* thread) { return reinterpret_cast<TestTimeline*>(thread); }

    int movieVersion = 10;
    // -1: no display node.
    int characterType = 6;
    int depth = 1;
    std::string path = "_level0";
    WriteBarrierRC<ScriptObject*> scriptObject;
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

class TestClassicPlayer final : public ClassicPlayer {
public:
    using NativeBody = std::function<void(NativeCallRecord& call)>;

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
    std::set<std::string> boundFields;

    // ---- What the model asked
    struct AccessRequest {
        ScriptObject* obj;
        int mode;
    };
    std::vector<AccessRequest> accessRequests;
    std::vector<SecurityContext*> scopesEntered;
    std::vector<int> stuckNotices;
    std::vector<std::string> fieldProbes;
    std::vector<std::string> classAssignments;
    std::vector<void*> releasedLinks;
    int calls = 0;
    int doActionsCalls = 0;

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
    char* buildTargetPath(ScriptThread* timeline, char separator) override;
    char* buildVariablePath(ScriptThread* timeline, ScriptAtom name) override;
    bool hasBoundTextFields() const override { return !boundFields.empty(); }
    bool markBoundTextFieldChanged(const char* name) override;
    void scriptStuckNotice(int code) override { stuckNotices.push_back(code); }
    ScriptObject* getGlobalObject(bool create) override;
    void setObjectClassByCString(ScriptObject* obj, const char* className, bool isFunction) override;
    void releaseSharedObjectLink(ScriptObject*, void* link) override { releasedLinks.push_back(link); }

private:
    static void runNative(NativeCallRecord* call);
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
    ScriptObject* m_global = nullptr;
};

// What tests may do to a player that the model itself never does.
class ClassicPlayerTestAccess {
public:
    // The name carries no integer any more (as a name interned without one).
    static void forgetCachedIndex(ClassicPlayer& player, ScriptAtom name);
    static const uintptr_t* internTable(const ClassicPlayer& player) { return player.m_internTable; }
};
