// The classic Sound object (class 500): its native record, the handler of
// its methods, the id3 object built from its sound's ID3 tags, and the
// gathering of a loaded sound's tags while its data arrives, which ends in
// "onID3" (or the id3 event of an ActionScript 3 event target).
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCRoot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CorePlayer;
class ScriptObject;
class ScriptObjectHandle;
class ScriptPlayer;
class ScriptThread;
class SecurityCallbackData;
class SecurityContext;
struct SCharacter;

namespace tolvane {
class EventDispatcherObject;
}

// A loaded sound's ID3 version 2 tag as its bytes arrive. The bytes grow
// with what was received and never pass total, however large a header
// announces the tag to be.
struct ClassicId3v2Buffer {
    int32_t filled = 0;
    int32_t total = 0;
    uint8_t reported = 0;
    std::vector<uint8_t> bytes;
};

// The movie that carries a Sound's loaded sound. A collector root: nothing
// else holds the movie once its load has ended, and it lives as long as
// the Sound that loaded it.
struct ClassicLoadedSound final : Krgc::GCRoot {
    explicit ClassicLoadedSound(Krgc::GC* gc) : Krgc::GCRoot(gc) {}
    ScriptPlayer* movie = nullptr;
    int32_t ownerId = -1;
};

// The handle a Sound's channels carry, held for as long as the Sound
// lives: a channel that completes later finds it (or its absence from the
// player's counters) and never a freed handle.
struct ClassicSoundHandleRoot final : Krgc::GCRoot {
    explicit ClassicSoundHandleRoot(Krgc::GC* gc) : Krgc::GCRoot(gc) {}
    ScriptObjectHandle* handle = nullptr;
};

struct ClassicSoundRecord {
    static constexpr int32_t kId3v1Size = 128;

    ZinthString targetPath;
    int32_t soundId = -1;
    int32_t loadedMovieId = -1;
    std::unique_ptr<uint8_t[]> id3v1Tag;
    std::unique_ptr<ClassicId3v2Buffer> id3v2Buffer;
    tolvane::EventDispatcherObject* eventTarget = nullptr;
    uint8_t constructed = 0;
    uint8_t checkPolicyFile = 0;
    // The movie of loadedMovieId (null without a load).
    std::unique_ptr<ClassicLoadedSound> loaded;
    // The position counter the Sound's channels advance (audio thread),
    // copied into the object when script reads the position; listed in
    // the player's counters from the first start.
    std::atomic<int32_t> livePosition{0};
    std::unique_ptr<ClassicSoundHandleRoot> channelHandle;
    // Set when a channel the Sound started has played to its end (main
    // thread); a new start or load clears it. The end of a load raises
    // "soundComplete" on eventTarget only while it is set.
    uint8_t soundCompleted = 0;
};

// Request kinds of a sound load: an event sound, a streaming sound.
inline constexpr uint32_t kClassicEventSoundRequest = 4352;
inline constexpr uint32_t kClassicStreamSoundRequest = 6400;

// Phases of classicSoundGatherId3: the first block, a block that is both
// first and last, the last block; any other value is a middle block (0
// for a call with no data).
inline constexpr int32_t kId3FirstBlock = 2;
inline constexpr int32_t kId3OnlyBlock = 3;
inline constexpr int32_t kId3LastBlock = 4;

// Where a loaded streaming sound starts for an offset in seconds: the frame
// (offset / frame duration, less one, within the movie's frames) and the
// Sound's position counter there in samples at 44.1 kHz. The counter is
// computed in 64 bits and saturated: long streams pass 2^31 samples.
struct ClassicStreamStart {
    int32_t frame = 0;
    int32_t position = 0;
};
ClassicStreamStart classicStreamStart(double offsetSeconds, double frameMilliseconds, int32_t frameCount);

void classicSoundNative(NativeCallInfo* call);
// The native-data destructor of a Sound.
void classicSoundRecordDestroy(ScriptObject* object, uintptr_t record);
// The record of a Sound (kind 9 with a record), else null.
ClassicSoundRecord* classicSoundRecordOf(ScriptObject* object);

// The id3 object of a Sound: undefined without any tag.
ScriptAtom buildId3Object(CorePlayer* player, ScriptObject* sound);
void classicSoundGatherId3(CorePlayer* player, ScriptObject* sound, const uint8_t* data, int32_t length,
                           int32_t phase);
// The Sound's sound character: in its loaded movie, else in its target's
// movie or the root movie; null when soundId names no sound.
SCharacter* classicSoundCharacter(CorePlayer* player, ScriptObject* sound);
// The movie that carries the Sound's loaded sound, or null.
ScriptPlayer* classicSoundLoadedMovie(CorePlayer* player, const ClassicSoundRecord* record);

// ---- Sound loads through the player's URL queue
// Queues the Sound's load of url with a request kind (4352 or 6400).
void classicSoundQueueLoad(CorePlayer* player, ScriptObject* sound, const char* url, uint32_t kind,
                           SecurityContext* context);
// The policy decision's end: an allowed load is queued; a refused one tells
// the Sound "onLoad" with false.
void classicSoundPolicyChecked(SecurityCallbackData* decision, int32_t result);
// The movie that receives a Sound's load: its load flags are the request's,
// its sound object the Sound, and it becomes the Sound's loaded movie. Null
// when object is no Sound or the Sound started another load since.
ScriptPlayer* classicSoundLoadReceiver(CorePlayer* player, ScriptObject* object, uint32_t requestFlags);
