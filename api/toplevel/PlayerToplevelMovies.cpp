// The movies that run in the player toplevel, and the lookups through their
// symbol-class tables: the library character of a class (a ByteArray,
// BitmapData, Sound or font subclass takes its data from it) and the class
// of a character.
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/SymbolClassTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArrayObject.h"

namespace tolvane {

namespace {

SymbolClassTable* tableOf(ScriptPlayer* movie)
{
    return static_cast<SymbolClassTable*>(movie->m_classTable);
}

}  // namespace

SCharacter* PlayerToplevel::findLibrarySymbolForClass(Traits* classTraits, int32_t characterType)
{
    for (uint32_t i = 0; i < m_movies.count(); ++i) {
        SymbolClassTable* table = tableOf(m_movies.at(i));
        if (!table)
            continue;
        if (SCharacter* character = table->characterForClass(classTraits, characterType))
            return character;
    }
    return nullptr;
}

ClassClosure* PlayerToplevel::classForCharacter(SCharacter* character)
{
    for (uint32_t i = 0; i < m_movies.count(); ++i) {
        SymbolClassTable* table = tableOf(m_movies.at(i));
        if (!table)
            continue;
        if (ClassClosure* cls = table->classForCharacter(character))
            return cls;
    }
    return nullptr;
}

void PlayerToplevel::initByteArrayFromSymbol(ScriptObject* byteArray)
{
    if (!byteArray)
        return;
    SCharacter* symbol = findLibrarySymbolForClass(byteArray->vtable->traits, SCharacter::kBinaryData);
    if (!symbol)
        return;
    // The bytes stay in the movie's data, borrowed by the array (which
    // copies them before its first change); the movie is their owner.
    auto* bytes = static_cast<uint8_t*>(const_cast<void*>(symbol->m_data));
    const uint32_t length = symbol->m_dataLength > 0 ? static_cast<uint32_t>(symbol->m_dataLength) : 0;
    static_cast<ByteArrayObject*>(byteArray)->byteArray().setBuffer(symbol->m_player, bytes, length);
}

bool PlayerToplevel::addScriptPlayer(ScriptPlayer* movie)
{
    movie->m_registration = this;
    return m_movies.add(movie);
}

bool PlayerToplevel::removeScriptPlayer(ScriptPlayer* movie)
{
    return m_movies.remove(movie);
}

}  // namespace tolvane
