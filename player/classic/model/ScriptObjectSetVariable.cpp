// ScriptObject::setVariable, the single write path of named properties: the
// access check, the case rule, array upkeep, record creation, prototype
// accessors, watch callbacks and setters, version flag upkeep, names with a
// meaning, and text-field bindings.
//
// Watch callbacks and setters run script in the middle of the write. What
// the write touches after them is found again: the record in this object's
// array, and, for a prototype's accessor, the record in the prototype, which
// is held counted across the calls. A timeline object that script destroys
// meanwhile ends the write through its weak handle.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectAppend.h"

#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/ScriptVarIndexNameHashTable.h"
#include "player/classic/model/WatchEntry.h"
#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/RCPtr.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <limits>

using Krgc::GC;

namespace {

// The version flags that a store by content of version v clears (unless the
// store's own flags carry them).
uint16_t versionFlagsClearedAt(int v) {
    if (v <= 5) {
        return ScriptVariable::kVersionFlags;
    }
    if (v <= 7) {
        return ScriptVariable::kVersion8 | ScriptVariable::kVersion9 | ScriptVariable::kVersion10;
    }
    if (v == 8) {
        return ScriptVariable::kVersion9 | ScriptVariable::kVersion10;
    }
    if (v == 9) {
        return ScriptVariable::kVersion10;
    }
    return 0;
}

bool sameName(ScriptAtom a, ScriptAtom b, bool exact) {
    return a == b || (!exact && sameFoldedName(a.pointerValue(), b.pointerValue()));
}

// A length one past an element index, without passing the int range.
int32_t lengthAfter(int32_t index) {
    return index == std::numeric_limits<int32_t>::max() ? index : index + 1;
}

}  // namespace

void ScriptObject::arrayUpkeep(ScriptAtom name, ScriptAtom value, bool exact, int version) {
    ClassicPlayer* player = this->player();
    int32_t index = 0;
    if (player->cachedIndexOf(name, &index)) {
        if (index >= getLength()) {
            setLength(lengthAfter(index), true);
        }
        return;
    }
    if (sameName(name, player->constantName(ClassicPlayer::kNameLength), exact)) {
        const int32_t n = value.typeCode() == ScriptAtom::kTypeInteger
                              ? value.intValue()
                              : ClassicPlayer::doubleToInt32(player->atomToNumber(value, false));
        setLength(n, false);
        return;
    }
    const uint16_t* units = name.stringValue()->chars();
    if (version < 7 && units && parseIntegerRadix16(units, &index, 10, false) && index >= getLength()) {
        setLength(lengthAfter(index), true);
    }
}

void ScriptObject::fillIndex(bool exact) {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_records[i].isLive()) {
            m_index->insert(m_records, static_cast<int32_t>(i), exact);
        }
    }
}

ScriptVarIndexNameHashTable* ScriptObject::makeDueIndex(bool exact) {
    GC* gc = GC::GetGC(this);
    auto* index = new (gc) ScriptVarIndexNameHashTable(
        static_cast<int>(std::max<uint32_t>(m_capacity, m_count > kIndexedCapacity ? kGrownIndexHint : 0)));
    if (!index->hasSlots()) {
        // Lookups scan the records.
        m_indexDue = false;
        if (ClassicPlayer* player = this->player()) {
            player->setQuitRequested(true);
        }
        return nullptr;
    }
    m_index = index;
    fillIndex(exact);
    return index;
}

ScriptVarIndexNameHashTable* ScriptObject::index() {
    if (!m_index && m_indexDue) {
        ClassicPlayer* player = this->player();
        return dueIndex(player ? player->rootMovieMatchesNamesExactly() : true);
    }
    return m_index;
}

void ScriptObject::growRecords(bool exact) {
    ScriptVariable* const old = m_records;
    uint32_t live = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        live += old[i].isLive() ? 1 : 0;
    }
    // Objects used as queues keep their size: with more than a quarter of
    // the records deleted the array is compacted at the same capacity.
    const uint64_t capacity = 4 * uint64_t{live} < 3 * uint64_t{m_capacity} ? m_capacity : 2 * uint64_t{m_capacity};
    if (capacityTooLarge(capacity)) {
        GC::GetGC(this)->heap()->abortObjectTooLarge();
    }
    auto* fresh = static_cast<ScriptVariable*>(
        GC::GetGC(this)->alloc(capacity * sizeof(ScriptVariable), GC::kZero | GC::kContainsPointers));
    const bool dropped = live != m_count;
    // The records move word for word: their counts move with them.
    if (!dropped) {
        std::memcpy(static_cast<void*>(fresh), old, size_t{m_count} * sizeof(ScriptVariable));
    } else {
        uint32_t j = 0;
        for (uint32_t i = 0; i < m_count; ++i) {
            if (old[i].isLive()) {
                std::memcpy(static_cast<void*>(fresh + j++), old + i, sizeof(ScriptVariable));
            }
        }
    }
    m_records = fresh;
    GC::freeObject(old);
    m_lastFound = fresh;
    m_capacity = static_cast<uint32_t>(capacity);
    if (dropped) {
        m_count = live;
        if (m_index) {
            m_index->clear();
            fillIndex(exact);
        }
    }
}

ScriptVariable* ScriptObject::createRecord(ScriptAtom name, uint16_t flags, bool exact) {
    if (m_count == m_capacity) {
        growRecords(exact);
    }
    GC* gc = GC::GetGC(this);
    ScriptVariable* record = m_records + m_count;
    barrierOnRecords();
    record->m_value.setUndefined();
    record->m_reserved = 0;
    record->setName(name);
    record->setFlags(gc, flags);
    if (m_index) {
        m_index->insert(m_records, static_cast<int32_t>(m_count), exact);
        ++m_count;
    } else {
        ++m_count;
        if (m_count > kIndexedCapacity) {
            m_indexDue = true;
        }
    }
    if (m_info->watchTable.value() && findWatchEntry(name)) {
        record->setFlags(gc, ScriptVariable::kHasWatch);
    }
    return record;
}

ScriptObject* ScriptObject::findPrototypeAccessor(ScriptAtom name, bool exact, int version, ScriptVariable** record,
                                                  WatchEntry** entry) {
    ClassicPlayer* player = this->player();
    ScriptObject* proto = getProto();
    for (int walked = 0; proto; ++walked, proto = proto->getProto()) {
        if (walked == kMaxPrototypeWalk) {
            player->reportStuckScript(false);
            return nullptr;
        }
        if (!(proto->m_objFlags & kHasAccessors)) {
            continue;
        }
        ScriptVariable* found = nullptr;
        if (exact) {
            found = proto->findVariableExact(name);
        } else if (player->passesSameDomainTest(proto, kAccessVariable)) {
            found = proto->lookupIgnoringCase(name);
        }
        if (!found || (found->hasFlag(ScriptVariable::kVersion8) && version < 8)) {
            continue;
        }
        WatchEntry* accessor = proto->findWatchEntry(name);
        if (!accessor || accessor->getter.atom().isUndefined()) {
            continue;
        }
        *record = found;
        *entry = accessor;
        return proto;
    }
    return nullptr;
}

void ScriptObject::markBoundTextFields(ScriptAtom name) {
    ClassicPlayer* player = this->player();
    if (!player->hasBoundTextFields()) {
        return;
    }
    char* text = name.toNewCString();
    const bool hit = player->markBoundTextFieldChanged(text);
    Krgc::systemFree(text);
    if (hit) {
        return;
    }
    ScriptThread* timeline = getTimeline();
    if (timeline && getProto()) {
        if (char* path = player->buildVariablePath(timeline, name)) {
            player->markBoundTextFieldChanged(path);
            Krgc::systemFree(path);
        }
    }
}

void ScriptObject::noteMeaningfulName(ScriptAtom name, ScriptVariable* record, bool exact) {
    ClassicPlayer* player = this->player();
    const uint16_t* units = name.stringValue()->chars();
    if (!units) {
        return;
    }
    if (units[0] == 'o') {
        const int event = eventIndexOf(name);
        if (event >= 0) {
            m_eventMask |= uint32_t{1} << event;
            player->setEventMaskRecompute(true);
        }
        return;
    }
    if (units[0] != '_') {
        return;
    }
    const ScriptAtom value = record->m_value.atom();
    const bool isObject = value.typeCode() == ScriptAtom::kTypeObject;
    if (sameName(name, player->constantName(ClassicPlayer::kNameProto), exact)) {
        linkPrototypeRecord(value, player);
    } else if (sameName(name, player->constantName(ClassicPlayer::kNameResolve), exact) && isObject) {
        m_objFlags |= kHasResolveHandler;
    }
}

void ScriptObject::linkPrototypeRecord(ScriptAtom value, ClassicPlayer* player) {
    // The field's container is this object: no search for it while marking.
    m_proto.set(Krgc::GC::GetGC(this), this, value.typeCode() == ScriptAtom::kTypeObject ? value.objectValue() : nullptr);
    if (!player->eventMaskRecompute()) {
        int walked = 0;
        for (ScriptObject* p = m_proto; p && walked < kMaxPrototypeWalk; p = p->protoLink(), ++walked) {
            if (p->m_eventMask) {
                player->setEventMaskRecompute(true);
                break;
            }
        }
    }
}

void ScriptObject::bindToTextFieldPath(ScriptAtom name, ScriptVariable** record) {
    ClassicPlayer* player = this->player();
    ScriptThread* timeline = getTimeline();
    if (!timeline || !player->hasBoundTextFields() || (*record)->m_value.atom().isBound()) {
        return;
    }
    char* path = player->buildVariablePath(timeline, name);
    if (!path) {
        return;
    }
    const ScriptVariable* const array = m_records;
    const ScriptAtom pathName = player->internName(path);
    Krgc::systemFree(path);
    if (m_records != array) {
        *record = findVariableExact(name);
        if (!*record) {
            return;
        }
    }
    (*record)->m_value.bindToName(player, pathName);
    player->notePendingTextField(pathName, (*record)->m_value.atom());
}

ScriptVariable* ScriptObject::setVariable(ScriptAtom name, ScriptAtom value, uint16_t flags) {
    ClassicPlayer* player = this->player();
    // 1. A non-empty interned name.
    if (!player || !name.isNonEmptyName()) {
        return nullptr;
    }
    name = name.effective();
    const int version = player->currentVersion();
    // 2-3. Access and the case rule.
    if (!player->passesSameDomainTest(this, kAccessVariable)) {
        return nullptr;
    }
    const bool exact = player->rootMovieMatchesNamesExactly();
    // 4. Arrays keep "length".
    if (m_kind == kKindArray) {
        arrayUpkeep(name, value, exact, version);
    }
    // 5. The record.
    ScriptVariable* record;
    if (exact) {
        record = findVariableExact(name);
    } else {
        if (!player->passesSameDomainTest(this, kAccessVariable)) {
            return nullptr;
        }
        record = lookupIgnoringCase(name);
    }
    bool created = false;
    ScriptObject* owner = this;
    bool prototypeAccessor = false;
    WatchEntry* entry = nullptr;
    if (record) {
        // 6. Read-only unless overridden.
        if (record->hasFlag(ScriptVariable::kReadOnly) && !(flags & ScriptVariable::kOverrideReadOnly)) {
            return nullptr;
        }
    } else {
        // 7. A prototype's accessor stands for the name, or a new record.
        flags &= static_cast<uint16_t>(~ScriptVariable::kOverrideReadOnly);
        if (!(flags & ScriptVariable::kNoPrototypeAccessor)) {
            if (ScriptObject* proto = findPrototypeAccessor(name, exact, version, &record, &entry)) {
                owner = proto;
                prototypeAccessor = true;
            }
        }
        if (!prototypeAccessor) {
            record = createRecord(name, flags, exact);
            created = true;
        }
    }
    // The prototype that holds the record stays alive across the script
    // below (this object is kept by the stack that refers to it).
    const RCPtr<ScriptObject*> heldOwner(owner != this ? owner : nullptr);

    // 8. Bound text fields.
    markBoundTextFields(name);

    // 9. Watches and accessors.
    if (record->hasFlag(ScriptVariable::kHasWatch)) {
        if (!entry) {
            entry = findWatchEntry(name);
            if (!entry) {
                player->setQuitRequested(true);
                return nullptr;
            }
        }
        if (player->hasRunningActionContext()) {
            const int running = player->runningActionContextVersion();
            const uint16_t recordFlags = record->getFlags();
            if (((recordFlags & ScriptVariable::kVersion8) && running < 8) ||
                ((recordFlags & ScriptVariable::kVersion9) && running < 9) ||
                ((recordFlags & ScriptVariable::kVersion10) && running < 10)) {
                entry->assign(&WatchEntry::getter, ScriptAtom::undefined());
                entry->assign(&WatchEntry::setter, ScriptAtom::undefined());
                record->clearFlags(ScriptVariable::kHasWatch);
                prototypeAccessor = false;
            }
        }
        // What script may change under the write.
        const ScriptVariable* const arrayBefore = owner->m_records;
        const uintptr_t nameWordBefore = record->m_nameWord;
        ScriptObjectHandle* const weak = getTimeline() ? getWeakHandle() : nullptr;
        const auto destroyed = [weak] { return weak && !weak->referentLives(); };

        callWatch(entry, record, &value, created);
        if (destroyed()) {
            return nullptr;
        }
        if (!entry->busy && entry->depth <= WatchEntry::kMaxSetterDepth) {
            if (ScriptObject* setter = player->atomToObject(entry->setter.atom())) {
                player->pushArgument(value);
                {
                    const WatchEntry::RunningMark mark(entry, version);
                    player->callFunctionAndRunActions(this, player->emptyName(), setter, 1, false);
                }
                player->popResult();
            }
            if (destroyed()) {
                return nullptr;
            }
        }
        // The array may have moved, or the record been deleted or reused.
        if (owner->m_records != arrayBefore || record->m_nameWord != nameWordBefore) {
            record = owner->lookupRecord(name, exact);
            if (!record) {
                return nullptr;
            }
        }
    }

    // 10. Version flag upkeep.
    record->clearFlags(static_cast<uint16_t>(versionFlagsClearedAt(version) & ~flags));
    // 11. The store; a shared object's data, and any object linked below it,
    // tells the store of the change.
    if (!prototypeAccessor) {
        setRecordValue(&record->m_value, value);
        record->clearFlags(ScriptVariable::kStoreCleared);
        if (m_kind == kKindSharedObjectData || m_info->sharedObjectLink) {
            player->noteSharedDataSet(this, record->getName());
        }
    }
    // 12. Event handlers, "__proto__" and "__resolve".
    noteMeaningfulName(name, record, exact);
    // 13. Marked variables.
    if (m_markVariables && !player->buildingGlobals()) {
        record->setFlags(GC::GetGC(this), ScriptVariable::kMarked);
    }
    // 14. Bound text fields of a timeline.
    bindToTextFieldPath(name, &record);
    return record;
}

bool ScriptObject::takesOwnPlainRecords() {
    ClassicPlayer* player = this->player();
    return player && (m_kind == kKindPlain || m_kind == kKindArray) && !m_info->watchTable.value() &&
           !m_info->sharedObjectLink && !m_markVariables && !getTimeline() &&
           player->passesSameDomainTest(this, kAccessVariable);
}

bool ScriptObject::takesPlainRecords() { return takesOwnPlainRecords() && prototypesTakePlainRecords(getProto()); }

bool ScriptObject::takesPlainRecordsBelow(ScriptObject* proto) {
    return takesOwnPlainRecords() && prototypesTakePlainRecords(proto);
}

bool ScriptObject::prototypesTakePlainRecords(ScriptObject* first) {
    // findPrototypeAccessor finds nothing on a chain without accessors (a
    // chain too long to walk is left to it: it reports stuck script).
    int walked = 0;
    for (ScriptObject* proto = first; proto; proto = proto->getProto()) {
        if (++walked == kMaxPrototypeWalk || (proto->m_objFlags & kHasAccessors)) {
            return false;
        }
    }
    return true;
}

ScriptVariable* ScriptObject::appendNewRecord(ScriptAtom name, ScriptAtom value, uint16_t flags, bool exact) {
    ScriptVariable* record = createRecord(name, flags, exact);
    if (player()->hasBoundTextFields()) {
        markBoundTextFields(name);
    }
    // setRecordValue on a record just made: its undefined value is bound to
    // no name, so only a bound value has a binding to undo.
    record->m_value = value;
    barrierOnRecords();
    if (value.isBound()) {
        record->m_value.bindToName(player(), ScriptAtom::undefined());
    }
    noteMeaningfulName(name, record, exact);
    return record;
}

void ScriptObject::appendClassRecords(ScriptAtom classAtom, ScriptAtom proto, uint16_t protoFlags) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return;
    }
    appendClassRecords(player, player->rootMovieMatchesNamesExactly(), player->hasBoundTextFields(), classAtom, proto,
                       protoFlags);
}

void ScriptObject::appendClassRecords(ClassicPlayer* player, bool exact, bool boundFields, ScriptAtom classAtom,
                                      ScriptAtom proto, uint16_t protoFlags) {
    if (!player) {
        return;
    }
    // An empty object holds neither name, and neither has a meaning to an
    // array's upkeep: what is left of setVariable is the records' own steps.
    const ScriptAtom constructorName = player->constantName(ClassicPlayer::kNameConstructor);
    const auto constructorFlags = static_cast<uint16_t>(ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
    const ScriptAtom protoName = player->constantName(ClassicPlayer::kNameProto);
    const auto flags = static_cast<uint16_t>(protoFlags | ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
    // Both records at once when appendRecordInPlace would make each of them
    // in place (what it tests, for the two): room for both, no index, no
    // watch table, flags the name words hold, values bound to nothing and no
    // bound text field.
    static_assert((ScriptVariable::kHidden | ScriptVariable::kNotDeletable) == ScriptVariable::kNameWordFlags);
    if (m_count + 2 <= m_capacity && !m_index && !m_info->watchTable.value() &&
        !(flags & ~ScriptVariable::kNameWordFlags) && !classAtom.isBound() && !proto.isBound() && !boundFields) {
        Krgc::GC* gc = Krgc::GC::GetGC(this);
        ScriptVariable* records = m_records + m_count;
        barrierOnRecords();
        records[0].m_value.storeIntoUncounted(classAtom);
        records[0].m_reserved = 0;
        records[0].setName(constructorName);
        records[0].setFlags(gc, constructorFlags);
        records[1].m_value.storeIntoUncounted(proto);
        records[1].m_reserved = 0;
        records[1].setName(protoName);
        records[1].setFlags(gc, flags);
        m_count += 2;
        if (m_count > kIndexedCapacity) {
            m_indexDue = true;
        }
        linkPrototypeRecord(proto, player);
        return;
    }
    // The names' first units are known: "constructor" means nothing to
    // noteMeaningfulName, and of what it does for "__proto__" only the
    // prototype link is left to do here.
    if (!appendRecordInPlace(constructorName, classAtom, constructorFlags, exact, boundFields, 'c')) {
        appendNewRecord(constructorName, classAtom, constructorFlags, exact);
    }
    if (ScriptVariable* record = appendRecordInPlace(protoName, proto, flags, exact, boundFields, 0)) {
        linkPrototypeRecord(record->m_value.atom(), player);
    } else {
        appendNewRecord(protoName, proto, flags, exact);
    }
}

ScriptVariable* ScriptObject::appendPlainRecord(ScriptAtom name, ScriptAtom value, uint16_t flags) {
    ClassicPlayer* player = this->player();
    if (!player || !name.isNonEmptyName()) {
        return nullptr;
    }
    name = name.effective();
    const bool exact = player->rootMovieMatchesNamesExactly();
    if (lookupRecord(name, exact)) {
        return setVariable(name, value, flags);
    }
    if (m_kind == kKindArray) {
        arrayUpkeep(name, value, exact, player->currentVersion());
    }
    return appendNewRecord(name, value, flags, exact);
}

ScriptVariable* ScriptObject::appendPlainElement(ScriptAtom indexName, ScriptAtom value) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return nullptr;
    }
    return appendPlainElement(player->rootMovieMatchesNamesExactly(), player->hasBoundTextFields(), indexName, value);
}

ScriptVariable* ScriptObject::appendDistinctRecord(ScriptAtom name, ScriptAtom value) {
    ClassicPlayer* player = this->player();
    if (!player || m_kind != kKindPlain || !name.isNonEmptyName()) {
        return player ? appendPlainRecord(name, value) : nullptr;
    }
    name = name.effective();
    const bool exact = player->rootMovieMatchesNamesExactly();
    if (ScriptVariable* record = appendRecordInPlace(name, value, 0, exact, player->hasBoundTextFields())) {
        return record;
    }
    return appendNewRecord(name, value, 0, exact);
}

