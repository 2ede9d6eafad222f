/*
 * Keeps the process's speakers in a singly linked list threaded through the speakers themselves,
 * so listing one allocates nothing and a speaker must be added only once. Adding, removing,
 * counting and the idle question all hold the manager's lock while they touch the links.
 */
#include "media/sound/live/CoreSpeakerManager.h"

#include "media/sound/live/CoreSpeaker.h"

using SectionLock = CoreSpeaker::Lock;

CoreSpeakerManager& CoreSpeakerManager::process()
{
    static CoreSpeakerManager manager;
    return manager;
}

void CoreSpeakerManager::addSpeaker(CoreSpeaker* speaker)
{
    SectionLock guard(lock);
    speaker->managerLink = speakers;
    speakers = speaker;
}

void CoreSpeakerManager::removeSpeaker(CoreSpeaker* speaker)
{
    SectionLock guard(lock);
    for (CoreSpeaker** link = &speakers; *link; link = &(*link)->managerLink) {
        if (*link == speaker) {
            *link = speaker->managerLink;
            speaker->managerLink = nullptr;
            return;
        }
    }
}

bool CoreSpeakerManager::allSpeakersIdle()
{
    SectionLock guard(lock);
    bool idle = true;
    // The call stands before the &&, so isIdle runs for every speaker, even after a busy one was
    // found.
    for (CoreSpeaker* speaker = speakers; speaker; speaker = speaker->managerLink)
        idle = speaker->isIdle() && idle;
    return idle;
}

int CoreSpeakerManager::speakerCount()
{
    SectionLock guard(lock);
    int count = 0;
    for (CoreSpeaker* speaker = speakers; speaker; speaker = speaker->managerLink)
        ++count;
    return count;
}
