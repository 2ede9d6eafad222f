// What the end of a classic Sound's load asks of the Sound: the ActionScript
// 3 event target that hears its events instead of the classic object (then
// the load's end raises "soundComplete" there rather than calling "onLoad"),
// and whether a sound the Sound started has played to its end.
#include "player/core/classic/ClassicSound.h"

#include "api/events/EventDispatcherObject.h"
#include "player/core/CorePlayer.h"

tolvane::ScriptObject* CoreSwfAnswers::soundCounterpart(ScriptObject* sound)
{
    const ClassicSoundRecord* record = classicSoundRecordOf(sound);
    return record ? record->eventTarget : nullptr;
}

bool CoreSwfAnswers::soundLoadCompleted(ScriptObject* sound)
{
    const ClassicSoundRecord* record = classicSoundRecordOf(sound);
    return record && record->soundCompleted;
}
