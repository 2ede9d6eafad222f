/*
 * Keeps the list of playing channels and mixes them into the output device's buffers. addChannel
 * checks the limits, opens the device, starts the decoder and appends the channel. For each buffer
 * fillBuffer has mix render the live channels into scratch buffers, sums them and queues the
 * result, and bufferQueued then moves the rendered frames into each channel's position. The stop
 * methods mark channels, and purge unlinks the marked ones and hands on or drops the mixer's
 * reference. init must run first, as the lock and the buffer sizes come from it.
 */
#include "media/sound/mixer/CoreSoundMix.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "media/sound/mixer/SoundGlobals.h"
#include "media/sound/mixer/SoundLoopClones.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "media/sound/mixer/SoundScriptChannel.h"
#include "player/security/SecurityContext.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/PlatformCriticalSection.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The defaults the platform's initPlatform replaces.
constexpr int32_t kDefaultBufferCount = 4;
constexpr int32_t kDefaultBufferBytes = 4096;

int32_t bytesPerFrame(int32_t format)
{
    // The same width rule as for a channel, but applied to the device's format.
    return ((format & SoundDataRecord::kFlag16Bit) ? 2 : 1) * ((format & SoundDataRecord::kFlagStereo) ? 2 : 1);
}

int32_t rateShiftOf(int32_t format)
{
    return SoundDataRecord::kRateShifts[(format >> SoundDataRecord::kRateShift) & 3];
}

int16_t saturate16(int32_t value)
{
    // Clamping keeps loud sums at the limit: 40000 becomes 32767, where a plain cast would wrap to
    // -25536.
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// The sum of two or more channels' scratch buffers into out, each sample
// saturated to 16 bits: two summed directly; more in chunks of the
// accumulator's size, which takes the first buffer's samples and adds
// every other buffer's.
ZINTH_SOUND_LOOP_CLONES
void sumScratchBuffers(void* const* parts, int count, int32_t* __restrict sums, int16_t* __restrict out,
                       int32_t samples)
{
    // The common small case needs no accumulator, as a sum of two 16-bit samples fits the 32-bit
    // intermediate.
    if (count == 2) {
        const int16_t* __restrict a = static_cast<const int16_t*>(parts[0]);
        const int16_t* __restrict b = static_cast<const int16_t*>(parts[1]);
        for (int32_t i = 0; i < samples; ++i)
            out[i] = saturate16(int32_t{a[i]} + b[i]);
        return;
    }
    for (int32_t start = 0; start < samples; start += CoreSoundMix::kAccumulatorSamples) {
        const int32_t chunk = std::min(CoreSoundMix::kAccumulatorSamples, samples - start);
        const int16_t* __restrict first = static_cast<const int16_t*>(parts[0]) + start;
        // The first buffer overwrites the accumulator, so it needs no clearing between chunks.
        for (int32_t i = 0; i < chunk; ++i)
            sums[i] = first[i];
        for (int slot = 1; slot < count; ++slot) {
            const int16_t* __restrict part = static_cast<const int16_t*>(parts[slot]) + start;
            for (int32_t i = 0; i < chunk; ++i)
                sums[i] += part[i];
        }
        int16_t* __restrict mixed = out + start;
        // Saturates once, after the full sum. 30000 + 20000 - 25000 gives 25000, whereas clamping
        // after each addition would give 7767.
        for (int32_t i = 0; i < chunk; ++i)
            mixed[i] = saturate16(sums[i]);
    }
}

void mark(CSoundChannel* channel)
{
    // Leaves the list untouched, so it can be used while walking it. A marked channel is no longer
    // rendered, and purge unlinks it.
    channel->removeMark.store(1, std::memory_order_relaxed);
}

// A reading of the elapsed clock some milliseconds later, wrapped as the
// clock wraps.
int laterReading(int now, int32_t milliseconds)
{
    // Unsigned addition wraps without overflow, and the mask requires kElapsedClockPeriod to be a
    // power of two.
    return static_cast<int>((static_cast<uint32_t>(now) + static_cast<uint32_t>(milliseconds)) &
                            (kElapsedClockPeriod - 1));
}

}  // namespace

CoreSoundMix::Lock::Lock(CoreSoundMix* mixer) : m_mixer(mixer)
{
    // purge takes this lock while addChannel already holds it, so the lock must allow re-entry by
    // the same thread.
    m_mixer->globals->soundLock().enter();
}

CoreSoundMix::Lock::~Lock()
{
    m_mixer->globals->soundLock().leave();
}

CoreSoundMix::~CoreSoundMix()
{
    // What shutdown frees, for a mixer destroyed without it.
    freeBuffers();
    freeScratch();
}

bool CoreSoundMix::canCloseWhenIdle()
{
    // With this answer closeIfIdle leaves the device open however long the mixer has been idle.
    return false;
}

void CoreSoundMix::init(SoundGlobals* owner)
{
    globals = owner;
    channels = nullptr;
    outputFormat = 0;
    bufferCount = kDefaultBufferCount;
    bytesPerBuffer = kDefaultBufferBytes;
    // The platform may replace these defaults, so the sizes below are computed after the call.
    platform()->initPlatform(&outputFormat, &bufferCount, &bytesPerBuffer);
    // Keeps the count within the fixed arrays and at least one.
    bufferCount = std::clamp(bufferCount, 1, kMaxBuffers);
    // 4096 bytes of 16-bit stereo are 1024 frames. At a rate shift of 1 they stand for 2048 frames
    // at 44.1 kHz, and a scratch buffer then takes 8192 bytes.
    framesPerBuffer = bytesPerBuffer / bytesPerFrame(outputFormat);
    bufferFrames44 = framesPerBuffer << rateShiftOf(outputFormat);
    scratchBytes = bufferFrames44 * CSoundChannel::kOutputFrameBytes;
    scratchUsed = 0;
    // The pointers are overwritten and not freed, so init expects a mixer that holds no buffers
    // yet.
    for (int i = 0; i < kMaxBuffers; ++i) {
        outputBuffers[i] = nullptr;
        bufferRecords[i] = BufferRecord{0, nullptr, 0, i, 0, 0, nullptr};
    }
    std::fill(std::begin(scratch), std::end(scratch), nullptr);
    std::fill(std::begin(spectrumLeft), std::end(spectrumLeft), 0);
    std::fill(std::begin(spectrumRight), std::end(spectrumRight), 0);
    std::fill(std::begin(slotSources), std::end(slotSources), nullptr);
}

void CoreSoundMix::shutdown()
{
    // Channels leave first, while their players can still be told. The device is closed before the
    // buffers it plays from are freed, and the platform goes last.
    stopAll();
    closeOutput();
    freeBuffers();
    freeScratch();
    platform()->destroyPlatform();
}

void CoreSoundMix::freeScratch()
{
    for (void*& buffer : scratch) {
        Krgc::systemFreeIfSet(buffer);
        // Clearing the pointers lets the destructor repeat this after shutdown without harm.
        buffer = nullptr;
    }
}

void CoreSoundMix::freeBuffers()
{
    for (int i = 0; i < kMaxBuffers; ++i) {
        Krgc::systemFreeIfSet(outputBuffers[i]);
        outputBuffers[i] = nullptr;
        // The records point into the freed buffers, so they are cleared along with them. A zero
        // size also makes openOutput allocate again.
        bufferRecords[i].data = nullptr;
        bufferRecords[i].byteSize = 0;
    }
}

// ---- Channels

int32_t CoreSoundMix::activeCount(int32_t* oldContent)
{
    int32_t active = 0;
    int32_t old = 0;
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        // A channel that is marked but not yet purged does not use up a place.
        if (!channel->isActive())
            continue;
        ++active;
        if (channel->swfVersion <= kOldContentVersion)
            ++old;
    }
    *oldContent = old;
    return active;
}

bool CoreSoundMix::addChannel(CSoundChannel* channel, int32_t version)
{
    int32_t active;
    int32_t old;
    {
        // Held for the count alone and released before the device is opened.
        Lock lock(this);
        active = activeCount(&old);
    }
    // Older content has its own, separate limit in addition to the overall one.
    if ((version <= kOldContentVersion && old >= kMaxOldChannels) || active >= kMaxChannels) {
        // A stop request needs no free place, so it still takes effect when the mixer is full.
        if (!channel->isStreaming() && (channel->syncFlags & CSoundChannel::kSyncStop) && channel->sound)
            stopRecord(channel->sound);
        return false;
    }
    if (isOutputOpen()) {
        // A new channel restarts the idle count, so the device is not closed on the strength of
        // earlier silence.
        idleBuffers.store(0, std::memory_order_relaxed);
    } else {
        openOutput();
        if (!isOutputOpen()) {
            // Without a device nothing would advance or finish the channels already listed, so
            // they are stopped too.
            stopAll();
            return false;
        }
    }
    // A pending channel is listed without a decoder and started later by startPendingChannels.
    // Others are started before they are listed, so one that fails needs no unlinking.
    if (!channel->pendingStart.load(std::memory_order_relaxed) && !startChannel(channel))
        return false;
    channel->havePrevFrame = 0;
    channel->swfVersion = version;
    Lock lock(this);
    // The first script channel turns on the recording of sources and spectrum in mix.
    if (channel->scriptChannel)
        trackSources = 1;
    purge();
    // The reference that the list holds. purge releases it or passes it to the completion list.
    channel->retain();
    channel->mixer = this;
    CSoundChannel** link = &channels;
    while (*link)
        link = &(*link)->next;
    channel->next = nullptr;
    *link = channel;
    // Balanced by the call with false in purge.
    channel->player->countSoundActivity(true);
    return true;
}

bool CoreSoundMix::startChannel(CSoundChannel* channel)
{
    SoundDataRecord* record = channel->sound;
    if (!record)
        return false;
    // A channel may be started again, so any earlier decoder is discarded.
    delete channel->decoder;
    channel->decoder = createSoundDecompressor(channel->player, record->formatCode());
    if (!channel->decoder)
        return false;
    // Streams take their data from the feed, so in and out points and the sync flags do not apply.
    // The time is set to now so that the position estimate does not start from an old reading.
    if (channel->isStreaming()) {
        channel->framesInBuffer[0].store(0, std::memory_order_relaxed);
        channel->framesInBuffer[1].store(0, std::memory_order_relaxed);
        channel->lastBufferFrames.store(0, std::memory_order_relaxed);
        channel->lastBufferTime.store(getElapsedMilliseconds(), std::memory_order_relaxed);
        channel->decoder->setup(record, true, record->computeLength != 0);
        return true;
    }
    // A stop request is not played itself: it ends the other plays of the record and answers
    // false. removeFromMixer matters for a pending channel that is already listed.
    if (channel->syncFlags & CSoundChannel::kSyncStop) {
        channel->removeFromMixer();
        stopRecord(record);
        return false;
    }
    // A play still active on the same record wins. Marked ones do not count, so a sound just
    // stopped can start again.
    if (channel->syncFlags & CSoundChannel::kSyncNoMultiple) {
        for (CSoundChannel* other = channels; other; other = other->next) {
            if (other != channel && other->sound == record && other->isActive()) {
                channel->removeFromMixer();
                return false;
            }
        }
    }
    const int32_t shift = channel->rateShift();
    // The points are in 44.1 kHz samples and the position in the record's rate: 8820 becomes 4410
    // with a shift of 1. A missing out point is cut to the sample count.
    channel->position = channel->inPoint44 >> shift;
    channel->endFrame = std::min(channel->outPoint44 >> shift, record->sampleCount);
    channel->envelopePosition44 = 0;
    // An empty or reversed range has nothing to play, so the channel is refused.
    if (channel->position >= channel->endFrame) {
        channel->removeFromMixer();
        return false;
    }
    channel->decoder->setup(record, true, false);
    // Asked for after setup and before the skip below, so the decoder can have samples to pass
    // over.
    if (channel->scriptChannel && record->formatCode() == SoundDataRecord::kFormatScript)
        channel->scriptChannel->requestFirstSamples();
    // Null output discards the frames before the in point, which leaves the decoder where
    // rendering begins.
    channel->decoder->decompress(nullptr, channel->position);
    return true;
}

void CoreSoundMix::removeChannel(CSoundChannel* channel)
{
    mark(channel);
    purge();
}

void CoreSoundMix::purge()
{
    // Keeps the audio thread out of the list while channels are unlinked.
    Lock lock(this);
    // Holding the address of the link lets the first channel be removed like the others. link
    // stays put after a removal, so neighbouring marked channels are not skipped.
    CSoundChannel** link = &channels;
    while (CSoundChannel* channel = *link) {
        if (!channel->removeMark.load(std::memory_order_relaxed)) {
            link = &channel->next;
            continue;
        }
        *link = channel->next;
        // From version 10 on, frames rendered but not yet reported as played are added to the
        // position, so it ends where the rendering did. The buffer counts are cleared to avoid
        // adding them twice.
        if (channel->swfVersion >= 10) {
            channel->committedFrames.fetch_add(channel->framesInBuffer[0].load(std::memory_order_relaxed) +
                                                   channel->framesInBuffer[1].load(std::memory_order_relaxed),
                                               std::memory_order_relaxed);
            channel->framesInBuffer[0].store(0, std::memory_order_relaxed);
            channel->framesInBuffer[1].store(0, std::memory_order_relaxed);
            channel->lastBufferFrames.store(0, std::memory_order_relaxed);
        }
        channel->player->countSoundActivity(false);
        channel->next = nullptr;
        channel->mixer = nullptr;
        // A removed channel is reset, so it can be added again.
        channel->removeMark.store(0, std::memory_order_relaxed);
        // notifyComplete is set by a natural end, and there must be a sound object or script
        // channel to tell. There is no release on this path because the reference is passed on.
        if (channel->notifyComplete && (channel->classicSound || channel->scriptChannel)) {
            // The completion list takes the mixer's reference.
            channel->player->queueSoundCompletion(channel);
            continue;
        }
        if (SoundScriptChannel* script = channel->scriptChannel) {
            // Cleared before the release, so the channel's destructor does not release it again.
            channel->scriptChannel = nullptr;
            script->releaseScriptChannel();
        }
        // Comes last, as it may delete the channel. The list no longer refers to it by then.
        channel->release();
    }
}

void CoreSoundMix::stopRecord(SoundDataRecord* record)
{
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        if (channel->sound == record)
            mark(channel);
    }
    purge();
}

void CoreSoundMix::stopSounds(const void* ownerKey, const char* name)
{
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        if (channel->ownerKey != ownerKey)
            continue;
        // Without a name each sound of the owner stops. With one, a channel without a character or
        // export name is passed over, and case is ignored.
        if (name) {
            const char* exportName = channel->character ? channel->character->m_exportName : nullptr;
            if (!exportName || strcasecmp(exportName, name) != 0)
                continue;
        }
        mark(channel);
    }
    purge();
}

void CoreSoundMix::stopAll()
{
    for (CSoundChannel* channel = channels; channel; channel = channel->next)
        mark(channel);
    purge();
}

void CoreSoundMix::stopAllOf(SoundPlayerServices* player)
{
    {
        Lock lock(this);
        for (CSoundChannel* channel = channels; channel; channel = channel->next) {
            if (channel->player == player)
                mark(channel);
        }
    }
    purge();
}

void CoreSoundMix::stopAllSounds(SecurityContext* context, SoundPlayerServices* player)
{
    {
        Lock lock(this);
        for (CSoundChannel* channel = channels; channel; channel = channel->next) {
            // A null context may stop nothing, just as hasInaccessibleSounds treats each sound as
            // closed to it.
            if (channel->player == player && context && context->canAccessFromVersion9(channel->securityContext))
                mark(channel);
        }
    }
    purge();
}

void CoreSoundMix::forgetClassicSound(const ScriptObjectHandle* sound)
{
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        // purge and the render paths test this pointer for null, so the channel plays on without
        // reporting to the object.
        if (channel->classicSound == sound)
            channel->classicSound = nullptr;
    }
}

void CoreSoundMix::stopOwnedBy(const void* owner)
{
    {
        Lock lock(this);
        for (CSoundChannel* channel = channels; channel; channel = channel->next) {
            // A channel can belong to an owner in three ways: through its script channel, the
            // movie of its transform timeline, or the top level of its security context. One match
            // is enough.
            const bool byScript = channel->scriptChannel && channel->scriptChannel->scriptOwner() == owner;
            const bool byTimeline = channel->transformTimeline &&
                                    static_cast<const void*>(channel->transformTimeline->m_movie) == owner;
            const bool byContext = channel->securityContext &&
                                   channel->player->securityContextToplevel(channel->securityContext) == owner;
            if (byScript || byTimeline || byContext)
                mark(channel);
        }
    }
    purge();
}

void CoreSoundMix::stopLinkedChannels(const SoundNetStream* link)
{
    // A null link would otherwise match each channel that has no network stream.
    if (!link)
        return;
    {
        Lock lock(this);
        for (CSoundChannel* channel = channels; channel; channel = channel->next) {
            if (channel->netStream == link) {
                // Cleared under the lock because rendering asks the stream for its catch-up, and
                // the stream may go away after this call.
                channel->netStream = nullptr;
                mark(channel);
            }
        }
    }
    purge();
}

bool CoreSoundMix::isPlaying(SoundDataRecord* record)
{
    Lock lock(this);
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        // A marked channel counts as stopped even before it is purged.
        if (channel->isActive() && channel->sound == record)
            return true;
    }
    return false;
}

bool CoreSoundMix::hasChannelsOf(SoundPlayerServices* player)
{
    Lock lock(this);
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        // Marked channels count here, since they still refer to the player until purge unlinks
        // them.
        if (channel->player == player)
            return true;
    }
    return false;
}

bool CoreSoundMix::hasInaccessibleSounds(SecurityContext* context)
{
    Lock lock(this);
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        if (!context || !context->canAccessFromVersion9(channel->securityContext))
            return true;
    }
    return false;
}

void CoreSoundMix::timelineDestroyed(ScriptThread* timeline)
{
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        if (channel->transformTimeline != timeline)
            continue;
        ScriptThread* root = channel->player->rootSoundTimeline();
        // Falls back to the root timeline so that its transform still applies. When the root
        // itself goes, null leaves the player's transform alone.
        channel->transformTimeline = root == timeline ? nullptr : root;
    }
}

void CoreSoundMix::startPendingChannels(SoundPlayerServices* player)
{
    // One pass: each pending channel is tried once, and one that cannot
    // start (no decoder for its format) leaves the mixer instead of being
    // met again on every later walk.
    CSoundChannel* tried[kMaxChannels + 1];
    int triedCount = 0;
    bool failed = false;
    for (;;) {
        CSoundChannel* candidate = nullptr;
        // The search begins at the head each time, because startChannel can purge channels and a
        // saved next pointer could be stale.
        for (CSoundChannel* channel = channels; channel && !candidate; channel = channel->next) {
            // A record whose flags are still zero is passed over and stays pending for a later
            // call.
            if (!channel->pendingStart.load(std::memory_order_relaxed) || !channel->isActive() || !channel->sound ||
                channel->sound->flags == 0)
                continue;
            if (std::find(tried, tried + triedCount, channel) == tried + triedCount)
                candidate = channel;
        }
        // Checked before the store below, so the last index written is kMaxChannels, the end of
        // the array.
        if (!candidate || triedCount > kMaxChannels)
            break;
        tried[triedCount++] = candidate;
        if (startChannel(candidate)) {
            // Pairs with the acquire in mix: once the audio thread sees zero, it also sees the
            // decoder and points set by startChannel.
            candidate->pendingStart.store(0, std::memory_order_release);
        } else {
            mark(candidate);
            failed = true;
        }
    }
    if (failed)
        purge();
    // The script that supplies the samples may stop any channel (its own
    // too): the channels to ask are taken first, each held while it is
    // asked, and a channel stopped meanwhile is not asked.
    CSoundChannel* asked[kMaxChannels + 1];
    int32_t askedCount = 0;
    for (CSoundChannel* channel = channels; channel && askedCount <= kMaxChannels; channel = channel->next) {
        if (channel->sound && channel->sound->formatCode() == SoundDataRecord::kFormatScript && channel->scriptChannel &&
            channel->scriptChannel->belongsToPlayer(player)) {
            channel->retain();
            asked[askedCount++] = channel;
        }
    }
    for (int32_t i = 0; i < askedCount; ++i) {
        CSoundChannel* channel = asked[i];
        // purge sets mixer to null, which shows that an earlier request stopped this channel. The
        // reference taken above keeps it readable.
        if (channel->mixer == this && channel->scriptChannel)
            channel->scriptChannel->requestMoreSamples();
        channel->release();
    }
}

// ---- Output

bool CoreSoundMix::isOutputOpen()
{
    return platform()->isOpen();
}

bool CoreSoundMix::allocateBuffers()
{
    freeBuffers();
    for (int i = 0; i < bufferCount; ++i) {
        outputBuffers[i] =
            Krgc::systemAlloc(static_cast<size_t>(bytesPerBuffer), Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail);
        // All or nothing: a failure part way frees the buffers already made, so openOutput does
        // not use a partial set.
        if (!outputBuffers[i]) {
            freeBuffers();
            return false;
        }
        bufferRecords[i] = BufferRecord{0, outputBuffers[i], bytesPerBuffer, i, 0, 0, nullptr};
    }
    return true;
}

void CoreSoundMix::openOutput()
{
    if (isOutputOpen())
        return;
    idleBuffers.store(0, std::memory_order_relaxed);
    // Buffers survive closeOutput and are reused when the size still fits.
    const bool haveBuffers = (outputBuffers[0] && bufferRecords[0].byteSize == bytesPerBuffer) || allocateBuffers();
    if (haveBuffers)
        platform()->openDevice();
    else
        closeOutput();
    if (channels)
        channels->player->countSoundActivity(true);
}

void CoreSoundMix::closeOutput()
{
    if (!isOutputOpen())
        return;
    if (channels)
        channels->player->countSoundActivity(false);
    // The device is closed before its records are reset, since it may still be using them.
    platform()->closeDevice();
    for (BufferRecord& record : bufferRecords)
        record.state = 0;
    for (CSoundChannel* channel = channels; channel; channel = channel->next)
        channel->lastBufferTime.store(0, std::memory_order_relaxed);
}

void CoreSoundMix::closeIfIdle()
{
    // Idle time is compared in 44.1 kHz frames, so the limit does not depend on the buffer size.
    // The 64-bit product keeps a long idle count from overflowing.
    if (int64_t{idleBuffers.load(std::memory_order_relaxed)} * bufferFrames44 > kIdleCloseFrames44 &&
        canCloseWhenIdle())
        closeOutput();
}

void CoreSoundMix::pausePlayer(SoundPlayerServices* player)
{
    if (!isOutputOpen())
        return;
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        // The device is shared, so one channel of another player keeps it open.
        if (channel->player != player)
            return;
    }
    closeOutput();
}

void CoreSoundMix::closeIfOnlyChannel(CSoundChannel* channel)
{
    if (isOutputOpen() && channels == channel && channel && !channel->next)
        closeOutput();
}

void CoreSoundMix::resumePlayer(SoundPlayerServices* player)
{
    if (isOutputOpen())
        return;
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        if (channel->player == player) {
            // A stream fades in again instead of starting at full level. The first channel found
            // for the player gets the flag, and the walk ends there.
            channel->fadeIn = 1;
            openOutput();
            return;
        }
    }
}

void CoreSoundMix::resumeChannel(CSoundChannel* channel)
{
    if (isOutputOpen())
        return;
    for (CSoundChannel* listed = channels; listed; listed = listed->next) {
        if (listed == channel) {
            channel->fadeIn = 1;
            // closeOutput set this time to zero; without a fresh reading, streamFramePosition
            // would measure from that until the next buffer.
            channel->lastBufferTime.store(getElapsedMilliseconds(), std::memory_order_relaxed);
            openOutput();
            return;
        }
    }
}

// ---- Buffer work

void CoreSoundMix::fillBuffer(int32_t index, bool silent)
{
    if (index < 0 || index >= kMaxBuffers || !outputBuffers[index])
        return;
    // Silence bypasses render, so no channel decodes or advances during this buffer.
    if (silent)
        std::memset(outputBuffers[index], 0, static_cast<size_t>(bytesPerBuffer));
    else
        mix(index);
    // Set before the hand-over, because bufferQueued clears it and may be called once the device
    // has the buffer.
    bufferRecords[index].state = 1;
    platform()->enqueueBuffer(&bufferRecords[index]);
}

void CoreSoundMix::bufferQueued(int32_t index, int32_t delayMilliseconds)
{
    if (index < 0 || index >= kMaxBuffers)
        return;
    bufferRecords[index].state = 0;
    // The buffer is heard after the delay, so its start time may lie ahead. streamFramePosition
    // then counts backwards from the committed frames.
    const int startsAt = laterReading(getElapsedMilliseconds(), delayMilliseconds);
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        const int32_t frames = channel->framesInBuffer[index].load(std::memory_order_relaxed);
        channel->committedFrames.fetch_add(frames, std::memory_order_relaxed);
        channel->lastBufferFrames.store(frames, std::memory_order_relaxed);
        // A stream whose feed failed and which put nothing in this buffer no longer keeps the
        // device from counting as idle.
        if (channel->starved.load(std::memory_order_relaxed) && frames == 0)
            channel->idleStream.store(1, std::memory_order_relaxed);
        channel->lastBufferTime.store(startsAt, std::memory_order_relaxed);
        // Cleared after the transfer, so the same frames are not committed twice.
        channel->framesInBuffer[index].store(0, std::memory_order_relaxed);
    }
}

void* CoreSoundMix::takeScratchBuffer()
{
    if (scratchUsed >= kScratchBuffers)
        return nullptr;
    void*& buffer = scratch[scratchUsed];
    // Allocated on first need and kept for later mixes. Old contents are not cleared, so render
    // has to fill the whole buffer.
    if (!buffer)
        buffer = Krgc::systemAlloc(static_cast<size_t>(scratchBytes), Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail);
    if (!buffer)
        return nullptr;
    // Advanced after a success, which keeps the used slots contiguous from zero for the summing.
    ++scratchUsed;
    return buffer;
}

void CoreSoundMix::mix(int32_t index)
{
    std::fill(std::begin(slotSources), std::end(slotSources), nullptr);
    scratchUsed = 0;
    bool idle = true;
    for (CSoundChannel* channel = channels; channel; channel = channel->next) {
        // A channel waiting to start counts as activity although it has no decoder to render from.
        if (channel->pendingStart.load(std::memory_order_acquire)) {
            idle = false;
            continue;
        }
        if (!channel->isActive() || channel->player->soundPaused())
            continue;
        // An idle stream is still rendered, since that is what calls its feed and lets it recover,
        // but it does not reset the idle count.
        if (!(channel->isStreaming() && channel->idleStream.load(std::memory_order_relaxed)))
            idle = false;
        const int slot = scratchUsed;
        void* buffer = takeScratchBuffer();
        // With no scratch buffer left, this channel and those after it are missing from this
        // output buffer. They decode nothing, so they go on later from the same place.
        if (!buffer)
            break;
        if (trackSources) {
            SoundDataRecord* record = channel->sound;
            // The origin of the record's data comes before the channel's own context, and the
            // entry shares its slot number with the scratch buffer.
            slotSources[slot] = record && record->originContext ? record->originContext : channel->securityContext;
        }
        channel->render(buffer, index, bufferFrames44);
    }
    if (idle)
        idleBuffers.fetch_add(1, std::memory_order_relaxed);
    else
        idleBuffers.store(0, std::memory_order_relaxed);

    int16_t* out = static_cast<int16_t*>(outputBuffers[index]);
    // Two samples per frame, as the scratch buffers are stereo.
    const int32_t samples = framesPerBuffer * 2;
    const int used = scratchUsed;
    if (used == 0) {
        std::memset(out, 0, static_cast<size_t>(samples) * sizeof(int16_t));
        if (trackSources) {
            std::fill(std::begin(spectrumLeft), std::end(spectrumLeft), 0);
            std::fill(std::begin(spectrumRight), std::end(spectrumRight), 0);
        }
    } else if (used == 1) {
        // A single channel has already been saturated to 16 bits and is copied as it is.
        std::memcpy(out, scratch[0], static_cast<size_t>(samples) * sizeof(int16_t));
    } else {
        sumScratchBuffers(scratch, used, accumulator, out, samples);
    }
    if (trackSources && used > 0) {
        for (int32_t i = 0; i < kSpectrumFrames; ++i) {
            // A buffer shorter than the spectrum window leaves the rest at zero instead of keeping
            // older samples.
            const bool inside = i < framesPerBuffer;
            spectrumLeft[i] = inside ? out[2 * i] : 0;
            spectrumRight[i] = inside ? out[2 * i + 1] : 0;
        }
    }
    scratchUsed = 0;
}
