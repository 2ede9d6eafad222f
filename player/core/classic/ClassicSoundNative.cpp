// The classic Sound natives (class 500): the constructor and its record,
// the stereo transform and volume of a target timeline (or of the whole
// player), stopping sounds, attaching an exported sound and starting it,
// durations and positions, the policy-file flag and the id3 object.
#include "player/core/classic/ClassicSound.h"

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundXform.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/security/SecurityCallbackData.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The values are the method indexes that classicSoundNative switches on. Those from kSetPan to
// kStop must stay adjacent, because the access check there tests them as one range.
enum SoundMethod : uintptr_t {
    kPan = 0,
    kTransform = 1,
    kVolume = 2,
    kSetPan = 3,
    kSetTransform = 4,
    kSetVolume = 5,
    kStop = 6,
    kAttachSound = 7,
    kStart = 8,
    kDuration = 9,
    kPosition = 11,
    kLoadSound = 13,
    kBytesLoaded = 14,
    kBytesTotal = 15,
    kSoundsInaccessible = 16,
    kConstruct = 17,
    kGetPolicyFlag = 18,
    kSetPolicyFlag = 19,
    kId3 = 32,
};

constexpr double kSamplesPerSecond = 44100;
// The transform's fields as set transform reads them, in this order.
constexpr const char* kLevelNames[] = {"ll", "lr", "rr", "rl"};
// Pairs with kLevelNames by index, so a change of order in one list must be made in the other.
constexpr int32_t SoundXform::* kLevels[] = {&SoundXform::ll, &SoundXform::lr, &SoundXform::rr, &SoundXform::rl};

// Gives null for a missing timeline and for one without a movie; callers must expect that.
SecurityContext* contextOfTimeline(ScriptThread* timeline)
{
    ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
    return movie ? tolvane::PlayerAvmCore::movieSecurityContext(movie) : nullptr;
}

// What a method works on: the loaded movie, else the resolved target,
// else nothing (the player's global transform).
struct SoundScope {
    ScriptPlayer* loaded = nullptr;
    ScriptThread* target = nullptr;
    // Set only when script's path text chose the target, which is the case the access check looks
    // at.
    bool fromPath = false;
    // Borrowed from the target or the player, and set whenever chooseScope returns true.
    SoundXform* transform = nullptr;
};

// A loaded movie wins over the path. False is returned only when a non-empty path resolves to
// nothing, and then the calling native does nothing at all, whatever the method.
bool chooseScope(CorePlayer* player, NativeCallInfo* call, ClassicSoundRecord* record, SoundScope* scope)
{
    scope->loaded = classicSoundLoadedMovie(player, record);
    if (scope->loaded) {
        scope->target = scope->loaded;
    } else if (!record->targetPath.length() == 0) {
        // A relative path is read from the calling timeline, or from the root movie when the call
        // has none.
        ScriptThread* from = call->thread ? call->thread : player->rootMovie();
        scope->target = player->resolveTargetPath(from, record->targetPath.buffer(), nullptr);
        if (!scope->target)
            return false;
        scope->fromPath = true;
    }
    // This is the live transform and not a copy, so what a setter writes through it applies to the
    // target or player directly.
    scope->transform = scope->target ? &scope->target->getSoundStreamState()->m_xform : &player->soundTransform();
    return true;
}

// A missing argument counts as 0: start without arguments has offset 0 and loops 0, and setting
// the volume without one sets it to 0.
double numberArgument(CorePlayer* player, NativeCallInfo* call, uint32_t index)
{
    return index < call->argc ? player->atomToNumber(call->argv[index], false) : 0;
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int32_t truncated(double value)
{
    return CorePlayer::doubleToInt32(std::trunc(value));
}

void setNumber(CorePlayer* player, ScriptObject* object, const char* name, double value)
{
    ScriptAtom atom;
    atom.setDouble(value, player);
    object->setVariableByCString(name, atom, 0);
}

// "id3" (method 32) on a prototype that is not finished yet, then
// "duration" (method 9).
void defineSoundProperties(CorePlayer* player, ScriptObject* self, ClassicSoundRecord*)
{
    ScriptObject* proto = self->getProto();
    // Index 33 has no case in classicSoundNative, so a call with it changes nothing.
    if (proto && !(proto->objFlags() & ScriptObject::kNativeAccessorsInstalled))
        proto->addPropertyByCString("id3", classicSoundNative, kId3, kId3 + 1, 0);
    // Must follow the definition of "id3", which the report requires. With no data and phase 0 it
    // only announces tags that are already at hand, so callers set soundId first.
    classicSoundGatherId3(player, self, nullptr, 0, 0);
    self->addPrototypePropertyByCString("duration\0", classicSoundNative, kDuration);
}

void construct(CorePlayer* player, NativeCallInfo* call, ScriptObject* self)
{
    // A plain function call creates no record, and the other methods then ignore the object.
    if (!call->isConstructor)
        return;
    auto* record = new ClassicSoundRecord;
    record->constructed = 1;
    // Undefined and null leave the path empty, as does a missing argument; the Sound then works on
    // the player's global transform.
    if (call->argc > 0 && !call->argv[0].isUndefined() && !call->argv[0].isNull()) {
        const Krgc::SystemText text(player->atomToNewCString(call->argv[0]));
        if (text.get())
            record->targetPath = text.get();
    }
    // An object constructed again keeps one record: the earlier one goes.
    if (ClassicSoundRecord* earlier = classicSoundRecordOf(self))
        classicSoundRecordDestroy(self, reinterpret_cast<uintptr_t>(earlier));
    // Kind, native data and destructor belong together: classicSoundRecordOf recognises a record
    // only when kind and destructor both match. From here the object owns the record, and the
    // destructor deletes it.
    self->setKind(ScriptObject::kKindSound);
    self->setNativeData(reinterpret_cast<uintptr_t>(record));
    self->setNativeDataDestructor(classicSoundRecordDestroy);
}

// Reverses what setting the pan stores. A pan of 30 leaves ll at 70 and reads as 100 - 70 = 30; a
// pan of -40 leaves rr at 60 and reads as 60 - 100 = -40. Because of the absolute value, a pan of
// 150, stored as ll = -50, reads back as 50.
double panOf(const SoundXform& x)
{
    if (x.ll == 100)
        return x.rr != 100 ? std::abs(x.rr) - 100 : 0;
    return 100 - std::abs(x.ll);
}

// A null name means every sound of the scope. A named stop leaves the target's stream sound
// running and only asks the mixer for that name.
void stopSounds(CorePlayer* player, SoundScope& scope, const char* name)
{
    // The mixer may not exist yet. It is not created just to stop sounds, but a target's stream is
    // still stopped without it.
    PlatformSoundMix* mix = player->existingSoundMix();
    if (scope.loaded)
        scope.loaded->m_flags &= ~ScriptThread::kFlagPlaying;
    if (scope.target) {
        if (!name)
            scope.target->stopStreamSound();
        if (mix) {
            PlatformCriticalSection& lock = player->coreGlobals()->soundLock();
            lock.enter();
            mix->stopSounds(scope.target, name);
            lock.leave();
        }
        return;
    }
    if (!mix)
        return;
    if (name) {
        PlatformCriticalSection& lock = player->coreGlobals()->soundLock();
        lock.enter();
        // Without a target, a named sound is looked for under the root movie.
        mix->stopSounds(player->rootMovie(), name);
        lock.leave();
        return;
    }
    mix->stopAllSounds(contextOfTimeline(player->rootMovie()), player->soundServices());
}

void attachSound(CorePlayer* player, NativeCallInfo* call, ScriptObject* self, ClassicSoundRecord* record,
                 SoundScope& scope)
{
    if (call->argc < 1)
        return;
    const Krgc::SystemText name(player->atomToNewCString(call->argv[0]));
    // The export name is searched in the target's timeline, or in the root movie's when there is
    // no target. A name that is not found keeps the sound attached before.
    ScriptThread* from = scope.target ? scope.target : player->rootMovie();
    SCharacter* character = name.get() && from ? from->findExportedCharacter(name.get()) : nullptr;
    if (!character)
        return;
    // Set before the properties are defined, because the tag report made there gives up while the
    // id is -1.
    record->soundId = character->m_id;
    defineSoundProperties(player, self, record);
}

// The Sound's position counter (samples at 44.1 kHz) lives in its info
// record's kind word.
void setPositionCounter(ScriptObject* self, int32_t samples)
{
    // The object's own info record takes the counter.
    self->setKindWord(samples);
}

int32_t positionCounter(ScriptObject* self)
{
    return self->info() ? self->info()->kindWord : 0;
}

// The Sound's handle, listed with the player's counters so that its
// channels advance the record's counter and report their completion.
ScriptObjectHandle* bindChannelHandle(CorePlayer* player, ScriptObject* self, ClassicSoundRecord* record)
{
    // The handle is taken once and kept by its root until the record goes, so repeated starts give
    // the channels the same handle.
    if (!record->channelHandle) {
        ScriptObjectHandle* handle = self->getHandle();
        if (!handle)
            return nullptr;
        record->channelHandle = std::make_unique<ClassicSoundHandleRoot>(player->ClassicPlayer::gc());
        record->channelHandle->handle = handle;
    }
    // Listed again after the player stopped all its channels.
    ScriptObjectHandle* handle = record->channelHandle->handle;
    // The player receives the address of livePosition, so the record must not be freed before
    // unbindChannelHandle has withdrawn it.
    player->listClassicSoundCounter(handle, &record->livePosition);
    return handle;
}

// The handle leaves the player's counters (under the mixer's lock): no
// channel reaches the record any more.
void unbindChannelHandle(ScriptObject* object, ClassicSoundRecord* record)
{
    if (!record->channelHandle)
        return;
    // The player that is being torn down has stopped its channels and
    // dropped its counters already.
    if (auto* player = object ? dynamic_cast<CorePlayer*>(object->player()) : nullptr)
        player->forgetClassicSoundCounter(record->channelHandle->handle);
    // Comes last, because the withdrawal above still reads the handle from this root.
    record->channelHandle.reset();
}

void startSound(CorePlayer* player, NativeCallInfo* call, ScriptObject* self, ClassicSoundRecord* record,
                SoundScope& scope)
{
    if (record->soundId == -1)
        return;
    // A new start forgets that an earlier channel finished.
    record->soundCompleted = 0;
    const double offset = numberArgument(player, call, 0);
    const double loops = numberArgument(player, call, 1);
    // A streaming sound is started by moving its movie to a frame and playing it; no channel is
    // started here and the loop count is not used.
    if (ScriptPlayer* movie = scope.loaded; movie && (movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound)) {
        const double f = movie->m_streamFrameDuration;
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // durations.
        if (!(f > 0))
            return;
        const ClassicStreamStart start = classicStreamStart(offset, f, movie->m_frameCount);
        // Both counters get the start value: reading the position copies livePosition over the
        // object's counter once a channel handle exists, and would otherwise bring back an old
        // value.
        setPositionCounter(self, start.position);
        record->livePosition.store(start.position, std::memory_order_relaxed);
        movie->gotoFrameAndStop(start.frame);
        movie->play(false);
        return;
    }
    // An event sound starts on the first timeline available: the loaded movie, the target, then
    // the root movie.
    ScriptThread* timeline = scope.loaded ? scope.loaded : scope.target ? scope.target : player->rootMovie();
    if (!timeline)
        return;
    SParser none;
    timeline->startSound(none, nullptr, record->soundId, offset, truncated(loops),
                         bindChannelHandle(player, self, record));
}

// The 44.1 kHz sample count of a sound character as milliseconds.
double durationOf(const SCharacter* character)
{
    const SoundDataRecord& sound = character->u.sound;
    const int shift = SoundDataRecord::kRateShifts[(sound.flags >> SoundDataRecord::kRateShift) & 3];
    // Widened to 64 bits before the shift, so a long sound at a low rate can't overflow. With a
    // shift of 1, 22050 samples count as 44100.
    const double samples44 = double(int64_t(sound.sampleCount) << shift);
    // Adding 0.5 before truncation rounds to the nearest millisecond: 44100 samples give 1000.
    return std::trunc(samples44 * 1000 / kSamplesPerSecond + 0.5);
}

// The loaded movie goes: it stops playing and sounding and is emptied; the
// Sound's root lets go of it.
void releaseLoadedMovie(ClassicSoundRecord* record)
{
    // The pointer is read before the reset destroys its holder. A load whose movie has not arrived
    // has none, and then only the record's fields are cleared.
    ScriptPlayer* movie = record->loaded ? record->loaded->movie : nullptr;
    record->loaded.reset();
    record->loadedMovieId = -1;
    if (!movie)
        return;
    movie->m_flags &= ~ScriptThread::kFlagPlaying;
    movie->stopPlaying();
    movie->stopStreamSound();
    // The link back to the Sound is cut before the movie is emptied.
    movie->m_soundObject = nullptr;
    movie->clearMovie();
}

// Calls "onLoad" with the outcome. The pushed argument is matched by popResult whether or not the
// Sound has such a method.
void tellLoad(CorePlayer* player, ScriptObject* sound, bool success)
{
    player->pushArgument(ScriptAtom::boolean(success));
    if (player->callMethodByName(sound, "onLoad", 1))
        player->doActions(1);
    player->popResult();
}

void loadSound(CorePlayer* player, NativeCallInfo* call, ScriptObject* self, ClassicSoundRecord* record)
{
    if (call->argc < 1)
        return;
    const Krgc::SystemText url(player->atomToNewCString(call->argv[0]));
    if (!url.get())
        return;
    // The sound of a loaded movie is looked up as character 1. The id must be set before
    // defineSoundProperties runs.
    record->soundId = 1;
    record->soundCompleted = 0;
    // The flag is read only when there are exactly two arguments; any other count makes this an
    // event sound.
    const bool streaming = call->argc == 2 && player->atomToBoolean(call->argv[1]);
    const uint32_t kind = streaming ? kClassicStreamSoundRequest : kClassicEventSoundRequest;
    if (record->loaded) {
        releaseLoadedMovie(record);
        // The old tags go with the old movie; a version 2 tag left marked as reported would keep
        // the new one from being gathered.
        record->id3v2Buffer.reset();
        record->id3v1Tag.reset();
    }
    // A holder without a movie marks a load in progress; classicSoundLoadReceiver puts the movie
    // in when the load is taken up.
    record->loaded = std::make_unique<ClassicLoadedSound>(player->ClassicPlayer::gc());
    record->loaded->ownerId = player->nextMovieOwnerId();
    record->loadedMovieId = record->loaded->ownerId;
    defineSoundProperties(player, self, record);

    SecurityContext* context = player->currentSecurityContext();
    if (!context)
        context = contextOfTimeline(player->rootMovie());
    // A missing context is treated like a refused URL: the Sound hears "onLoad" with false before
    // this call returns, and nothing is queued.
    if (!context || player->checkUrlRequest(url.get(), context, CorePlayer::kUrlRequestSound, false) !=
                        CorePlayer::kUrlAllowed) {
        tellLoad(player, self, false);
        return;
    }
    if (record->checkPolicyFile) {
        auto* request = new coreplayer::URLRequest(player);
        request->setUrl(url.get());
        request->targetObject = self;
        request->flags = kind;
        request->securityContext = context;
        auto* decision = new SecurityCallbackData(player, context, &classicSoundPolicyChecked, context->urlText(),
                                                  url.get(), url.get(), "", 1, true, false);
        // The request travels as the decision's user data until classicSoundPolicyChecked either
        // queues or deletes it.
        decision->setUserData(request);
        player->checkURLSecurity(decision);
        return;
    }
    classicSoundQueueLoad(player, self, url.get(), kind, context);
}

// The larger of the movie's received-byte counts, the total once the load
// has ended or the count passed it.
void bytesLoaded(CorePlayer* player, NativeCallInfo* call, ScriptPlayer* movie)
{
    const int32_t received = std::max(movie->m_bytesPushed, movie->m_scriptLength);
    const int32_t total = movie->m_bytesTotal;
    // With a total of 1000, 1200 received bytes are given as 1000, and so are 900 once the load is
    // complete. While the total is unknown the received count is given as it is.
    const bool whole = total > 0 && (received > total || movie->m_loadComplete);
    call->result.setDouble(whole ? total : received, player);
}

} // namespace

void classicSoundQueueLoad(CorePlayer* player, ScriptObject* sound, const char* url, uint32_t kind,
                           SecurityContext* context)
{
    auto* request = new coreplayer::URLRequest(player);
    request->setUrl(url);
    request->targetObject = sound;
    request->flags = kind;
    request->securityContext = context;
    // The queue has the request from here on; it is not deleted in this function.
    player->addURLRequest(request);
}

void classicSoundPolicyChecked(SecurityCallbackData* decision, int32_t result)
{
    auto* player = static_cast<CorePlayer*>(decision->player());
    auto* request = static_cast<coreplayer::URLRequest*>(decision->userData());
    // The decision lets go of the request first, since the request is queued or deleted below.
    decision->setUserData(nullptr);
    if (!player || !request)
        return;
    ScriptObject* sound = request->targetObject;
    if (result == SecurityCallbackData::kDecisionAllowed) {
        player->addURLRequest(request);
        return;
    }
    if (sound)
        tellLoad(player, sound, false);
    // A refused request never enters the queue, so it is deleted here, once its target has been
    // told.
    delete request;
}

ScriptPlayer* classicSoundLoadReceiver(CorePlayer* player, ScriptObject* object, uint32_t requestFlags)
{
    ClassicSoundRecord* record = classicSoundRecordOf(object);
    // A load gets one movie only: without a waiting holder, or with one already filled, there is
    // nothing to receive.
    if (!record || !record->loaded || record->loaded->movie)
        return nullptr;
    ScriptPlayer* movie = player->createStreamLoader(0);
    if (!movie)
        return nullptr;
    // Of the request's bits only the two that tell a streaming from an event sound are carried
    // over.
    movie->m_loadFlags = uint16_t(requestFlags & (ScriptPlayer::kLoadAsStreamingSound | ScriptPlayer::kLoadAsEventSound));
    movie->m_soundObject = object->getHandle();
    record->loaded->movie = movie;
    // The movie's frames advance with the player's: its first frame defines
    // an event sound, and a streaming sound plays as its frames come.
    player->m_newTimelines.add(movie);
    return movie;
}

// With frames of 100 ms and 50 frames, an offset of 2 seconds gives frame 2000 / 100 - 1 = 19 and
// position 20 * 100 * 44.1 = 88200. An offset of 10 seconds would give frame 99, is held to 49,
// and has position 220500.
ClassicStreamStart classicStreamStart(double offsetSeconds, double frameMilliseconds, int32_t frameCount)
{
    ClassicStreamStart start;
    if (!(frameMilliseconds > 0) || frameCount <= 0)
        return start;
    const double frame = std::trunc(offsetSeconds * 1000 / frameMilliseconds) - 1;
    // NaN is replaced first, because clamping would let it through and its conversion to an
    // integer is undefined.
    start.frame = int32_t(std::clamp(std::isnan(frame) ? 0.0 : frame, 0.0, double(frameCount - 1)));
    // The first frame means position 0, not the end of that frame as the formula below would give.
    if (start.frame == 0)
        return start;
    const double samples = (double(start.frame) + 1) * frameMilliseconds * kSamplesPerSecond / 1000;
    start.position = int32_t(std::min(samples, double(INT32_MAX)));
    return start;
}

// The destructor is compared as well as the kind, because the kind alone does not prove that the
// native data is one of these records.
ClassicSoundRecord* classicSoundRecordOf(ScriptObject* object)
{
    if (!object || object->kind() != ScriptObject::kKindSound || !object->info() ||
        object->info()->nativeDestructor != classicSoundRecordDestroy)
        return nullptr;
    return reinterpret_cast<ClassicSoundRecord*>(object->info()->nativeData);
}

void classicSoundRecordDestroy(ScriptObject* object, uintptr_t data)
{
    auto* record = reinterpret_cast<ClassicSoundRecord*>(data);
    if (record) {
        // The counter is withdrawn before the record is deleted, so that no channel advances a
        // livePosition that is gone.
        unbindChannelHandle(object, record);
        releaseLoadedMovie(record);
    }
    delete record;
}

ScriptPlayer* classicSoundLoadedMovie(CorePlayer*, const ClassicSoundRecord* record)
{
    ScriptPlayer* movie = record && record->loaded ? record->loaded->movie : nullptr;
    // A movie whose player went (the player is being destroyed) is gone.
    return movie && movie->m_player ? movie : nullptr;
}

SCharacter* classicSoundCharacter(CorePlayer* player, ScriptObject* sound)
{
    ClassicSoundRecord* record = classicSoundRecordOf(sound);
    if (!record || record->soundId == -1)
        return nullptr;
    ScriptPlayer* movie = classicSoundLoadedMovie(player, record);
    // Without a loaded movie a non-empty path is resolved from the root movie. If that yields no
    // movie, the root movie itself is searched.
    if (!movie && !record->targetPath.length() == 0) {
        ScriptThread* target = player->resolveTargetPath(player->rootMovie(), record->targetPath.buffer(), nullptr);
        movie = target ? target->m_movie.value() : nullptr;
    }
    if (!movie)
        movie = player->rootMovie();
    SCharacter* character = movie ? CharacterDictionary::find(movie, uint16_t(record->soundId)) : nullptr;
    // An id that belongs to another type of character counts as no sound.
    return character && character->m_type == SCharacter::kSound ? character : nullptr;
}

void classicSoundNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    ScriptObject* self = call->thisAtom.isObject() ? player->atomToObject(call->thisAtom) : nullptr;
    if (!self)
        return;
    const uintptr_t method = call->methodIndex;
    // Construction comes before the record test, since a new object has no record yet.
    if (method == kConstruct) {
        construct(player, call, self);
        return;
    }
    ClassicSoundRecord* record = classicSoundRecordOf(self);
    if (!record)
        return;
    SoundScope scope;
    if (!chooseScope(player, call, record, &scope))
        return;
    SoundXform& xform = *scope.transform;
    // Changing or stopping the sounds of a timeline the caller may not
    // reach does nothing.
    if (method >= kSetPan && method <= kStop && scope.fromPath) {
        // Only a target named by path is tested here; the Sound's own loaded movie and the global
        // transform pass by. The call is refused when both contexts exist and the caller's has no
        // access.
        SecurityContext* caller = player->currentSecurityContext();
        SecurityContext* owner = contextOfTimeline(scope.target);
        if (caller && owner && !caller->canAccessFromVersion9(owner))
            return;
    }
    switch (method) {
    case kPan:
        call->result.setDouble(panOf(xform), player);
        break;
    case kTransform: {
        call->result.setNewObject(player);
        ScriptObject* object = call->result.isObject() ? call->result.objectValue() : nullptr;
        if (!object)
            return;
        player->setObjectClassByCString(object, "Object", false);
        setNumber(player, object, "ll", xform.ll);
        setNumber(player, object, "lr", xform.lr);
        setNumber(player, object, "rr", xform.rr);
        setNumber(player, object, "rl", xform.rl);
        break;
    }
    case kVolume:
        call->result.setDouble(xform.volume, player);
        break;
    case kSetPan: {
        const int32_t pan = truncated(numberArgument(player, call, 0));
        // Setting the pan rebuilds all four levels, so any crossing between the channels is lost.
        // A pan of 30 gives ll = 70 with rr = 100, and -40 gives rr = 60 with ll = 100. The value
        // is not limited to a range.
        xform.ll = 100;
        xform.lr = 0;
        xform.rr = 100;
        xform.rl = 0;
        if (pan > 0)
            xform.ll = 100 - pan;
        else if (pan < 0)
            xform.rr = 100 + pan;
        break;
    }
    case kSetTransform: {
        ScriptObject* from = call->argc > 0 ? player->atomToObject(call->argv[0]) : nullptr;
        if (!from)
            return;
        // A field that is missing or undefined keeps its present level, so script may pass an
        // object with only some of the four.
        for (size_t k = 0; k < std::size(kLevelNames); ++k) {
            ScriptAtom value;
            if (!player->getMemberByCString(from, kLevelNames[k], &value) || value.isUndefined())
                continue;
            xform.*kLevels[k] = value.typeCode() == ScriptAtom::kTypeInteger ? value.intValue()
                                                  : CorePlayer::doubleToInt32(player->atomToNumber(value, false));
        }
        break;
    }
    case kSetVolume:
        xform.volume = truncated(numberArgument(player, call, 0));
        break;
    case kStop: {
        // Without an argument the name is null, which stopSounds takes as all sounds.
        const Krgc::SystemText name(call->argc > 0 ? player->atomToNewCString(call->argv[0]) : nullptr);
        stopSounds(player, scope, name.get());
        break;
    }
    case kAttachSound:
        attachSound(player, call, self, record, scope);
        break;
    case kStart:
        startSound(player, call, self, record, scope);
        break;
    case kDuration: {
        if (record->soundId == -1)
            return;
        // The character's sample count is preferred; the loaded movie's stream duration serves
        // when there is no character. Negative values become 0 before the unsigned conversion, and
        // 1234.6 is rounded to 1235.
        if (const SCharacter* character = classicSoundCharacter(player, self))
            call->result.setDouble(durationOf(character), player);
        else if (scope.loaded)
            call->result.setDouble(double(uint32_t(std::max(0.0, scope.loaded->m_streamDuration + 0.5))), player);
        break;
    }
    case kPosition: {
        if (record->soundId == -1)
            return;
        // The counter holds samples at 44.1 kHz.
        // The channels' counter, while they play, is the object's.
        if (record->channelHandle)
            setPositionCounter(self, record->livePosition.load(std::memory_order_relaxed));
        const double counter = positionCounter(self);
        // Turns samples into rounded milliseconds: 66150 / 44100 * 1000 gives 1500.
        const double p = std::trunc(0.5 + counter / kSamplesPerSecond * 1000);
        if (scope.loaded) {
            // Never past the loaded sound's length.
            const double d = scope.loaded->m_streamDuration;
            // A duration of 0 sets no limit. With a duration of 2000.4, a position of 2005 is cut
            // to 2000; with 2000.6, it becomes 2001.
            call->result.setDouble(d != 0 && p > std::trunc(d) ? std::trunc(d + 0.5) : p, player);
        } else if (classicSoundCharacter(player, self)) {
            // Without a loaded movie or a sound character the result is left untouched.
            call->result.setDouble(p, player);
        }
        break;
    }
    case kLoadSound:
        loadSound(player, call, self, record);
        break;
    case kBytesLoaded:
        if (scope.loaded)
            bytesLoaded(player, call, scope.loaded);
        break;
    case kBytesTotal:
        // An unknown total leaves the result untouched instead of giving 0.
        if (scope.loaded && scope.loaded->m_bytesTotal > 0)
            call->result.setDouble(scope.loaded->m_bytesTotal, player);
        break;
    case kSoundsInaccessible: {
        PlatformSoundMix* mix = player->existingSoundMix();
        // Without a mixer nothing can be playing, so the answer is false.
        call->result = ScriptAtom::boolean(mix && mix->hasInaccessibleSounds(player->currentSecurityContext()));
        break;
    }
    case kGetPolicyFlag:
        call->result = ScriptAtom::boolean(record->checkPolicyFile != 0);
        break;
    case kSetPolicyFlag:
        if (call->argc < 1)
            return;
        record->checkPolicyFile = player->atomToBoolean(call->argv[0]) ? 1 : 0;
        break;
    case kId3:
        call->result = buildId3Object(player, self);
        break;
    default:
        break;
    }
}

SoundXform* CoreSwfAnswers::soundObjectTransform(ScriptObjectHandle* soundObject)
{
    // The Sound works on its loaded movie's transform: the movie's stream
    // channel plays with it.
    ScriptObject* sound = soundObject ? soundObject->getObject(false) : nullptr;
    // Both lookups accept null, so a missing handle or object, or a Sound without a loaded movie,
    // ends in a null transform. The pointer returned belongs to the movie and is valid only as
    // long as that movie is.
    ClassicSoundRecord* record = classicSoundRecordOf(sound);
    ScriptPlayer* movie = classicSoundLoadedMovie(&self(), record);
    return movie ? &movie->getSoundStreamState()->m_xform : nullptr;
}
