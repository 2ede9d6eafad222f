// Live audio played through a timeline (ScriptThread::attachMicrophone): each
// timeline keeps one speaker for the source it plays (a network stream, or
// null for a microphone played back locally). The speaker plays outside the
// mixer on a device of its own, with the timeline's sound transforms (or,
// for microphone audio, the gains the message carries) and the player's.
#include "player/core/CorePlayer.h"

#include "media/sound/live/CoreSpeaker.h"
#include "player/foundation/platform/WKMessage.h"

int32_t CoreSwfAnswers::playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message,
                                      const void* source)
{
    // A speaker of another source stops; a null message stops the present
    // one.
    if (*speaker && (!message || (*speaker)->streamSource() != source)) {
        delete *speaker;
        *speaker = nullptr;
    }
    if (!message)
        return 0;
    if (!*speaker)
        *speaker = new CoreSpeaker(soundServices(), source);
    return (*speaker)->pushMessage(message, timeline, nullptr);
}
