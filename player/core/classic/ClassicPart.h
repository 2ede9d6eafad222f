// The classic part of the core player: the classic calls (with the deferred
// calls), member reads and writes with their version rules, target paths and
// variable paths, level roots and the root movie's classic state, the small
// services the classic runtime and the display ask of the player (atom
// arrays, native function objects, listeners, the dead-script list) and the
// registry of named classic objects. Defined in classic/.
#pragma once

#include "player/core/globals/GlobalsPart.h"

class CoreClassicPart : public CoreGlobalsPart {
public:
    using CoreGlobalsPart::CoreGlobalsPart;
    // Overloads declared below this part (or by the services it answers)
    // stay callable beside the lines declared here.
    using ClassicPlayer::callFunction;
    using ClassicPlayer::buildTargetPath;
    using ClassicPlayer::getCurrentRoot;

    // ---- classic calls, members and paths
    // The deferred-call list holds at most this many nodes.
    static constexpr size_t kMaxDeferredCalls = 2048;
    // Getters nest at most this deep before their raw value is read.
    static constexpr int kMaxGetterNesting = 64;
    // normalizeTargetPath: longer names are cut, more segments dropped.
    static constexpr int kMaxPathNameLength = 126;
    static constexpr int kMaxPathSegments = 256;
    // buildTargetPath collects at most this many nodes.
    static constexpr int kMaxPathNodes = 256;
    // The call with all its parts: arguments on top of the argument stack
    // (first topmost); exactly one value (the result or undefined) is left
    // there. True when the call was made now.
    bool callFunction(ScriptObject* thisObject, ScriptThread* timeline, ScriptAtom methodName, int argc,
                      uint8_t flag, ScriptObject* function, SecurityContext* context, uint8_t flag2);
    // The broadcast of an event to a classic broadcaster through its
    // "broadcastMessage": true when it answered the boolean true. With
    // checkDomain and deferral suppressed, only an all-access receiver.
    bool callMethodByNameWithArgs(ScriptObject* receiver, const char* eventName, const ScriptAtom* args, int argc,
                                  bool checkDomain);
    bool pushArgumentsAndCall(ScriptObject* receiver, ScriptAtom eventName, const ScriptAtom* args, int argc,
                              bool checkDomain);
    // Calls method on the object a dotted path reaches from each global
    // object (of the domain given, or every one).
    void callGlobalFunctionByPath(const char* path, const char* method, const ScriptAtom* args, int argc,
                                  SecurityDomain* domain);
    // The deferred list: appended in order, run (and emptied) by
    // runDeferredCalls; an interval's pending completions are cancelled.
    void appendDoLater(DoLaterNode* node);
    void runDeferredCalls();
    void cancelDoLaterFor(void* interval);
    void cancelIntervalNodes(void* interval) { cancelDoLaterFor(interval); }
    size_t deferredCallCount() const { return m_deferredCalls.size(); }
    const std::vector<DoLaterNode*>& deferredCalls() const { return m_deferredCalls; }
    // Member reads with the version rules, getters and special names.
    bool getMemberByCString(ScriptObject* obj, const char* name, ScriptAtom* out);
    // The member read of content under the newer lookup rules (names
    // matched exactly).
    bool getMemberForNewerContent(ScriptObject* obj, ScriptAtom name, ScriptAtom* out);
    // count counted atoms, each undefined, in the collector's memory; null
    // when their bytes pass the collector's object limit or the memory
    // cannot be had. freeAtomArray releases each value and the array.
    RCScriptAtom* newAtomArray(int64_t count);
    void freeAtomArray(RCScriptAtom* array, int64_t count);
    bool getMemberWithPrototypes(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, ScriptObject** holder);
    // Whether a variable with these flags is visible at a version (0: no
    // running context).
    static bool variableVisible(uint16_t flags, int version);
    // A display property by index: true when the timeline has a movie and a
    // node. The write is ignored for NaN or a timeline without a movie.
    bool getTimelineProperty(ScriptThread* timeline, int index, ScriptAtom* out);
    void setTimelineProperty(ScriptThread* timeline, int index, double value);
    // The scale (percent) and rotation (degrees) writes of a classic
    // context: the matrix column gets the new length at its old angle, or
    // both columns turn keeping their lengths and skew; false when the
    // change is within the matrix form's tolerance (nothing changed).
    bool setClassicScale(SObject* node, bool xAxis, double value);
    bool setClassicRotation(SObject* node, double value);
    // A node being hidden: the text-editing focus and the tab focus leave
    // it and its subtree.
    void clearFocusInside(SObject* node);
    // The double as a classic value (an integer atom when it fits 29 bits).
    void storeNumberAtom(ScriptAtom* out, double value);
    // The timeline's path into out (separator '/' or '.'); true when not
    // empty. Cached unless uncached is set.
    bool buildTargetPath(ZinthString& out, ScriptThread* timeline, char separator, bool uncached);
    // A path text rewritten in slash form relative to node (a new text the
    // caller frees with Krgc::systemFree).
    char* normalizeTargetPath(SObject* node, const char* text, bool allowRoot);
    ScriptThread* resolveTargetPath(ScriptThread* start, const char* path, SecurityContext* context);
    // The frame a reference names (0-based into *frame) and its timeline.
    ScriptThread* resolveFrame(ScriptThread* timeline, const char* text, int32_t* frame);
    // The player's user-interface capability values copied onto a classic
    // object, in order.
    void fillCapabilitiesObject(CapabilitiesRecord& record, ScriptObject* object);
    // A target, ':' and a rest: the timeline the target names (start, or the
    // root movie's timeline, for none) and the rest after the ':' (the
    // whole text without one).
    ScriptThread* splitTargetAndRest(const char* text, ScriptThread* start, const char** rest);
    // "target:variable" made absolute ("_level0/a/b:v"); other texts
    // rewritten by normalizeTargetPath. New texts (Krgc::systemFree).
    char* absoluteVariablePath(const char* text, ScriptThread* start);
    // A variable reference ("v", "a.b.v", "a/b:v") relative to timeline: the
    // timeline that holds the variable, with *name pointing at the
    // variable's own name inside text; null when the target names none.
    ScriptThread* targetPathForVariable(const char* text, ScriptThread* timeline, const char** name);
    // The variable reference of text relative to timeline as the player's
    // table of bound text fields keys it (the timeline's slash path, ':' and
    // the text); a new text (Krgc::systemFree), null without memory.
    char* variablePathOf(ScriptThread* timeline, const char* text);
    char* absoluteVariablePathOfAtom(ScriptAtom value, ScriptThread* start);
    // A classic variable read along the scope of a timeline; the value and
    // the object that holds it. False when no scope object has it.
    bool resolveVariablePath(ScriptThread* scope, ScriptAtom name, ScriptAtom* value, ScriptObject** holder);
    ScriptAtom getVariableByName(ScriptThread* timeline, ScriptAtom name);
    ScriptAtom getVariableByCString(ScriptThread* timeline, const char* name);
    // The fields bound to the member's absolute path are marked changed
    // (for a value that is no object, held by a timeline).
    void refreshBoundTextFields(ScriptObject* holder, ScriptAtom value, ScriptAtom name);
    // The root timeline of the level a display object's timeline is on.
    ScriptThread* rootTimelineOf(ScriptObject* object, bool lockRootOverride);
    // A name of node names from 16-bit text of a given length.
    void toClassicName(ScriptAtom* out, const uint16_t* text, int32_t length);
    // Sets the variable (a path is resolved by the classic setter) to text.
    void setBoundVariable(ScriptObject* timelineObject, const char* name, const char* text);
    // Drops the variables (values to undefined) and cached paths of every
    // timeline in the node's subtree, children before their parent.
    void releaseTimelineTree(SObject* node);
    // Drops the cached target paths of the node's timeline and of every
    // timeline below it (their names or roots changed).
    void dropCachedTargetPathsBelow(SObject* node);
    // Queues and runs the DoAction blocks of a frame (0-based) of the
    // timeline; false for a negative frame or one past the last.
    bool runFrameActions(ScriptThread* timeline, int32_t frame);
    // A 14-character token per name (names compared without ASCII case).
    const std::string& getNameToken(const char* name);

    // ---- Small core services (CorePlayerCoreServices.cpp)
    // The index (0 to 25) of an event-handler name, case ignored, or -1.
    int handlerNameIndex(ScriptAtom name);
    // The classic property index of a name beginning with '_', else -1.
    int propertyIndexOfName(ScriptAtom name);
    ScriptPlayer* findLevelMovie(int32_t level) { return findMovieByLevel(level); }
    // The smaller non-negative of the two deadlines (a negative is none).
    static void keepSmallerDeadline(double* deadline, double candidate);
    // The later of now and the stored time.
    static void keepLaterTime(double* stored, double now);
    // Stores the classic call depth; at the recursion limit the script is
    // aborted instead.
    void setCallDepth(int32_t depth);
    void abortScript();
    // The active security context's domain, or null.
    SecurityDomain* getActiveSecurityDomain();

    // ---- Small core services (CorePlayerSmallServices.cpp)
    // The largest count of the atom arrays; more takes the too-large abort.
    static constexpr uint32_t kMaxAtomArrayCount = 0x3FFFFFFF;
    // n undefined atoms on the player's collector (null for 0).
    ScriptAtom* newUndefinedArray(uint32_t n);
    // n counted atoms on the player's collector, each undefined; given back
    // with freeCountedAtomArray (which drops their references).
    RCScriptAtom* newCountedAtomArray(uint32_t n);
    void freeCountedAtomArray(RCScriptAtom* atoms, uint32_t n);
    // A new classic function object calling fn with data, stored in owner
    // under name with flags; null without an owner.
    ScriptObject* newNativeFunctionObject(ScriptObject* owner, ScriptAtom name, ClassicNativeHandler fn, uintptr_t data,
                                          uint16_t flags);
    // "$version" of the movie's root object, set with no active context.
    void setVersionVariable(ScriptThread* movie);
    // The classic connection object's starting state.
    static constexpr uint8_t kConnectionObjectKind = 15;
    static constexpr uint16_t kConnectionFlagBits = 7;
    void initConnectionObject(ScriptObject* object);
    // Runs the queued actions for content above version 5.
    void doActionsIfVersion6();
    // The 16 words of a classic transform object (kind 37) held by value.
    static constexpr uint8_t kTransformObjectKind = 37;
    static constexpr int kTransformRecordWords = 16;
    bool readTransformRecord(ScriptAtom value, uint32_t out[kTransformRecordWords]);
    // The level or loaded movie whose Loader is owner, or null.
    ScriptPlayer* findMovieByOwner(const void* owner);
    // The owner id of the next movie a classic Sound loads (a counter).
    int32_t nextMovieOwnerId() { return ++m_movieOwnerIds; }
    int32_t m_movieOwnerIds = 0;
    // The player's (weak object, data) listeners. From version 10 an entry
    // counts its additions and goes at its last removal; before, one
    // removal takes it.
    static constexpr int kCountedListenerVersion = 10;
    void addListener(ScriptObject* object, void* data);
    void removeListener(ScriptObject* object, void* data);
    // The entry's index, or -1.
    int32_t findListener(ScriptObject* object, void* data);
    int32_t listenerCount() const;
    int32_t listenerAdditions(int32_t index) const;
    // Script data (system memory) freed by freeDeadScripts; freed at once
    // when the list cannot take it.
    void pushCleanup(void* data);
    void freeDeadScripts();
    size_t pendingCleanupCount() const { return m_deadScriptCount; }
    // The sound activity counter (never below 0).
    void changeSoundCounter(int32_t delta);
    int32_t soundActivityCount() const { return m_soundActivity; }
    // Turning the redraw-region outlines off redraws every display list in
    // full.
    void setRedrawRegionsMode(bool on);
    // Every display list outlines its redraw regions in color, made opaque.
    void setShowRedrawRegions(uint32_t color);

    // ---- Player state rows (CorePlayerStateRows.cpp)
    // Limits the full-screen source rectangle to 2880 pixels each way.
    void clampFullScreenSourceRect();
    // The globals' device-font flag for content of the context.
    bool settingsFlagForContent(SecurityContext* context) const;
    // The classic _root of a timeline: the walk up from its root node stops
    // below stop, and (in content of version 7 and later) at a node locked
    // as its own root unless ignoreLock; undefined without a root node.
    static void findRootObject(ScriptThread* timeline, SObject* stop, bool ignoreLock, ScriptAtom* out);
protected:
    void dropCachedTargetPaths(ScriptThread* timeline);
    // Frees the deferred nodes and cached paths (the destructor).
    void releaseClassicCallState();
    bool callNow(ScriptObject* thisObject, ScriptThread* timeline, ScriptAtom methodName, int argc,
                 ScriptObject* function, bool construct);
    void popArguments(int argc);
public:
    // ---- Level roots, root-movie state and the classic timeline lines
    // (CorePlayerClassicState.cpp)
    // The root node of the level whose movie runs in the context (the given
    // one, else the executing context, else the active movie's); without
    // one the root movie's root node when fallback is set, else null.
    SObject* currentLevelRoot(bool fallback, SecurityContext* context);
    // rootOut: that level root; stopOut: the node above it, where upward
    // walks that stay in the level stop (the list's root node without one).
    void getCurrentRoot(DisplayList* list, SObject** rootOut, SObject** stopOut, SecurityContext* context,
                        bool fallback);
    // The timeline a path's "_root" names for timeline: its level's root,
    // or a clip locked as its own root (_lockroot) on the way up; null
    // without a root node.
    ScriptThread* lockedRootTimelineOf(ScriptThread* timeline);
    // The platform's start-up variable text for the root movie (copied).
    void setStartupVariables(const char* text);
    bool convertedFromCodePage() const { return m_convertedFromCodePage; }
    void releaseDefaultScopeObject();

    // ---- The registry of named classic objects (CorePlayerNamedObjects.cpp)
    // and the kept object vector (CorePlayerObjectVector.cpp)
    // Gives the name's registry entry to object: the registry drops its
    // count of the object it held under the name (found exactly from SWF 7
    // root content, else without regard to case) and holds one of the new
    // object. A null object only drops the entry.
    void rebindNamedObject(ScriptAtom name, ScriptObject* object);
    // The object the registry holds under the name, or null.
    ScriptObject* namedObject(ScriptAtom name) const;
    size_t namedObjectCount() const;
    // A null or empty vector empties the kept vector and clears the
    // globals' kFlagObjectVectorKept; otherwise the kept vector (made on
    // first use) takes the vector's elements in order and the bit is set.
    virtual void setObjectVector(tolvane::ObjectVectorObject* vector);
    // A new vector with the kept vector's elements; the kept vector is made
    // first when missing and allowsDisplayState has bit 2. Null when there
    // is none or it is empty.
    virtual tolvane::ObjectVectorObject* copyObjectVector();
    // Makes the kept vector when missing: an empty Vector.<Object> of the
    // root movie's toplevel. Null without a root movie or script core.
    tolvane::ObjectVectorObject* createObjectVector();
    tolvane::ObjectVectorObject* keptObjectVector() const { return m_keptObjects.vector.value(); }
    static constexpr int kAllowsObjectVector = 1 << 2;
protected:
    void releaseKeptObjectVector();
};
