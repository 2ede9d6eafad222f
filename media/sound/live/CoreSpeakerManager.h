// CoreSpeakerManager: the process's list of every CoreSpeaker. Speakers add
// themselves at construction and remove themselves at destruction; the
// microphone's echo suppression asks whether all of them are idle. The
// manager's lock is always taken before a speaker's state lock.
#pragma once

#include "vm/gc/PlatformCriticalSection.h"

class CoreSpeaker;
class SoundGlobals;

class CoreSpeakerManager {
public:
    CoreSpeakerManager() = default;
    virtual ~CoreSpeakerManager() = default;
    CoreSpeakerManager(const CoreSpeakerManager&) = delete;
    CoreSpeakerManager& operator=(const CoreSpeakerManager&) = delete;

    // The process's manager.
    static CoreSpeakerManager& process();

    virtual void addSpeaker(CoreSpeaker* speaker);
    // Nothing when the speaker is not listed.
    virtual void removeSpeaker(CoreSpeaker* speaker);
    // True when every listed speaker is idle (also with none listed).
    bool allSpeakersIdle();
    int speakerCount();

    // The globals whose entry lock the devices' audio threads take before
    // they enter the runtime; null: they enter without it.
    void setGlobals(SoundGlobals* owner) { globals = owner; }
    SoundGlobals* soundGlobals() const { return globals; }

private:
    CoreSpeaker* speakers = nullptr;
    PlatformCriticalSection lock;
    SoundGlobals* globals = nullptr;
};
