// The core player's lookups of library symbols by class name: the character
// of any kind, and the sound, bound to a class of a movie's script domain;
// and the font character bound to the class of a font registered by script.
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/SymbolClassTable.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VTable.h"

namespace {

using tolvane::ExceptionFrame;
using tolvane::PlayerAvmCore;
using tolvane::PlayerToplevel;

// The symbol of characterType (kAnyCharacterType: any) bound to the class of
// that name in the movie's domain; null when any step finds nothing. A
// raise on the way is reported as an uncaught error when report is set and
// dropped otherwise.
SCharacter* symbolForClassName(void* opaqueCore, ScriptPlayer* movie, const char* className, int32_t characterType,
                               bool report)
{
    PlayerAvmCore* core = PlayerAvmCore::ofOpaque(opaqueCore);
    if (!core || !movie || !className)
        return nullptr;
    SCharacter* found = nullptr;
    PlayerToplevel* toplevel = nullptr;
    ExceptionFrame frame;
    frame.catchAction = report ? ExceptionFrame::kReportAsUncaught : ExceptionFrame::kCatchAndDrop;
    frame.beginTry(core);
    try {
        toplevel = core->toplevelForMovie(movie);
        if (toplevel && movie->m_domainEnv) {
            tolvane::ClassClosure* cls =
                    toplevel->getClassByName(movie->m_domainEnv, core->newStringFromUtf8CString(className));
            found = toplevel->findLibrarySymbolForClass(cls->ivtable()->traits, characterType);
        }
    } catch (const tolvane::ScriptErrorUnwind&) {
        frame.beginCatch();
        if (report)
            core->reportUncaughtErrorInContext(core->exception, PlayerAvmCore::movieSecurityContext(movie), toplevel);
        return nullptr;
    }
    frame.endTry();
    return found;
}

}  // namespace

SCharacter* CoreSwfAnswers::findSoundForClass(ScriptPlayer* movie, const char* className)
{
    return symbolForClassName(m_avmCore, movie, className, SCharacter::kSound, /*report=*/false);
}

SCharacter* CoreSwfAnswers::findCharacterForClass(ScriptPlayer* movie, const char* className)
{
    return symbolForClassName(m_avmCore, movie, className, tolvane::SymbolClassTable::kAnyCharacterType,
                              /*report=*/true);
}

SCharacter* CoreSwfAnswers::findRegisteredFont(tolvane::Toplevel* toplevel, const char* key, bool cff)
{
    PlayerAvmCore* core = PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || !toplevel || !key)
        return nullptr;
    SCharacter* found = nullptr;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatchAndDrop;
    frame.beginTry(core);
    try {
        found = PlayerToplevel::of(toplevel)->findRegisteredFont(core->newStringFromUtf8CString(key), cff);
    } catch (const tolvane::ScriptErrorUnwind&) {
        frame.beginCatch();
        return nullptr;
    }
    frame.endTry();
    return found;
}
