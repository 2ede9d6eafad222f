// The player's registry of named classic objects: a name table from interned
// names to classic objects, made on first use with room for 16 names. Each
// entry holds one count of its object. Rebinding a name gives its entry to
// another object: the registry stops holding the previous object (its count
// is dropped; the object itself is left as it is, other holders keep it) and
// holds the new one. Names are matched exactly for root content of SWF 7 and
// later, else without regard to case, as every classic name lookup.
#include "player/core/CorePlayer.h"
#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/tables/RCObjectScriptNameHashTable.h"
#include "vm/gc/RCObject.h"

namespace {

constexpr int kNamedObjectsCapacity = 16;

bool isNameAtom(ScriptAtom name)
{
    return name.kind() == ScriptAtom::kName && name.pointerValue() != 0;
}

}  // namespace

void CoreClassicPart::rebindNamedObject(ScriptAtom name, ScriptObject* object)
{
    if (!isNameAtom(name))
        return;
    const bool exact = rootMovieMatchesNamesExactly();
    const auto key = static_cast<uintptr_t>(name.word());
    RCObjectScriptNameHashTable* table = m_keptObjects.nameTable;
    if (!object) {
        if (table)
            table->removeCounted(key, exact);
        return;
    }
    // The new object is counted before anything else: an object that only
    // the registry is to hold must not be reaped while the table is made or
    // while the previous entry lets go.
    const auto value = reinterpret_cast<uintptr_t>(object);
    Krgc::incrementCounted(value);
    if (!table) {
        table = new (m_gc) RCObjectScriptNameHashTable(kNamedObjectsCapacity, foldedNameLink);
        m_keptObjects.nameTable = table;
    }
    // Rebinding the same object to the same name keeps its entry (the
    // spelling stored first stays) and the one count the entry holds.
    uintptr_t held = 0;
    if (table->get(key, &held, exact) && held == value) {
        Krgc::decrementCounted(value);
        return;
    }
    table->removeCounted(key, exact);
    table->insert(key, value, exact);
}

ScriptObject* CoreClassicPart::namedObject(ScriptAtom name) const
{
    const RCObjectScriptNameHashTable* table = m_keptObjects.nameTable;
    uintptr_t value = 0;
    if (!table || !isNameAtom(name) || !table->get(static_cast<uintptr_t>(name.word()), &value, rootMovieMatchesNamesExactly()))
        return nullptr;
    return reinterpret_cast<ScriptObject*>(value);
}

size_t CoreClassicPart::namedObjectCount() const
{
    const RCObjectScriptNameHashTable* table = m_keptObjects.nameTable;
    return table ? table->usedSlots() - table->deletedSlots() : 0;
}
