// Watches and accessors: finding and removing entries, running a watch
// callback, storing a record's value with its binding, and registering
// watches and accessor pairs.
#include "player/classic/model/ScriptObject.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptWatchHashTable.h"
#include "player/classic/model/WatchEntry.h"
#include "vm/gc/GC.h"

#include <cstring>

using Krgc::GC;

namespace {

// The callback's arguments: name, old value, new value, user data.
constexpr int kWatchArguments = 4;

// A value that yields no object counts as not callable, so callers can pass any atom without
// testing its type first.
bool isCallableValue(ClassicPlayer* player, ScriptAtom value) {
    ScriptObject* function = player->atomToObject(value);
    return function && function->isCallable();
}

}  // namespace

// Gives null for a name that is not a name atom, for an object without a table and for one without
// a player. The root movie decides whether case matters in the match.
WatchEntry* ScriptObject::findWatchEntry(ScriptAtom name) {
    // Most objects have no table: that answer needs no player.
    ScriptWatchHashTable* table = m_info ? m_info->watchTable.value() : nullptr;
    if (!table || name.kind() != ScriptAtom::kName) {
        return nullptr;
    }
    ClassicPlayer* player = this->player();
    if (!player) {
        return nullptr;
    }
    return table->entry(static_cast<uintptr_t>(name.word()), player->rootMovieMatchesNamesExactly());
}

// Removes a plain watch only. False means there was nothing to remove or that the name belongs to
// an accessor pair.
bool ScriptObject::unwatch(ScriptAtom name) {
    ClassicPlayer* player = this->player();
    ScriptWatchHashTable* table = m_info ? m_info->watchTable.value() : nullptr;
    if (!player || !table || !name.isNonEmptyName()) {
        return false;
    }
    const bool exact = player->rootMovieMatchesNamesExactly();
    WatchEntry* entry = table->entry(static_cast<uintptr_t>(name.word()), exact);
    // Watches and accessors share one entry per name. A defined getter means the entry still
    // serves a property, so it and the record's flag are left alone.
    if (!entry || !entry->getter.atom().isUndefined()) {
        return false;
    }
    // The record may be missing, since watch accepts a name that has no property yet.
    if (ScriptVariable* record = findVariable(name)) {
        record->clearFlags(ScriptVariable::kHasWatch);
    }
    // The entry may still be running: it stays intact, but gives back the
    // counts it holds.
    entry->assign(&WatchEntry::callback, ScriptAtom::undefined());
    entry->assign(&WatchEntry::userData, ScriptAtom::undefined());
    table->remove(static_cast<uintptr_t>(name.word()), exact);
    return true;
}

// Here value goes in as the new value and comes out as the callback's result. Each early return
// leaves it untouched, so the caller goes on with the value it passed. The busy and depth tests
// stop a callback that sets its own watched property from recursing without end.
void ScriptObject::callWatch(WatchEntry* entry, ScriptVariable* record, ScriptAtom* value, bool searchPrototypes) {
    ClassicPlayer* player = this->player();
    if (!player || !entry || entry->busy || entry->depth >= WatchEntry::kMaxWatchDepth) {
        return;
    }
    ScriptObject* callback = player->atomToObject(entry->callback.atom());
    if (!callback) {
        return;
    }
    const ScriptAtom name = record->getName();
    ScriptAtom oldValue = record->m_value.atom();
    // An own value of undefined is treated like a missing one: the nearest prototype holding the
    // name supplies the old value, even if that is undefined too.
    if (oldValue.isUndefined() && searchPrototypes) {
        ScriptObject* proto = getProto();
        for (int walked = 0; proto; ++walked, proto = proto->getProto()) {
            // Bounds the walk, as a prototype chain can be circular. After kMaxPrototypeWalk
            // prototypes without a match the script is reported as stuck, and the callback still
            // runs with undefined as the old value.
            if (walked == kMaxPrototypeWalk) {
                player->reportStuckScript(false);
                break;
            }
            if (ScriptVariable* inherited = proto->findVariable(name)) {
                oldValue = inherited->m_value.atom();
                break;
            }
        }
    }
    // Arguments are pushed last first, so the name, pushed last, is the callback's first argument.
    // The number of pushes must equal kWatchArguments.
    player->pushArgument(entry->userData.atom());
    player->pushArgument(*value);
    player->pushArgument(oldValue);
    player->pushArgument(name);
    {
        // The mark lives exactly as long as this block, covering the call and the actions it
        // starts, and ends before the result is popped.
        const WatchEntry::RunningMark mark(entry, player->currentVersion());
        if (player->callFunction(this, player->emptyName(), callback, kWatchArguments, false)) {
            player->doActions(1);
        }
    }
    *value = player->popResult();
}

// Without an entry for the record's name the value stays as it was.
void ScriptObject::callWatchForRecord(ScriptVariable* record, ScriptAtom* value, bool searchPrototypes) {
    if (WatchEntry* entry = findWatchEntry(record->getName())) {
        callWatch(entry, record, value, searchPrototypes);
    }
}

// Replaces a record's value while keeping its binding. The old binding name has to be read before
// the assignment, which overwrites the atom that carries it.
void ScriptObject::setRecordValue(RCScriptAtom* field, ScriptAtom value) {
    ClassicPlayer* player = this->player();
    ScriptAtom bindingName;
    field->atom().getBindingName(&bindingName);
    *field = value;
    // The assignment has already stored the value, so the barrier only tells the collector about
    // the changed field.
    GC::writeBarrierNoStore(GC::GetGC(this), field);
    // Binding again to nothing only unbinds a bound value.
    if (player && (bindingName.kind() == ScriptAtom::kName || field->atom().isBound())) {
        field->bindToName(player, bindingName);
    }
}

// Finds or creates the single entry of a name. Because watch and addProperty both come here,
// adding accessors to a watched name keeps its callback, and the reverse.
WatchEntry* ScriptObject::watchEntryFor(ScriptAtom name, bool exact) {
    GC* gc = GC::GetGC(this);
    ScriptWatchHashTable* table = m_info->watchTable;
    if (!table) {
        table = new (gc) ScriptWatchHashTable();
        setWatchTable(table);
    }
    const auto key = static_cast<uintptr_t>(name.word());
    WatchEntry* entry = table->entry(key, exact);
    if (!entry) {
        // Callback, user data, getter and setter undefined; depth and busy 0.
        entry = new (gc, GC::kZero | GC::kContainsPointers) WatchEntry();
        table->insert(key, reinterpret_cast<uintptr_t>(entry), exact);
    }
    return entry;
}

// Registering again for the same name replaces the callback and user data. The callback is tested
// before watchEntryFor, so a refused call leaves no empty entry behind.
bool ScriptObject::watch(ScriptAtom name, ScriptAtom callback, ScriptAtom userData, bool exact) {
    ClassicPlayer* player = this->player();
    if (!player || !name.isNonEmptyName()) {
        return false;
    }
    name = name.effective();
    if (!isCallableValue(player, callback)) {
        return false;
    }
    WatchEntry* entry = watchEntryFor(name, exact);
    entry->assign(&WatchEntry::callback, callback);
    entry->assign(&WatchEntry::userData, userData);
    // Only an existing record can be flagged; without one the entry is still kept and the result
    // is true.
    if (ScriptVariable* record = findVariable(name)) {
        record->setFlags(GC::GetGC(this), ScriptVariable::kHasWatch);
    }
    return true;
}

// The getter must be callable. The setter may be null, which is stored as it is, but any other
// value that is not callable is refused before the object is changed.
bool ScriptObject::addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint16_t flags) {
    ClassicPlayer* player = this->player();
    if (!player || !name.isNonEmptyName()) {
        return false;
    }
    name = name.effective();
    if (!isCallableValue(player, getter) || (!setter.isNull() && !isCallableValue(player, setter))) {
        return false;
    }
    ScriptVariable* record = findVariable(name);
    if (!record) {
        // Created without a prototype accessor getting in the way.
        record = setVariable(name, ScriptAtom::undefined(), ScriptVariable::kNoPrototypeAccessor);
        if (!record) {
            return false;
        }
    }
    // Accessors are kept in the watch table, so their record carries the watch flag as well as the
    // caller's flags.
    record->setFlags(GC::GetGC(this), static_cast<uint16_t>(flags | ScriptVariable::kHasWatch));
    WatchEntry* entry = watchEntryFor(name, player->rootMovieMatchesNamesExactly());
    entry->assign(&WatchEntry::getter, getter);
    entry->assign(&WatchEntry::setter, setter);
    m_objFlags |= kHasAccessors;
    return true;
}

// One native handler serves both accessors; the number stored in each function object is what
// tells a read from a write.
bool ScriptObject::addNativeProperty(ScriptAtom name, ClassicNativeHandler fn, uint32_t getterNumber, uint32_t setterNumber,
                                     uint16_t flags) {
    ClassicPlayer* player = this->player();
    if (!player) {
        return false;
    }
    // Both accessors are held counted until the entry holds them.
    RCScriptAtom getter;
    RCScriptAtom setter;
    getter.setNewObject(player);
    setter.setNewObject(player);
    ScriptObject* g = getter.atom().toScriptObject();
    ScriptObject* s = setter.atom().toScriptObject();
    if (!g || !s) {
        return false;
    }
    g->setNativeFunction(fn);
    g->setNativeData(getterNumber);
    s->setNativeFunction(fn);
    s->setNativeData(setterNumber);
    return addProperty(name, getter.atom(), setter.atom(), flags);
}

bool ScriptObject::addPropertyByCString(const char* name, ClassicNativeHandler fn, uint32_t getterNumber,
                                        uint32_t setterNumber, uint16_t flags) {
    ClassicPlayer* player = this->player();
    return player && addNativeProperty(player->internName(name), fn, getterNumber, setterNumber, flags);
}

// Installs accessors on this object's prototype, once per prototype: a further call through any
// object sharing it returns false.
bool ScriptObject::addPrototypePropertyByCString(const char* names, ClassicNativeHandler fn, uint32_t first) {
    ClassicPlayer* player = this->player();
    ScriptObject* proto = player ? getProto() : nullptr;
    if (!proto || (proto->m_objFlags & kNativeAccessorsInstalled)) {
        return false;
    }
    player->withActiveSecurityContextCleared([&] {
        player->inSecurityContextScope(proto->securityContext(), [&] {
            uint32_t number = first;
            // The names lie one after another, each ended by a zero byte, and an empty name ends
            // the list. With "a\0b\0" and first 10, a gets numbers 10 and 11, b gets 12 and 13.
            for (const char* name = names; *name; name += std::strlen(name) + 1) {
                proto->addPropertyByCString(name, fn, number, number + 1, 0);
                number += 2;
            }
        });
    });
    proto->m_objFlags |= kNativeAccessorsInstalled;
    return true;
}

// The record is created first, so addProperty finds it and only adds the accessors the player
// supplies.
bool ScriptObject::defineArgumentsProperty() {
    ClassicPlayer* player = this->player();
    if (!player) {
        return false;
    }
    const ScriptAtom arguments = player->constantName(ClassicPlayer::kNameArguments);
    if (!setVariable(arguments, ScriptAtom::undefined(), 0)) {
        return false;
    }
    return addProperty(arguments, player->argumentsGetter(), player->argumentsSetter(), 0);
}
