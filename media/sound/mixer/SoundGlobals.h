// SoundGlobals: what the process's one mixer asks of the player globals that
// own it: the globals' sound lock, which is the mixer lock, and the process
// entry lock that the audio thread takes before it enters the heap.
#pragma once

class PlatformCriticalSection;
namespace Krgc {
class EntryLock;
}

class SoundGlobals {
public:
    virtual PlatformCriticalSection& soundLock() = 0;
    virtual Krgc::EntryLock& processEntryLock() = 0;

protected:
    ~SoundGlobals() = default;
};
