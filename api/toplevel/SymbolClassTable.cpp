#include "api/toplevel/SymbolClassTable.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/swf/SCharacter.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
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
    uint32_t entries = 0;
    for (int32_t i = m_classToCharacter->nextNameIndex(0); i != 0; i = m_classToCharacter->nextNameIndex(i))
        ++entries;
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
