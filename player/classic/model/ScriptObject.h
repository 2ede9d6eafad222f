// ScriptObject: the object of the classic object model, which the player
// core uses for status and information objects, timeline objects,
// shared-object data and the classic built-ins.
//
// A reference-counted heap object that owns an array of variable records
// (ScriptVariable), an index of them once it has eight record slots or more,
// a prototype link, a kind byte, an event-handler mask and an info record
// (ScriptObjectInfo) that starts as the player's shared default.
//
// Names are interned name atoms. Content whose root movie is SWF 7 or later
// matches them exactly, older content ignoring case (by folded-name links).
// setVariable is the one write path of named properties; findVariable the
// case-aware read with its cross-domain access check. Classic operations
// never raise: refusals and failures give null or false.
//
// The player is the one whose collector holds the object
// (ClassicPlayer::ofHeapObject); while the player is being torn down the
// operations that need it do nothing.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptVariable.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>
#include <vector>

class ScopeChain;
class ScriptObjectHandle;
class ScriptObjectStrongHandle;
class ScriptThread;
class ScriptVarIndexNameHashTable;
class ScriptWatchHashTable;
class SecurityContext;
class WatchEntry;
struct ScriptObjectInfo;

class ScriptObject : public Krgc::RCObject {
public:
    // Object kinds (the kind byte).
    enum Kind : uint8_t {
        kKindPlain = 0,
        kKindString = 6,          // a String object: its native data holds the string
        kKindArray = 7,           // keeps "length"
        kKindConvertsToString = 8,
        kKindSound = 9,
        kKindXMLDocument = 10,    // a classic XML object: its native data is the XMLDoc
        kKindXMLNode = 11,        // a classic XMLNode object: its native data is the XMLNode
        kKindTextFormat = 18,     // a classic TextFormat object: its native data is the TextFormatRecord
        kKindSharedObjectData = 20,
        kKindStyleSheet = 23,
        kKindLoadsAsXML = 25,     // a data object that loaded-text delivery treats like an XML document
        kKindVirtualMachineBridge = 39,
    };
    // objFlags bits.
    enum ObjectFlags : uint8_t {
        kHasAccessors = 0x1,
        kNativeAccessorsInstalled = 0x2,
        kHasResolveHandler = 0x4,
    };
    // The smallest record array.
    static constexpr uint32_t kMinCapacity = 4;
    // An object made with this many record slots, or once it holds more
    // than this many records, has an index. The index is made when a lookup
    // first needs it, not when it becomes due: objects that readers of
    // outside data build record by record and script never searches (the
    // info objects of replies nobody reads) never pay for one.
    static constexpr uint32_t kIndexedCapacity = 8;
    // The smallest capacity hint of an index made for an object that passed
    // kIndexedCapacity records.
    static constexpr int kGrownIndexHint = 16;
    // Prototype walks stop after this many prototypes (stuck script).
    static constexpr int kMaxPrototypeWalk = 256;
    // Access-check modes of the same-domain test.
    static constexpr int kAccessStoredReference = 0;
    static constexpr int kAccessVariable = 1;

    // The object's records start empty; capacity max(capacityHint, 4).
    ScriptObject(ClassicPlayer* player, int capacityHint);
    ~ScriptObject() override;

    // The player that owns this object's collector (null during teardown).
    ClassicPlayer* player() const { return ClassicPlayer::ofHeapObject(this); }

    // ---- Virtual operations

    // True when the object has a native function.
    virtual bool isCallable() const;
    // The timeline whose script object this is; null for other objects.
    virtual ScriptThread* getTimeline() const { return nullptr; }

    // ---- Records and lookup

    // The record whose name is exactly name (no access check), remembered as
    // the last-found record.
    ScriptVariable* findVariableExact(ScriptAtom name);
    // The record of name by the content's case rule, after the same-domain
    // test (mode 1); the last-found record is read, not updated.
    ScriptVariable* findVariable(ScriptAtom name);
    ScriptVariable* findVariableByCString(const char* text);
    ScriptVariable* findResolveHandler();
    // The "__proto__" object when the running content may see it.
    ScriptObject* getProto();

    // The single write path of named properties; the record written, or null
    // when nothing was written. flags are record flags plus the argument bits
    // 0x40 (override read-only) and 0x200 (no prototype accessor).
    ScriptVariable* setVariable(ScriptAtom name, ScriptAtom value, uint16_t flags);
    // False when the variable is absent, refused or not deletable.
    bool deleteVariable(ScriptAtom name);
    // Objects a reader of outside data builds: whether setVariable of a name
    // this object does not hold yet would only make the record and store the
    // value (no access refusal, no watch or accessor of its own or on a
    // prototype, no timeline, no shared-object link, no marked variables).
    // Script can change that; a caller asks again after script may have run.
    bool takesPlainRecords();
    // takesPlainRecords for a caller that already knows what getProto gives
    // (null for an object without records): the object's own conditions,
    // then the chain from proto.
    bool takesPlainRecordsBelow(ScriptObject* proto);
    // The part that asks the prototype chain beginning at first.
    static bool prototypesTakePlainRecords(ScriptObject* first);
    // setVariable(name, value, flags) on an object for which
    // takesPlainRecords holds, without its searches (flags are record flags
    // here): a name the object holds already (a duplicate key,
    // "constructor", "__proto__", an array's "length") goes through
    // setVariable itself.
    ScriptVariable* appendPlainRecord(ScriptAtom name, ScriptAtom value, uint16_t flags = 0);
    // The same for an element of an array below its length that the array
    // does not hold (a strict array's elements, read in order): no search at
    // all.
    ScriptVariable* appendPlainElement(ScriptAtom indexName, ScriptAtom value);
    // appendPlainElement for a caller that asked the object's player once
    // what it asks on every call, with no script run since (see
    // appendDistinctName).
    ScriptVariable* appendPlainElement(bool exact, bool boundFields, ScriptAtom indexName, ScriptAtom value);
    // The same for a plain (non-array) object and a name the caller knows
    // the object does not hold under the current case rule: no search at
    // all. A reader knows it when the object's members so far are those of
    // an earlier object of the same class records, in the same order.
    ScriptVariable* appendDistinctRecord(ScriptAtom name, ScriptAtom value);
    // appendDistinctRecord for a caller that asked the object's player once
    // what it asks on every call, with no script run since: its case rule
    // (exact) and whether text fields are bound. name is a non-empty name,
    // bound to nothing. firstUnit, when not -1, is the name's first unit as
    // the caller already knows it (a reader's kept shape name), which spares
    // asking the name for it.
    ScriptVariable* appendDistinctName(bool exact, bool boundFields, ScriptAtom name, ScriptAtom value,
                                       int firstUnit = -1);
    // The class records of ClassicPlayer::setObjectClass on an object without
    // records for which takesPlainRecords holds: "constructor" (hidden, not
    // deletable), then "__proto__" with protoFlags | 3.
    void appendClassRecords(ScriptAtom classAtom, ScriptAtom proto, uint16_t protoFlags);
    // The same with the object's player (player()), its case rule and
    // whether it has bound text fields already asked by the caller.
    void appendClassRecords(ClassicPlayer* player, bool exact, bool boundFields, ScriptAtom classAtom, ScriptAtom proto,
                            uint16_t protoFlags);

    // Empties the object for an unloaded movie: records released (not
    // freed), value, prototype, watch table and event mask cleared.
    void clearAll();

    // ---- Array view

    int32_t getLength();
    // Copies element index (no count taken) when 0 <= index < length.
    void getElement(int32_t index, ScriptAtom* out);
    // Sets "length" (creating it with flags 3 when create is set), running
    // its watch; on an array, shortening deletes the elements past n.
    void setLength(int32_t n, bool create);
    // Deletes the element, then sets it anew (at the end of the records).
    void setElement(int32_t index, ScriptAtom value);
    // Element to takes the value of element from (undefined when absent).
    void moveElement(int32_t from, int32_t to);
    // Removes the first -delta elements (delta < 0) or inserts delta
    // undefined elements at the front (delta > 0). A result that would need
    // more records than an object can hold leaves the object unchanged.
    void shiftElements(int32_t delta);
    // The last element into out (when present), which is then deleted.
    void popElement(RCScriptAtom* out);
    // Sets element "length" with flags; objects other than arrays then get
    // "length" + 1.
    void appendElement(ScriptAtom value, uint16_t flags);
    // Applies the timeline's queued property object to the timeline (names
    // of display properties through the player) and releases it.
    static void flushPendingProperties(ScriptThread* timeline);

    // ---- Typed setters (true when a record was written)

    bool setVariableByCString(const char* name, ScriptAtom value, uint16_t flags);
    // A string of the text for the current version, flags 0.
    bool setString(ScriptAtom name, const char* text);
    bool setStringByCString(const char* name, const char* text);
    bool setBooleanByCString(const char* name, bool value);
    // Integral values of 29 bits are stored as integers.
    bool setNumberByCString(const char* name, double value);
    // "__proto__" with flags | 3 (hidden and not deletable).
    bool setProto(ScriptAtom value, uint8_t flags);
    // When holder is an object: its "_bytesTotal" = max(count, 0), flags 3.
    static bool setBytesTotal(ScriptAtom holder, int32_t count);

    // ---- Watches and accessors

    WatchEntry* findWatchEntry(ScriptAtom name);
    // Removes a pure watch (not an accessor); true when one was removed.
    bool unwatch(ScriptAtom name);
    // Runs the entry's callback with (name, old value, new value, user data);
    // its result replaces *value. The old value may come from a prototype.
    void callWatch(WatchEntry* entry, ScriptVariable* record, ScriptAtom* value, bool searchPrototypes);
    void callWatchForRecord(ScriptVariable* record, ScriptAtom* value, bool searchPrototypes);
    // Stores into a record's value and keeps its text-field binding.
    void setRecordValue(RCScriptAtom* field, ScriptAtom value);
    // Sets a watch: callback must be callable. True when set.
    bool watch(ScriptAtom name, ScriptAtom callback, ScriptAtom userData, bool exact);
    // Defines an accessor pair (setter null or callable). True when set.
    bool addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint16_t flags);
    void setWatchTable(ScriptWatchHashTable* table);
    // An accessor pair of two new objects sharing fn, whose native data are
    // the getter and setter numbers.
    bool addNativeProperty(ScriptAtom name, ClassicNativeHandler fn, uint32_t getterNumber, uint32_t setterNumber,
                           uint16_t flags);
    bool addPropertyByCString(const char* name, ClassicNativeHandler fn, uint32_t getterNumber, uint32_t setterNumber,
                              uint16_t flags);
    // Installs the native accessors of a zero-terminated list of names
    // (ending with an empty name) on the prototype once: getter numbers
    // first, first + 2 ..., each setter number one above its getter.
    bool addPrototypePropertyByCString(const char* names, ClassicNativeHandler fn, uint32_t first);
    // "arguments" through the player's stored accessors.
    bool defineArgumentsProperty();

    // ---- Event masks

    uint32_t getEventMask();
    uint32_t updateEventMask();
    uint32_t currentEventMask();

    // ---- Handles and scopes

    // The object's strong handle, made on first use.
    ScriptObjectStrongHandle* getWeakHandle();
    ScriptObjectStrongHandle* getStrongHandle() { return getWeakHandle(); }
    // The plain handle of the info record's second slot, made on first use.
    ScriptObjectHandle* getHandle();
    // A new link with this object in front of next, or next itself when
    // next already has 16 links.
    ScopeChain* newScopeChain(ScopeChain* next, uintptr_t wordA, uintptr_t wordB);

    // ---- Native data and info record

    // Each native-data writer does nothing when the value is unchanged, and
    // otherwise first gives the object an info record of its own.
    void setNativeFunction(ClassicNativeHandler fn);
    void setNativeDataDestructor(NativeDestructor fn);
    void setNativeData(uintptr_t data);
    // A heap object, stored with the marking barrier.
    void setNativeGCObject(const void* object);
    // Makes the object a bridge (kind 39, set in any case) to a virtual
    // machine object: its Atom is stored counted.
    void attachNativeObject(uintptr_t atom);
    void setTypeTag(int32_t tag);
    // Objects of kind 9 only.
    void setKindWord(int32_t word);
    // The text-field binding name recorded on an object made from a bound
    // value.
    void setBoundName(ScriptAtom name);
    bool hasSecurityContext() const { return m_securityContext != nullptr; }
    SecurityContext* securityContext() const { return m_securityContext; }
    // The override context when set, else the object's own.
    SecurityContext* getPlayerSecurityContext() const;
    void setSecurityContext(SecurityContext* context);
    void setSecurityContextOverride(SecurityContext* context);
    const ScriptObjectInfo* info() const { return m_info; }
    // The info record of this object alone, made from the defaults when the
    // object still shares the player's default.
    ScriptObjectInfo* ownInfo();
    bool hasOwnInfo() const;

    // ---- Fields

    uint8_t kind() const { return m_kind; }
    void setKind(uint8_t kind) { m_kind = kind; }
    uint8_t objFlags() const { return m_objFlags; }
    void setObjFlags(uint8_t flags) { m_objFlags = flags; }
    uint32_t eventMask() const { return m_eventMask; }
    ScriptObject* protoLink() const { return m_proto; }
    uint8_t markVariables() const { return m_markVariables; }
    // The name a global object is known by (undefined for others).
    ScriptAtom nameAtom() const { return m_aux1; }
    void setNameAtom(ScriptAtom name);
    // -2 on a finished global object.
    int32_t registrationWord() const { return m_word; }
    void setRegistrationWord(int32_t word) { m_word = word; }
    void setMarkVariables(uint8_t on) { m_markVariables = on; }
    const RCScriptAtom& value() const { return m_value; }
    ScriptVariable* records() const { return m_records; }
    uint32_t recordCount() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    // The record index, made now when it is due and not made yet (null when
    // the object has none).
    ScriptVarIndexNameHashTable* index();
    // The index as made so far: null while it is due but no lookup has
    // needed it.
    ScriptVarIndexNameHashTable* madeIndex() const { return m_index; }
    ScriptVariable* lastFound() const { return m_lastFound; }

    // The limit of a record array: its bytes must fit the collector's 32-bit
    // object size.
    static bool capacityTooLarge(uint64_t capacity);
    // The present elements first ... last (inclusive), in increasing order:
    // a walk of what the object holds, whatever the span.
    void presentElements(int64_t first, int64_t last, std::vector<int32_t>* out);

private:
    friend class VariableIterator;

    // The record of name by the given case rule, without access check.
    ScriptVariable* lookupRecord(ScriptAtom name, bool exact);
    ScriptVariable* lookupIgnoringCase(ScriptAtom name);
    // Room for one more record: the same capacity without the deleted
    // records when more than a quarter are deleted, else twice the capacity.
    void growRecords(bool exact);
    // Enters every live record into the (empty) index.
    void fillIndex(bool exact);
    // The index, made and filled first when it is due (m_indexDue) and not
    // made yet; null when the object has none.
    ScriptVarIndexNameHashTable* dueIndex(bool exact)
    {
        if (ScriptVarIndexNameHashTable* index = m_index) {
            return index;
        }
        return m_indexDue ? makeDueIndex(exact) : nullptr;
    }
    // The index a lookup searches: while the object holds no more than
    // kIndexedCapacity records a due index is not made for it (the records
    // are scanned, which finds the same record).
    ScriptVarIndexNameHashTable* searchIndex(bool exact)
    {
        if (ScriptVarIndexNameHashTable* index = m_index) {
            return index;
        }
        return m_indexDue && m_count > kIndexedCapacity ? makeDueIndex(exact) : nullptr;
    }
    ScriptVarIndexNameHashTable* makeDueIndex(bool exact);
    // The marking barrier on the record array, before a pointer goes in.
    void barrierOnRecords() { Krgc::GC::GetGC(this)->barrierOnContainer(m_records); }
    // setVariable's array upkeep for kind 7.
    void arrayUpkeep(ScriptAtom name, ScriptAtom value, bool exact, int version);
    // setVariable's prototype accessor search; the prototype that holds it.
    ScriptObject* findPrototypeAccessor(ScriptAtom name, bool exact, int version, ScriptVariable** record,
                                        WatchEntry** entry);
    ScriptVariable* createRecord(ScriptAtom name, uint16_t flags, bool exact);
    // The steps of setVariable that do something for a new record of an
    // object that takes plain records, in its order.
    ScriptVariable* appendNewRecord(ScriptAtom name, ScriptAtom value, uint16_t flags, bool exact);
    // The same without its calls when it has only the record to make and
    // the value to store; null, with nothing done, when it has more.
    ScriptVariable* appendRecordInPlace(ScriptAtom name, ScriptAtom value, uint16_t flags, bool exact,
                                        bool boundFields, int firstUnit = -1);
    void markBoundTextFields(ScriptAtom name);
    // The event bit of an "on" name; -1 when it names no event.
    int eventIndexOf(ScriptAtom name) const;
    void noteMeaningfulName(ScriptAtom name, ScriptVariable* record, bool exact);
    // The part of takesPlainRecords that asks the object itself.
    bool takesOwnPlainRecords();
    // What noteMeaningfulName does for a "__proto__" record of this value.
    void linkPrototypeRecord(ScriptAtom value, ClassicPlayer* player);
    void bindToTextFieldPath(ScriptAtom name, ScriptVariable** record);
    // The elements of names n ... old - 1 of an array, deleted in order.
    void deleteElementsFrom(int64_t n, int64_t old, bool sharedKind);
    // An element's deletion: through the shared-object layer when the
    // object has a shared-object link (or, with sharedKind, is of kind 20).
    bool deleteElement(ScriptAtom name, bool sharedKind);
    // The most records this object can reach by growing.
    uint64_t maxRecords() const;
    void releaseRecords(uint32_t upTo);
    // The name's entry, made (with the table) when missing.
    WatchEntry* watchEntryFor(ScriptAtom name, bool exact);

    RCScriptAtom m_value;
    WriteBarrierRC<ScriptObject*> m_proto;
    ScriptVariable* m_lastFound = nullptr;
    WriteBarrier<ScriptVarIndexNameHashTable*> m_index;
    WriteBarrier<ScriptVariable*> m_records;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint8_t m_objFlags = 0;
    uint8_t m_kind = kKindPlain;
    // The object should have an index (see kIndexedCapacity); m_index is
    // null until a lookup makes it.
    bool m_indexDue = false;
    uint32_t m_eventMask = 0;
    WriteBarrier<SecurityContext*> m_securityContext;
    int32_t m_word = 0;
    ScriptAtom m_aux1;
    uint16_t m_aux16a = 0;
    uint16_t m_aux16b = 0;
    uint8_t m_markVariables = 0;
    ScriptAtom m_aux2;
    uintptr_t m_debugId = 0;
    WriteBarrier<ScriptObjectInfo*> m_info;
    int32_t m_trailing = 0;
    WriteBarrier<SecurityContext*> m_securityContextOverride;
};

inline bool ClassicPlayer::passesSameDomainTest(ScriptObject* obj, int mode) {
    SecurityContext* current = currentSecurityContext();
    if (current && obj && obj->securityContext() == current) {
        return true;
    }
    return passesOtherContextTest(obj, mode);
}
