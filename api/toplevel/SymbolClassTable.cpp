#include "api/toplevel/SymbolClassTable.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/swf/SCharacter.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/values/tables/HeapHashtable.h"

#include <vector>

namespace tolvane {

SymbolClassTable* SymbolClassTable::create(PlayerToplevel* toplevel)
{
    return new (toplevel->core()->gc) SymbolClassTable(toplevel);
}

SymbolClassTable::SymbolClassTable(PlayerToplevel* toplevel)
    : m_toplevel(toplevel)
{
    // Both tables start with room for two pairs.
    Krgc::GC* gc = toplevel->core()->gc;
    m_classToCharacter = WeakKeyHashtable::create(gc);
    m_characterToClass = WeakValueHashtable::create(gc);
}

SymbolClassTable::~SymbolClassTable()
{
    m_characterToClass = nullptr;
    m_classToCharacter = nullptr;
    m_toplevel = nullptr;
}

SCharacter* SymbolClassTable::characterOf(Atom value)
{
    return isDoubleAtom(value) ? static_cast<SCharacter*>(atomPointer(value)) : nullptr;
}

ClassClosure* SymbolClassTable::classForCharacter(SCharacter* character)
{
    const Atom value = m_characterToClass->get(keyOf(character));
    return isObjectAtom(value) ? static_cast<ClassClosure*>(atomToObject(value)) : nullptr;
}

void SymbolClassTable::bindCharacter(SCharacter* character, ClassClosure* cls)
{
    if (classForCharacter(character))
        return;
    m_characterToClass->put(keyOf(character), cls->toAtom());
    character->m_flags |= SCharacter::kFlagClassBound;
}

void SymbolClassTable::bindClassAndCharacter(SCharacter* character, ClassClosure* cls)
{
    const Atom classKey = keyOf(cls->ivtable()->traits);
    if (!characterOf(m_classToCharacter->get(classKey)))
        m_classToCharacter->put(classKey, keyOf(character));
    bindCharacter(character, cls);
}

void SymbolClassTable::unbindCharacter(SCharacter* character)
{
    const Atom removed = m_characterToClass->remove(keyOf(character));
    character->m_flags &= static_cast<uint8_t>(~SCharacter::kFlagClassBound);
    if (!isObjectAtom(removed))
        return;
    auto* cls = static_cast<ClassClosure*>(atomToObject(removed));
    const Atom classKey = keyOf(cls->ivtable()->traits);
    if (characterOf(m_classToCharacter->get(classKey)) == character)
        m_classToCharacter->remove(classKey);
}

SCharacter* SymbolClassTable::characterForClass(Traits* classTraits, int32_t characterType)
{
    for (Traits* traits = classTraits; traits; traits = traits->baseTraits()) {
        SCharacter* character = characterOf(m_classToCharacter->get(keyOf(traits)));
        if (!character)
            continue;
        if (!classForCharacter(character)) {
            // The character's class was collected while its instance traits
            // live on (the pool keeps them): the class has left the table.
            m_classToCharacter->remove(keyOf(traits));
            continue;
        }
        const uint32_t type = character->m_type == kLoadedMovieType ? kSpriteType : character->m_type;
        if (characterType != kAnyCharacterType && type != static_cast<uint32_t>(characterType)) {
            PlayerToplevel* toplevel = m_toplevel;
            SecurityContext* context = toplevel->getActiveSecurityContext();
            PlayerAvmCore* core = toplevel->playerCore();
            String* url = core->newStringFromUtf8CString(context ? context->urlText() : "");
            core->throwPlayerError(toplevel->resolveClassById(kInvalidSWFErrorClassId), kInvalidSWFError, url);
        }
        return character;
    }
    return nullptr;
}

uint32_t SymbolClassTable::classEntryCount()
{
    // The walk drops the pairs whose traits were collected; a pair whose
    // character has no live class any more is dropped here.
    WeakKeyHashtable* table = m_classToCharacter;
    std::vector<Atom> deadKeys;
    uint32_t entries = 0;
    for (int32_t i = table->nextNameIndex(0); i != 0; i = table->nextNameIndex(i)) {
        if (classForCharacter(characterOf(table->ht.valueAtEnumIndex(i))))
            ++entries;
        else
            deadKeys.push_back(table->ht.keyAtEnumIndex(i));
    }
    for (Atom stored : deadKeys) {
        // The stored key is the traits' weak reference: remove by the traits.
        if (void* traits = static_cast<Krgc::GCWeakRef*>(atomPointer(stored))->get())
            table->remove(keyOf(traits));
    }
    return entries;
}

uint32_t SymbolClassTable::characterEntryCount()
{
    // Reading a pair whose class was collected drops it: gather the keys
    // first, then read each.
    WeakValueHashtable* table = m_characterToClass;
    std::vector<Atom> keys;
    for (int32_t i = table->nextNameIndex(0); i != 0; i = table->nextNameIndex(i))
        keys.push_back(table->ht.keyAtEnumIndex(i));
    uint32_t live = 0;
    for (Atom key : keys) {
        if (isObjectAtom(table->get(key)))
            ++live;
    }
    return live;
}

}  // namespace tolvane
