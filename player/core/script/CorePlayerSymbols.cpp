// The core player's answers for a movie's symbol-class table and for the
// toplevel's list of movies, in which each movie registers itself.
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/SymbolClassTable.h"
#include "player/core/CorePlayer.h"

void* CoreSwfAnswers::createClassTable(tolvane::Toplevel* toplevel)
{
    if (!toplevel)
        return nullptr;
    return tolvane::SymbolClassTable::create(tolvane::PlayerToplevel::of(toplevel));
}

void CoreSwfAnswers::unbindCharacterClass(void* table, SCharacter* character)
{
    if (table && character)
        static_cast<tolvane::SymbolClassTable*>(table)->unbindCharacter(character);
}

void CoreSwfAnswers::removeMovieRegistration(void* list, ScriptPlayer* movie)
{
    // The registration word of a movie is the toplevel whose list holds it.
    if (list && movie)
        static_cast<tolvane::PlayerToplevel*>(list)->removeScriptPlayer(movie);
}
