/*
 * Ties a script sound channel to the CSoundChannel that the mixer plays. startChannel creates the
 * core channel, links the two both ways and adds it to the mix; the getters read from it while it
 * is bound, and stop or the destructor unlinks it. The link holds a counted reference and a
 * collector root on the script object, so the object lives on when script has dropped it. For a
 * dynamic sound pumpSampleData asks script for blocks of samples and feeds the channel's decoder.
 * stop and the transform setter take the mixer lock for their changes.
 */
#include "api/media/SoundChannelObject.h"

#include "api/media/CScriptDecomp.h"
#include "api/media/MixerLockScope.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

// A one-word root naming the object's start.
struct SoundChannelObject::OwnerRoot {
    // self is declared before root, so it already holds the object when root is given its address.
    // That address must stay put, which is why the record lives on the heap and is not moved.
    OwnerRoot(Krgc::GC* gc, SoundChannelObject* object) : self(object), root(gc, &self, sizeof self) {}
    SoundChannelObject* self;
    Krgc::GCRoot root;
};

SoundChannelObject::SoundChannelObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
}

SoundChannelObject::~SoundChannelObject()
{
    // A channel still in a mixer here (the collector going away with the
    // player's channels) hands its owner reference back during the removal:
    // only the root goes then, the count is the dying object's own.
    m_destroying = true;
    unbindChannel(/*fromDestructor=*/true);
    m_sound = nullptr;
    m_position = 0.0;
    m_xform = SoundXform();
}

// Null without a toplevel. startChannel then fails, and MixerLockScope takes no lock.
CorePlayer* SoundChannelObject::corePlayer() const
{
    PlayerToplevel* toplevel = playerToplevel();
    return toplevel ? toplevel->playerCore()->corePlayer() : nullptr;
}

// Turns milliseconds into a sample position that fits int32_t.
int32_t SoundChannelObject::startSampleOf(double startTime)
{
    const double samples = startTime * kSamplesPerMillisecond;
    // Written as a negated test so that NaN, which fails each comparison, lands on 0 together with
    // zero and negative times.
    if (!(samples > 0))
        return 0;
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined.
    if (samples >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(samples);
}

// Returns whether the mixer took the channel, which is also true when a listener stopped it during
// the start. sound must not be null.
bool SoundChannelObject::startChannel(SoundObject* sound, bool deferStart, int32_t loops, double startTime)
{
    // Set before the channel is added, because scriptDecoder and pumpSampleData need it while the
    // mixer primes.
    m_sound = sound;
    CorePlayer* player = corePlayer();
    CoreGlobals* globals = player ? player->coreGlobals() : nullptr;
    PlatformSoundMix* mix = globals ? globals->getSoundMix() : nullptr;
    if (!mix) {
        m_sound = nullptr;
        return false;
    }
    SoundDataRecord* record = sound->record();
    auto* channel = new CSoundChannel(player->soundServices(), record->originContext);
    // This reference belongs to m_channel; unbindChannel or the refusal path below gives it back.
    channel->retain();
    m_channel = channel;
    channel->sound = record;
    // The back pointer and the owner reference go together: whoever clears the one releases the
    // other, once.
    channel->scriptChannel = this;
    retainScriptChannel();
    channel->pendingStart.store(deferStart ? 1 : 0, std::memory_order_relaxed);
    // Zero or negative loops still play once: 0 becomes 1, 3 stays 3.
    channel->loopsLeft = std::max(loops, 1);
    channel->inPoint44 = startSampleOf(startTime);
    // A dynamic sound's listener runs while the mixer primes the channel and
    // may stop it there: the channel is held across the start.
    channel->retain();
    const bool added = mix->addChannel(channel, player->currentVersion());
    if (m_channel != channel) {
        // Stopped while primed: it leaves the mixer it has just joined.
        if (added) {
            MixerLockScope lock(player);
            channel->removeFromMixer();
        }
        // unbindChannel has already given back the reference of m_channel, so only the hold across
        // the start is left.
        channel->release();
        return added;
    }
    if (added) {
        channel->release();
        return true;
    }
    // Refused: the binding is undone and the object stays unbound.
    if (CScriptDecomp* decoder = scriptDecoder())
        decoder->setEnded();
    channel->removeFromMixer();
    // The removal may already have cleared the back pointer and handed the reference back; the
    // test keeps it from being released twice.
    if (channel->scriptChannel == this) {
        channel->scriptChannel = nullptr;
        releaseScriptChannel();
    }
    // Cleared only now, because scriptDecoder above finds the decoder through m_channel and
    // m_sound.
    m_channel = nullptr;
    m_sound = nullptr;
    // Two releases for the two retains above: the one of m_channel and the hold across the start.
    channel->release();
    channel->release();
    return false;
}

double SoundChannelObject::get_position()
{
    if (CSoundChannel* channel = m_channel) {
        // Summed in 64 bits, since the start point alone can be as high as INT32_MAX. The result
        // is stored, so a read after the channel is unbound returns the last value computed here.
        const int64_t samples =
            int64_t{channel->inPoint44} + channel->committedFrames.load(std::memory_order_relaxed);
        m_position = static_cast<double>(samples) / kSamplesPerMillisecond;
    }
    return m_position;
}

double SoundChannelObject::get_leftPeak()
{
    CSoundChannel* channel = m_channel;
    if (!channel)
        return 0.0;
    // Reading a peak has a side effect: it switches peak tracking on for the channel. The stored
    // value is scaled by 65536, so 32768 reads as 0.5.
    channel->trackPeaks = 1;
    return channel->leftPeak / 65536.0;
}

double SoundChannelObject::get_rightPeak()
{
    CSoundChannel* channel = m_channel;
    if (!channel)
        return 0.0;
    channel->trackPeaks = 1;
    return channel->rightPeak / 65536.0;
}

SoundTransformObject* SoundChannelObject::get_soundTransform()
{
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* cls = toplevel->resolveClassById(kSoundTransformClassId);
    // Constructed before the lock is taken, so the audio output thread does not wait for script
    // construction. Each call makes a new object.
    auto* made = static_cast<SoundTransformObject*>(toplevel->constructWithSignature(cls, ""));
    if (m_channel && m_channel->transform) {
        MixerLockScope lock(corePlayer());
        m_xform = *m_channel->transform;
    }
    if (made)
        SoundTransformObject::fromSoundXform(made, m_xform);
    return made;
}

void SoundChannelObject::set_soundTransform(SoundTransformObject* value)
{
    playerToplevel()->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "soundChannel");
    // Kept in m_xform even when no channel is bound, so get_soundTransform still returns what was
    // set.
    SoundTransformObject::toSoundXform(value, &m_xform);
    if (CSoundChannel* channel = m_channel) {
        // The mix reads the record from its next buffer on; the lock keeps
        // it from reading a half-written one.
        MixerLockScope lock(corePlayer());
        channel->setTransform(m_xform);
    }
}

void SoundChannelObject::stop()
{
    // A dynamic sound asks for no more samples.
    if (CScriptDecomp* decoder = scriptDecoder())
        decoder->setEnded();
    {
        MixerLockScope lock(corePlayer());
        unbindChannel(/*fromDestructor=*/false);
    }
    // pumpSampleData compares m_sound after each event, so clearing it tells a running pump that
    // its listener stopped the channel.
    m_sound = nullptr;
}

void SoundChannelObject::unbindChannel(bool fromDestructor)
{
    CSoundChannel* channel = m_channel;
    if (!channel)
        return;
    // Cleared before the removal, so a call that comes back here meanwhile finds nothing to do;
    // the local pointer carries the reference until the release at the end.
    m_channel = nullptr;
    // An explicitly stopped channel never completes: it leaves the mixer
    // (or the completion list keeps it without its owner).
    channel->removeFromMixer();
    if (channel->scriptChannel == this) {
        channel->scriptChannel = nullptr;
        if (fromDestructor) {
            m_ownerRoot.reset();
            m_ownerReferences = 0;
        } else {
            releaseScriptChannel();
        }
    }
    channel->release();
}

// Null unless a channel is bound, its sound is dynamic and its decoder is a CScriptDecomp.
CScriptDecomp* SoundChannelObject::scriptDecoder() const
{
    CSoundChannel* channel = m_channel;
    SoundObject* sound = m_sound;
    if (!channel || !sound || !sound->isDynamic())
        return nullptr;
    return dynamic_cast<CScriptDecomp*>(channel->decoder);
}

// Having no script decoder counts as ended, so this is also true for an unbound channel and for a
// sound that is not dynamic.
bool SoundChannelObject::scriptSoundEnded()
{
    CScriptDecomp* decoder = scriptDecoder();
    return !decoder || decoder->ended();
}

void SoundChannelObject::pumpSampleData()
{
    SoundObject* sound = m_sound;
    if (!m_channel || !sound || !sound->isDynamic())
        return;
    PlayerToplevel* toplevel = playerToplevel();
    PlayerAvmCore* avm = PlayerAvmCore::of(core());
    ByteArrayObject* data = sound->sampleData();
    CorePlayer* player = corePlayer();
    // Without a mix the pump still runs; only the decoder's output latency is left as it was.
    PlatformSoundMix* mix = player && player->coreGlobals() ? player->coreGlobals()->existingSoundMix() : nullptr;
    ExceptionFrame frame;
    // Errors thrown by the listener or by the block check below end in the handler at the bottom,
    // which reports them as uncaught instead of passing them to the caller.
    frame.run(
        avm,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            CScriptDecomp* decoder = scriptDecoder();
            if (!decoder || decoder->ended() || !data)
                return;
            String* type = avm->newStringFromUtf8CString("sampleData");
            ByteArray& bytes = data->byteArray();
            // Asks again only while a block of the largest size still fits. With a capacity of
            // 16384 and a largest block of 8192, it would stop at 8192 buffered frames.
            while (decoder->bufferedFrames() < decoder->capacity() - decoder->maxBlock()) {
                // The buffer is reused, so the listener has to write from the start; the position
                // it leaves behind is the size of its block.
                bytes.setPosition(0);
                // Taken before the dispatch, so the time the listener spends counts against the
                // deadline below.
                const double started = static_cast<double>(getElapsedMilliseconds());
                sound->dispatchSampleDataEvent(type, false, false, static_cast<double>(decoder->deliveredFrames()),
                                               data);
                // The listener stopped the channel: its block is not used.
                if (m_sound != sound || scriptDecoder() != decoder)
                    return;
                const uint32_t n = bytes.position();
                // A frame takes 8 bytes, so 20 bytes fail with a remainder of 4. The upper limit
                // is tested on the whole length, not on the position. The decoder is ended before
                // the throw, so the script is not asked again.
                if (n % 8 != 0 || bytes.length() > CScriptDecomp::kMaxBlockBytes) {
                    decoder->setEnded();
                    avm->throwPlayerError(toplevel->rangeErrorClass(), kInvalidParameterError);
                }
                if (n != 0) {
                    if (mix)
                        decoder->setOutputLatency(mix->framesPerBuffer * mix->bufferCount);
                    decoder->appendSamples(bytes);
                    sound->clearBuffering();
                }
                // The player wakes by the time the supplied frames have
                // played (single precision, as the timer keeps it).
                if (player) {
                    // A block of 16384 bytes is 2048 frames, which puts the deadline about 46.4 ms
                    // after started.
                    const float frames = static_cast<float>(n) / 8.0f;
                    player->noteSoundDeadline(static_cast<float>(started) + frames * (1000.0f / 44100.0f));
                    player->noteSoundActivity();
                }
                // A short block is taken as the last one: its samples were appended above and the
                // decoder is ended after them.
                if (n < CScriptDecomp::kMinBlockFrames * 8u) {
                    decoder->setEnded();
                    return;
                }
            }
        },
        [&](Exception* thrown) { avm->reportUncaughtErrorInContext(thrown, sound->creatorContext(), toplevel); });
}

// Null once stop has cleared the sound.
ScriptPlayer* SoundChannelObject::soundMovie() const
{
    SoundObject* sound = m_sound;
    return sound ? sound->creatorMovie() : nullptr;
}

bool SoundChannelObject::belongsToPlayer(SoundPlayerServices* player)
{
    return m_channel && m_channel->player == player;
}

// The first reference also creates the root; further ones only raise the counts.
void SoundChannelObject::retainScriptChannel()
{
    if (m_ownerReferences++ == 0)
        m_ownerRoot = std::make_unique<OwnerRoot>(Krgc::GC::GetGC(this), this);
    incrementRef();
}

void SoundChannelObject::releaseScriptChannel()
{
    // A surplus release is ignored, so it cannot take away a reference that someone else holds.
    if (m_ownerReferences <= 0)
        return;
    if (--m_ownerReferences == 0)
        m_ownerRoot.reset();
    // Last: the object may go with its count.
    if (!m_destroying)
        decrementRef();
}

}  // namespace tolvane
