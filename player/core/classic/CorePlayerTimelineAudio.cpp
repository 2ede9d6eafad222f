// A timeline's audio from sources outside the mixer: the audio source a
// clip attached (a network stream or a microphone, kept in the timeline's
// first attached-object slot by the source itself) lets the timeline go
// when the timeline is destroyed or cleared, and the microphone playback
// records a timeline holds (ScriptThread::attachMicrophonePlayback) are made,
// started, taken off their microphone and destroyed here.
//
// A timeline may outlive its microphone: the player's microphone manager
// deletes its instances at shutdown, while a timeline's record still names
// one. Every line that reaches a microphone through a record first finds it
// among the manager's instances, so a deleted one is never touched.
#include "player/core/CorePlayer.h"

#include "media/sound/live/AudioConsumers.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/MicrophonePlayback.h"

#include <new>

namespace {

bool managerLists(CoreMicrophoneManager* manager, MicrophoneInstance* microphone)
{
    for (MicrophoneInstance* m = manager && microphone ? manager->firstInstance() : nullptr; m; m = m->managerLink) {
        if (m == microphone)
            return true;
    }
    return false;
}

}  // namespace

// The slot holds the source as the timeline list it is (its slot 3 is
// removeThread); the source clears the slot when it lets the timeline go.
void CoreSwfAnswers::releaseAttachedObject(void* object, ScriptThread* timeline)
{
    if (AudioConsumerThreadList* source = AudioConsumerThreadList::inSlot(object))
        source->removeThread(timeline);
}

MicrophonePlayback* CoreSwfAnswers::createMicrophonePlayback(MicrophoneInstance* microphone)
{
    return new (std::nothrow) MicrophonePlayback(soundServices(), microphone);
}

void* CoreSwfAnswers::startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline,
                                              void* captureSource)
{
    return playback ? playback->start(soundObject, timeline, captureSource) : nullptr;
}

// The device that captures for the microphone, while the microphone lives.
void* CoreSwfAnswers::microphoneCaptureSource(MicrophoneInstance* microphone)
{
    return managerLists(existingMicrophoneManager(), microphone) ? microphone->deviceOf() : nullptr;
}

void CoreSwfAnswers::removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                              void* soundObject)
{
    if (managerLists(existingMicrophoneManager(), microphone))
        microphone->removeConsumer(playback, soundObject);
}

void CoreSwfAnswers::destroyMicrophonePlayback(MicrophonePlayback* playback)
{
    delete playback;
}
