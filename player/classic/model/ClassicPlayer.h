// ClassicPlayer: the classic object model's state of a player, and the base
// the core player derives from (CorePlayer, far above this layer).
//
// It holds the player's collector, its intern table with the index-name
// cache, the names it interns at construction (the 26 event names among
// them), the argument stack, the quit, stuck, event-mask-recompute and
// building-globals bytes, the shared default info record, the empty string
// and empty name, the stored arguments accessors and the pending text-field
// updates. It defines the classic model's player operations (interning,
// conversions, the access test, new objects) and serves the player
// foundation's CorePlayerServices from this state, so that the text layer's
// lower-case twins are interned into this one table.
//
// What only the layers above know is a pure virtual of the seam below, one
// line each, grouped by owner. SecurityContext, ScriptThread, ScriptPlayer and
// SObject are opaque here.
//
// A player must be destroyed before its collector. Objects its collector
// finalises afterwards find no player (ofHeapObject gives null) and skip the
// work that needs one.
#pragma once

#include "player/classic/model/ActionScriptStack.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/geometry/IContentVersion.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCRoot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tolvane {
class String;
}

class EditTextTable;
class ExternalInterfaceGlobalData;
class ClassicTextServices;
class ExternalScriptHost;
class RCObjectScriptNameHashTable;
class RichEdit;
class ScopeChain;
class ScriptObject;
class ScriptThread;
class SObject;
class SecurityContext;
class TextField;
class ZinthString;
struct MATRIX;
struct SPOINT;
struct SRECT;
struct ScriptObjectInfo;

class ClassicPlayer : public CorePlayerServices, public IContentVersion {
public:
    // ---- Interning sizes
    static constexpr uint32_t kFirstInternCapacity = 1024;
    static constexpr int32_t kFirstIndexNameCount = 100;
    static constexpr int32_t kMaxCachedIndex = 999999;
    // Slot words below this are no strings: 0 empty, 1 tombstone.
    static constexpr uintptr_t kEmptySlot = 0;
    static constexpr uintptr_t kTombstone = 1;

    // The names the player interns at construction, in this order.
    enum ConstantName : int {
        kNameEmpty,
        kNameNull,
        kNameUndefined,
        kNameBoolean,
        kNameString,
        kNameObject,
        kNameMovieclip,
        kNameFunction,
        kNameNumber,
        kNameFalse,
        kNameTrue,
        kNameCallee,
        kNameCaller,
        kNamePrototype,
        kNameThis,
        kNameSuper,
        kNameObjectClass,
        kNameConstructor,
        kNameProto,
        kNameArguments,
        kNameHiddenConstructor,
        kNameFunctionClass,
        kNameResolve,
        kNameLength,
        kNameScroll,
        kNameVersion,
        kNameGlobal,
        kNameParent,
        kNameHitArea,
        kNameRoot,
        kNameMaxscroll,
        kNameListeners,
        kNameDeleteStream,
        kNameCloseStream,
        // Not a name of the language: the text a value coder's property
        // record holds until its name is read (every property of a read).
        kNameCoderPlaceholder,
        kConstantNameCount,
    };
    // Event numbers (bit numbers of an event mask).
    static constexpr int kEventNameCount = 26;
    static constexpr int kEventEnterFrame = 1;
    static constexpr int kLastMaskedEvent = 16;  // events 0 to 16 set their bit ...
    static constexpr int kEventConstruct = 18;   // ... and so does 18
    // The code of the stuck-script notice a long prototype walk raises.
    static constexpr int kStuckPrototypeWalk = 3;
    // The depth of the timeline that holds the global objects.
    static constexpr int kGlobalsHolderDepth = 15999;
    // The registration word of a finished global object.
    static constexpr int32_t kGlobalRegistration = -2;
    // Levels from this one up belong to the player itself.
    static constexpr int32_t kFirstInternalLevel = 0x7EFFFFFD;
    // A scope list holds at most this many objects, then a null.
    static constexpr int kMaxScopes = 16;
    // Display-property indexes (_x ... _ymouse) and the ones with rules of
    // their own.
    static constexpr int kPropertyCount = 22;
    static constexpr int kPropertyTarget = 11;
    static constexpr int kPropertyName = 13;
    static constexpr int kPropertyDropTarget = 14;
    static constexpr int kPropertyUrl = 15;
    static constexpr int kPropertyFocusRect = 17;
    static constexpr int kPropertyQuality = 19;
    // Character types of display nodes.
    static constexpr int kCharacterButton = 2;
    static constexpr int kCharacterSprite = 6;
    static constexpr int kCharacterEditText = 9;
    static constexpr int kCharacterVideo = 10;
    static constexpr int kCharacterPlayerClip = 97;
    static constexpr int kCharacterPlayerRoot = 98;
    // resolvePath flags: ':' is no separator; no member steps.
    static constexpr int kPathNoColon = 1;
    static constexpr int kPathNodesOnly = 2;
    // The longest segment of a target path; longer runs are split.
    static constexpr int kMaxPathSegment = 127;
    // The priority of a constructed clip's queued action.
    static constexpr int32_t kConstructActionPriority = 0x7FFFFFFF;

    explicit ClassicPlayer(Krgc::GC* gc);
    virtual ~ClassicPlayer();
    ClassicPlayer(const ClassicPlayer&) = delete;
    ClassicPlayer& operator=(const ClassicPlayer&) = delete;

    // The player whose collector holds the object, or null. Every classic
    // operation asks: the first player registered answers inline.
    static ClassicPlayer* ofHeapObject(const void* object) {
        if (!object) {
            return nullptr;
        }
        const Krgc::GC* gc = Krgc::GC::GetGC(object);
        if (s_registry.collector.load(std::memory_order_acquire) == gc) {
            return s_registry.player.load(std::memory_order_relaxed);
        }
        return ofCollector(gc);
    }
    static ClassicPlayer* ofCollector(const Krgc::GC* gc);

    // ---- CorePlayerServices
    Krgc::GC* gc() const override { return m_gc; }
    // The version byte of the innermost running action context when it has
    // one, else the root movie's version.
    int currentVersion() const override;
    StringRep16* emptyStringRep16() const override { return m_rooted.emptyString; }
    // The equal interned string, or s itself after entering it (with the code
    // page mark s carries).
    StringRep16* internStringRep(StringRep16* s) override;
    VarHashTable* charsetTable() const override { return m_charsetTable; }
    void adoptCharsetTable(VarHashTable* table) override;
    // The quit byte below is the one the socket service reads. The other
    // platform members (messages, sockets, configuration) belong to the core
    // player.
    bool isQuitRequested() const override { return m_quitRequested; }

    // ---- IContentVersion
    // The running action context's version above 7, else the main movie's.
    bool isVersion8OrLater() const override;

    // ---- Names
    // m_emptyName: the name atom of the empty string (the player's empty
    // StringRep16), answered for every empty text without the table.
    ScriptAtom emptyName() const { return m_rooted.constantNames[kNameEmpty]; }
    ScriptAtom constantName(ConstantName which) const { return m_rooted.constantNames[which]; }
    // Event name number i (17 is the empty name: no event).
    ScriptAtom eventName(int i) const { return m_rooted.eventNames[i]; }
    ScriptAtom internString16(const uint16_t* text);
    ScriptAtom internCString(const char* text, int version);
    // At the root movie's version.
    ScriptAtom internName(const char* text);
    ScriptAtom internString(tolvane::String* s);
    ScriptAtom internStringRep16(StringRep16* s) { return ScriptAtom::name(internStringRep(s)); }
    ScriptAtom internIndexName(int32_t index);
    ScriptAtom internNumberName(double value);
    // The integer a decimal name carries.
    bool cachedIndexOf(ScriptAtom name, int32_t* out) const;
    // The collector hook: unmarked strings leave the table and the cache.
    void sweepInternTable();

    uint32_t internCapacity() const { return m_internCapacity; }
    uint32_t internCount() const { return m_internCount; }
    uint32_t internDeleted() const { return m_internDeleted; }
    int32_t indexNameCount() const { return m_indexNameCount; }
    // The cached index name (null when the entry is empty or out of range).
    StringRep16* cachedIndexName(int32_t index) const;

    // ---- Player bytes
    bool quitRequested() const { return m_quitRequested; }
    void setQuitRequested(bool on) { m_quitRequested = on; }
    bool scriptStuck() const { return m_scriptStuck; }
    void setScriptStuck(bool on) { m_scriptStuck = on; }
    bool eventMaskRecompute() const { return m_eventMaskRecompute; }
    void setEventMaskRecompute(bool on) { m_eventMaskRecompute = on; }
    bool buildingGlobals() const { return m_buildingGlobals; }
    void setBuildingGlobals(bool on) { m_buildingGlobals = on; }

    ActionScriptStack& argumentStack() { return m_stack; }
    // Pushes one value: a handle whose display object is gone goes as null,
    // and so does an object of another security domain that the running
    // content may not access (asked with the quiet-check flags held).
    void pushArgument(ScriptAtom value);
    ScriptAtom popResult() { return m_stack.pop(); }

    ScriptObjectInfo* sharedDefaultInfo() const { return m_rooted.sharedInfo; }
    // Name atoms to the binding records whose values changed (counted).
    RCObjectScriptNameHashTable* pendingTextFields() const { return m_rooted.pendingTextFields; }
    // Records a changed binding under name (replacing what the name had).
    void notePendingTextField(ScriptAtom name, ScriptAtom binding);
    // The stored "arguments" accessors (undefined until the player sets them).
    ScriptAtom argumentsGetter() const { return m_rooted.argumentsGetter.atom(); }
    ScriptAtom argumentsSetter() const { return m_rooted.argumentsSetter.atom(); }
    void setArgumentsAccessors(ScriptAtom getter, ScriptAtom setter);

    // ---- Access
    // Passes without a callout when there is a current context and it is
    // obj's own or of the same security domain; otherwise canAccessObject.
    // The common case, obj of the current context itself, is decided inline
    // (defined in ScriptObject.h, which every caller includes).
    inline bool passesSameDomainTest(ScriptObject* obj, int mode);
    bool passesOtherContextTest(ScriptObject* obj, int mode);
    // The stuck flag, and the notice of a prototype walk that did not end.
    void reportStuckScript(bool notice);

    // ---- Objects
    // A new classic Object with the player's current security context.
    ScriptObject* newScriptObject(int capacityHint);
    // A new Object of kind 7 with room for hint + 3 records and length 0,
    // made an instance of "Array".
    ScriptObject* newArrayObject(int capacityHint);

    // ---- Globals and classes
    // The global object of the current security context, built first (with
    // create) when the context has none; null without a current context.
    ScriptObject* getGlobalObject(bool create);
    void createGlobalObjects();
    void createGlobalClasses(ScriptThread* holder, ScriptObject* global);
    // A class function F with its prototype P (P.constructor = F,
    // F.prototype = P); outClass receives F as an atom. False when either
    // object could not be made.
    bool newNativeClass(RCScriptAtom* outClass, ClassicNativeHandler handler, uintptr_t data, ScriptObject** classObject,
                        ScriptObject** prototype);
    // Makes obj an instance of the global class of that name; a missing
    // class or prototype leaves obj unchanged.
    void setObjectClass(ScriptObject* obj, ScriptAtom className, bool isFunction);
    void setObjectClassByCString(ScriptObject* obj, const char* className, bool isFunction);
    // The two halves of setObjectClass, for a caller that makes many objects
    // of one class while no script runs: the class and its prototype as obj's
    // security context finds them on its global object (false when either is
    // missing), and their records on obj ("constructor", then "__proto__").
    bool findClassOf(ScriptObject* obj, ScriptAtom className, RCScriptAtom* classAtom, RCScriptAtom* proto);
    void applyClass(ScriptObject* obj, ScriptAtom classAtom, ScriptAtom proto, bool isFunction);
    // "new" of a class function: a new object whose prototype is the
    // function's "prototype" is the receiver of the construction, which
    // answers it. The argc arguments are on the argument stack; one value
    // is left there (undefined when the function is not callable).
    void constructNewObject(ScriptObject* constructor, int argc);
    // Gives the script object of a new display object its class.
    void constructDisplayObjectClass(ScriptThread* timeline);

    // ---- Target paths, scopes and display properties
    // The object a classic target path reaches from start, or null.
    ScriptObject* resolvePath(ScriptObject* start, const char* path, int flags, ScriptThread* hint);
    // The scope objects of an assignment from timeline (null: the root
    // timeline), ending with a null entry; the number of objects.
    int buildScopeList(ScriptThread* timeline, ScriptObject** list);
    void setVariableByPath(ScriptThread* timeline, const char* name, ScriptAtom value);
    void setPropertyByIndex(ScriptThread* timeline, int index, ScriptAtom value);
    bool lockRootOverride() const { return m_lockRootOverride; }
    void setLockRootOverride(bool on) { m_lockRootOverride = on; }

    // ---- Bound text fields
    EditTextTable& editTextTable() { return *m_editTextTable; }
    // Whether any text field is bound to a variable, and the probe that
    // marks the fields of a name as changed (true on a hit).
    bool hasBoundTextFields() const;
    bool markBoundTextFieldChanged(const char* name);
    void updateBoundTextFields(TextField* binding);
    void updateBoundTextFieldsByName(const char* text);
    void flushBoundTextFields();

    // ---- Conversions
    bool atomToPrimitive(ScriptAtom value, ScriptAtom* out, int hint);
    // A new text (Krgc::systemAlloc) the caller frees; never null.
    char* atomToNewCString(ScriptAtom value);
    void atomToZinthString(ScriptAtom value, ZinthString* zs);
    ScriptAtom atomToNameAtom(ScriptAtom value);
    StringRep16* atomToStringRep16(ScriptAtom value);
    double atomToNumber(ScriptAtom value, bool keepNaN);
    bool atomToBoolean(ScriptAtom value);
    // Object(value) of the classic rules: objects and display handles as they
    // are (true), undefined and null as they are (false); a number, string or
    // boolean becomes a new instance of the global "Number", "String" or
    // "Boolean" constructed with it (false when no object results).
    bool toObjectAtom(ScriptAtom value, ScriptAtom* out);
    ScriptObject* atomToObject(ScriptAtom value);
    bool readPointObject(ScriptAtom value, SPOINT* point);
    bool readRectObject(ScriptAtom value, SRECT* rect);
    bool readMatrixObject(ScriptAtom value, MATRIX* matrix);
    // NaN and the infinities give 0; otherwise truncation modulo 2^32.
    static int32_t doubleToInt32(double x);

    // ---- The seam: what the layers above know, grouped by owner
    // Version state (core player): the innermost running ActionContext, and
    // the root movie (ScriptPlayer::getVersion, its version-7 flag).
    virtual bool hasRunningActionContext() const = 0;
    virtual bool runningActionContextIsLegacy() const = 0;
    virtual int runningActionContextVersion() const = 0;
    virtual int rootMovieVersion() const = 0;
    virtual bool rootMovieMatchesNamesExactly() const = 0;
    virtual bool mainMovieIsVersion8OrLater() const = 0;
    // Access and contexts (security).
    virtual SecurityContext* currentSecurityContext() const = 0;
    virtual int securityContextVersion(SecurityContext* context) const = 0;
    virtual bool isSameSecurityDomain(SecurityContext* current, SecurityContext* own) const = 0;
    virtual bool canAccessObject(ScriptObject* obj, int mode) = 0;
    // body runs inside a SecurityContextScope of context.
    virtual void runInSecurityContextScope(SecurityContext* context, void (*body)(void*), void* arg) = 0;
    // body runs inside an ActiveSecurityContextClearScope.
    virtual void runWithActiveSecurityContextCleared(void (*body)(void*), void* arg) = 0;
    // A context made from the current one for the globals holder, given to
    // the holder's script object.
    virtual SecurityContext* createHolderSecurityContext(ScriptThread* holder) = 0;
    // The SecurityDomain slot of the classic global object (a counted store).
    virtual ScriptObject* domainGlobalObject(SecurityContext* context) = 0;
    virtual void setDomainGlobalObject(SecurityContext* context, ScriptObject* global) = 0;
    virtual bool securityContextDomainFlag(SecurityContext* context) = 0;
    // Calls (core player): arguments on the argument stack, the result left there.
    // function null: the method of that name on thisObject. True when
    // queued actions must run.
    virtual bool callFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc,
                              bool construct) = 0;
    virtual void callFunctionAndRunActions(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function,
                                           int argc, bool construct) = 0;
    virtual bool callMethodByName(ScriptObject* object, const char* name, int argc) = 0;
    virtual void doActions(int flag) = 0;
    virtual void scriptStuckNotice(int code) = 0;
    // Running action contexts (core player): the scope chain of the
    // innermost one, the default scope object, and dropping a timeline from
    // every context that refers to it.
    virtual ScopeChain* runningActionContextScopeChain() = 0;
    virtual ScriptObject* defaultScopeObject() = 0;
    virtual void clearTimelineFromActionContexts(ScriptThread* timeline) = 0;
    // Display properties (core player): the index of a name beginning with
    // "_" (-1 for none) and the setters of setPropertyByIndex.
    virtual int propertyIndexByName(ScriptAtom name) = 0;
    virtual void setNumericProperty(ScriptThread* timeline, int index, double value) = 0;
    virtual void setNameProperty(ScriptThread* timeline, ScriptAtom name) = 0;
    // state: -1 the default, else 0 or 1.
    virtual void setFocusRectProperty(ScriptThread* timeline, int state) = 0;
    virtual void setQualityProperty(const char* text) = 0;
    // Paths and members (core player).
    virtual ScriptThread* rootTimeline() = 0;
    virtual void getCurrentRoot(ScriptThread* hint, SObject** root, SObject** levelRoot) = 0;
    virtual int32_t parseLevelTarget(const char* text) = 0;
    virtual SObject* levelRootNode(int32_t level) = 0;
    virtual bool getMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, bool exact) = 0;
    // The position of the last separator of a variable path, or -1.
    virtual int32_t findPathSeparator(const char* name) = 0;
    // Clip set-up (core player): the class registered for a sprite's export
    // name, the queued-action list, the construct event, a timeline's level
    // record and behaviour list, and its queued property object.
    virtual ScriptObject* registeredClassFor(ScriptThread* timeline) = 0;
    virtual void queueTimelineAction(ScriptThread* timeline, int32_t priority) = 0;
    virtual void runConstructEvent(ScriptThread* timeline) = 0;
    virtual bool timelineHasLevelRecord(ScriptThread* timeline) = 0;
    virtual bool timelineHasBehaviors(ScriptThread* timeline) = 0;
    virtual ScriptObject* timelineQueuedProperties(ScriptThread* timeline) = 0;
    virtual void clearTimelineQueuedProperties(ScriptThread* timeline) = 0;
    // Natives (core player): the capabilities query string, the
    // NetConnection and SharedObject constructors, the "privateBytes" getter.
    virtual void buildCapabilitiesQuery() = 0;
    virtual ClassicNativeHandler netConnectionConstructor() = 0;
    virtual ClassicNativeHandler sharedObjectConstructor() = 0;
    virtual ClassicNativeHandler privateBytesAccessor() = 0;
    // Classic built-ins: a new native function of the classic native table's
    // class (with a prototype object when asked); a class the table lacks
    // leaves result as the caller set it.
    virtual void newNativeFunction(uint32_t classId, uint32_t methodIndex, bool withPrototype, RCScriptAtom* result) = 0;
    // Player settings (core player): System.useCodePage, under which
    // character references of classic XML and 8-bit text are taken in the
    // system code page.
    virtual bool useCodePage() const = 0;
    // Movies (SWF layer): the holder of the globals at depth 15999.
    virtual ScriptThread* createGlobalsHolder() = 0;
    virtual void deleteGlobalsHolder(ScriptThread* holder) = 0;
    // Timelines (SWF and display layers).
    virtual ScriptObject* timelineScriptObject(ScriptThread* timeline) = 0;
    // The timeline's script object, made first when it has none (the SWF
    // layer makes a ThreadScriptObject); this base only reads it.
    virtual ScriptObject* ensureTimelineScriptObject(ScriptThread* timeline) { return timelineScriptObject(timeline); }
    // A timeline's script object is being destroyed: the timeline's link to
    // it is cleared (the SWF layer knows the timeline).
    virtual void timelineScriptObjectGone(ScriptThread*, ScriptObject*) {}
    virtual int timelineMovieVersion(ScriptThread* timeline) = 0;
    virtual int timelineCharacterType(ScriptThread* timeline) = 0;
    virtual int timelineDepth(ScriptThread* timeline) = 0;
    virtual SObject* timelineNode(ScriptThread* timeline) = 0;
    virtual char* buildTargetPath(ScriptThread* timeline, char separator) = 0;
    virtual char* buildVariablePath(ScriptThread* timeline, ScriptAtom name) = 0;
    // Display nodes (display list).
    virtual SObject* nodeParent(SObject* node) = 0;
    virtual SObject* nodeFirstChild(SObject* node) = 0;
    virtual SObject* nodeNextSibling(SObject* node) = 0;
    virtual int nodeCharacterType(SObject* node) = 0;
    virtual ScriptAtom nodeName(SObject* node) = 0;
    virtual bool nodeIsLockedRoot(SObject* node) = 0;
    virtual ScriptThread* nodeTimeline(SObject* node) = 0;
    // Classic text field: the edit-text records of the EditTextTable.
    virtual void parseEditTextHtml(RichEdit* field, const char* text, int flag) = 0;
    virtual void setEditTextScrollV(RichEdit* field, int32_t line) = 0;
    virtual void markEditTextDirty(RichEdit* field) = 0;
    virtual RichEdit* nextEditTextOfName(RichEdit* field) = 0;
    virtual bool editTextNodeIsLive(RichEdit* field) = 0;
    virtual void setEditTextPendingChange(RichEdit* field, uint8_t value) = 0;
    virtual void refreshFocusedTextSelection() = 0;
    // Shared objects.
    virtual bool deleteSharedObjectProperty(ScriptObject* obj, ScriptAtom name) = 0;
    virtual void releaseSharedObjectLink(ScriptObject* obj, void* link) = 0;
    virtual void noteSharedObjectChanging(ScriptObject* obj) = 0;
    virtual void noteSharedElementStored(ScriptObject* obj, ScriptAtom name) = 0;
    // The property-set path's note of a store on a shared object's data
    // (kind 20); a player without shared objects ignores it.
    virtual void noteSharedDataSet(ScriptObject*, ScriptAtom) {}
    // A call with its calling timeline (core player): a sort's compare
    // function and a host's callback run for the timeline that made them.
    // Until the core player answers, the call runs without it.
    virtual bool callFunctionFromTimeline(ScriptThread* timeline, ScriptObject* thisObject, ScriptAtom methodName,
                                          ScriptObject* function, int argc, bool construct);
    // Whether the timeline belongs to a movie (its movie link is set; SWF
    // layer). No timeline does until that layer answers.
    virtual bool timelineHasMovieLink(ScriptThread*) { return false; }
    // Sandbox (core player and security): whether content of context may
    // perform an operation of kind (0: script access to the host), whether
    // content of context may act on objects of other (mode 1 for a callback
    // registered again), and a context's URL text (null when unknown). The
    // idle answers refuse, allow a context only itself, and know no URL.
    virtual bool checkSandboxPermission(SecurityContext*, int /*kind*/) { return false; }
    virtual bool canAccessContext(SecurityContext* context, SecurityContext* other, int /*mode*/) {
        return context == other;
    }
    virtual const char* securityContextUrl(SecurityContext*) { return nullptr; }
    // Runs body with the player's reporting flags of access checks held off
    // (the core player holds its violation-report and dialog bytes at false).
    virtual void runWithQuietAccessChecks(void (*body)(void*), void* arg) { body(arg); }
    // The object that talks to the page or application hosting the player
    // (shell): this platform's null host, which answers nothing.
    virtual ExternalScriptHost* scriptHost();
    // The text field engine and the display nodes of text fields (the core
    // player); null until they are served, and the text natives then do
    // nothing.
    virtual ClassicTextServices* textServices() { return nullptr; }

    // ---- ExternalInterface
    // The player's callback registry, made on first use and rooted by the
    // player; its callbacks are destroyed with the player.
    ExternalInterfaceGlobalData* getExternalInterfaceData();
    ExternalInterfaceGlobalData* externalInterfaceData() const { return m_rooted.externalInterface; }

    // Runs body inside a security-context scope of context.
    template <class Body>
    void inSecurityContextScope(SecurityContext* context, Body&& body) {
        runInSecurityContextScope(context, [](void* arg) { (*static_cast<Body*>(arg))(); }, &body);
    }
    // Runs body with the active security context cleared.
    template <class Body>
    void withActiveSecurityContextCleared(Body&& body) {
        runWithActiveSecurityContextCleared([](void* arg) { (*static_cast<Body*>(arg))(); }, &body);
    }

    // Whether this player is the display layer's (set by its constructor):
    // finding a heap object's display player is then a static cast, not a
    // walk of the dynamic type's bases on every node update.
    bool isDisplayPlayer() const { return m_isDisplayPlayer; }

protected:
    // A derived player that purges the intern table from its own collector
    // hook takes this one off the collector, so that one purge runs per
    // collection.
    void detachInternSweepHook() { m_gcInterface.detach(); }
    void markDisplayPlayer() { m_isDisplayPlayer = true; }

private:
    friend class ClassicPlayerTestAccess;

    // The players of the process by collector (one collector per player),
    // as many as exist at once: a chain of slots read without a lock. The
    // first slot is static (the common single player answers inline); more
    // are made under the registration lock when every slot is taken, and
    // kept for reuse (never freed, so a reader never meets a freed slot).
    struct RegistrySlot {
        std::atomic<const Krgc::GC*> collector{nullptr};
        std::atomic<ClassicPlayer*> player{nullptr};
        std::atomic<RegistrySlot*> next{nullptr};
    };
    static RegistrySlot s_registry;
    static void registerPlayer(const Krgc::GC* gc, ClassicPlayer* player);
    static void unregisterPlayer(const ClassicPlayer* player);

    class GCInterface final : public Krgc::GCCallback {
    public:
        GCInterface(Krgc::GC* gc, ClassicPlayer* player) : GCCallback(gc), m_player(player) {}
        void beforeSweep() override { m_player->sweepInternTable(); }

    private:
        ClassicPlayer* m_player;
    };

    // The heap references the player keeps alive (one root over them).
    struct Rooted {
        StringRep16* emptyString = nullptr;
        ScriptObjectInfo* sharedInfo = nullptr;
        RCObjectScriptNameHashTable* pendingTextFields = nullptr;
        ScriptAtom constantNames[kConstantNameCount];
        ScriptAtom eventNames[kEventNameCount];
        RCScriptAtom argumentsGetter;
        RCScriptAtom argumentsSetter;
        // The pending table a flush is walking.
        RCObjectScriptNameHashTable* flushingTextFields = nullptr;
        ExternalInterfaceGlobalData* externalInterface = nullptr;
    };

    // ---- Target path steps
    struct PathWalk;
    bool stepNode(PathWalk& walk, const char* segment, int length);
    bool stepMember(PathWalk& walk, const char* segment, int length);
    // The top of the node's chain for "_root": stops at a locked root of a
    // SWF 7 movie unless the lock-root override is set.
    SObject* climbToRoot(SObject* node);
    // Whether text equals a constant name, exactly from SWF 7 on.
    bool isConstantName(const char* text, int length, ConstantName which) const;
    // Whether some prototype of obj holds an accessor for name.
    bool prototypeHasAccessor(ScriptObject* obj, ScriptAtom name);

    // ---- Interning steps
    static int32_t hashName16(const uint16_t* text);
    // The slot of the text (code-page flag as given), growing the table
    // first when it is due.
    uint32_t findInternSlot(const uint16_t* text, int32_t hash, bool codePage);
    void insertInterned(uint32_t slot, StringRep16* s);
    void rehashInternTable(uint32_t capacity);
    ScriptAtom internUnits(const uint16_t* text, bool codePage);
    ScriptAtom internCStringForVersion(const char* text, int version);
    void internConstantNames();

    Krgc::GC* m_gc;
    bool m_isDisplayPlayer = false;
    uintptr_t* m_indexNames = nullptr;
    int32_t m_indexNameCount = kFirstIndexNameCount;
    uintptr_t* m_internTable = nullptr;
    uint32_t m_internCapacity = kFirstInternCapacity;
    uint32_t m_internCount = 0;
    uint32_t m_internDeleted = 0;
    // The integers of the decimal names, by name.
    std::unordered_map<const StringRep16*, int32_t> m_internIntegers;

    ActionScriptStack m_stack;
    bool m_quitRequested = false;
    bool m_scriptStuck = false;
    bool m_eventMaskRecompute = false;
    bool m_buildingGlobals = false;
    bool m_lockRootOverride = false;
    int m_flushingBoundFields = 0;
    std::unique_ptr<EditTextTable> m_editTextTable;
    VarHashTable* m_charsetTable = nullptr;

    Rooted m_rooted;
    Krgc::GCRoot m_root;
    GCInterface m_gcInterface;
};
