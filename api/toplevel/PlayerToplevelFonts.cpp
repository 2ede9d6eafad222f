// The fonts registered by class in the player toplevel (Font.registerFont
// fills the tables) and the lookup through which text finds the library
// font character bound to a registered font's class.
#include "api/toplevel/PlayerToplevel.h"
#include "player/swf/SCharacter.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/HeapHashtable.h"

namespace tolvane {

HeapHashtable* PlayerToplevel::ensureRegisteredFonts(bool cff)
{
    Krgc::WriteBarrier<HeapHashtable*>& slot = cff ? m_registeredFonts2 : m_registeredFonts;
    if (!slot)
        slot = HeapHashtable::create(core()->gc);
    return slot;
}

SCharacter* PlayerToplevel::findRegisteredFont(String* key, bool cff)
{
    HeapHashtable* table = registeredFonts(cff);
    if (!table || !key)
        return nullptr;
    const Atom font = table->get(core()->internString(key)->toAtom());
    if (!isNonNullObject(font))
        return nullptr;
    return findLibrarySymbolForClass(atomToObject(font)->traits(), SCharacter::kFont);
}

}  // namespace tolvane
