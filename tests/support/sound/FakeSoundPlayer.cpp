/*
 * Gives the mixer a player whose answers a test sets and whose notifications it can read back.
 * Completed channels collect in a list until drainCompletions releases them, called by a test or
 * by the destructor of the player or the harness. MixerHarness runs the mixer on the null device
 * and switches the process clock to that device's virtual time while it lives. ConstantDecoder's
 * counters are static, so its instances share them and their values last from one test to the next
 * unless reset.
 */
#include "tests/support/sound/FakeSoundPlayer.h"

#include <algorithm>
#include <cstring>

#include "media/sound/mixer/CSoundChannel.h"
#include "vm/core/ElapsedClock.h"

namespace soundtest {

std::atomic<int> ConstantDecoder::calls{0};
std::atomic<int> ConstantDecoder::destroyed{0};
std::atomic<bool> ConstantDecoder::sealed{false};
std::atomic<int> ConstantDecoder::callsAfterSeal{0};
std::atomic<int> ConstantDecoder::callsAfterPurge{0};

FakeSoundPlayer::~FakeSoundPlayer()
{
    drainCompletions();
}

CSoundDecomp* FakeSoundPlayer::createPlatformSoundDecompressor(int32_t formatCode)
{
    return decoders ? decoders(formatCode) : nullptr;
}

void FakeSoundPlayer::setTickBlocking(bool blocking)
{
    tickBlocked = blocking;
    if (blocking)
        ++tickBlockings;
}

std::unique_ptr<AudioOutput> FakeSoundPlayer::createSpeakerOutput()
{
    if (speakerOutputs)
        return speakerOutputs();
    return std::make_unique<NullAudioOutput>();
}

void FakeSoundPlayer::queueSoundCompletion(CSoundChannel* channel)
{
    completions.push_back(channel);
}

void FakeSoundPlayer::setClassicSoundPosition(ScriptObjectHandle* sound, int32_t position44)
{
    classicPositions[sound] = position44;
}

void FakeSoundPlayer::advanceClassicSoundPosition(ScriptObjectHandle* sound, int32_t frames44)
{
    // A sound not seen before starts from 0.
    classicPositions[sound] += frames44;
}

const void* FakeSoundPlayer::securityContextToplevel(SecurityContext* context)
{
    auto it = toplevels.find(context);
    return it == toplevels.end() ? nullptr : it->second;
}

int FakeSoundPlayer::drainCompletions()
{
    // The list is emptied before the first release, so a completion queued during a release waits
    // for the next drain.
    std::vector<CSoundChannel*> drained;
    drained.swap(completions);
    for (CSoundChannel* channel : drained)
        channel->release();
    return static_cast<int>(drained.size());
}

int32_t ConstantDecoder::decompress(void* out, int32_t frames)
{
    ++calls;
    if (sealed.load())
        ++callsAfterSeal;
    if (channelPurged.load())
        ++callsAfterPurge;
    if (frames <= 0)
        return 0;
    // With a limit of 100 a request for 256 frames delivers 100; a limit of 0 delivers none.
    const int32_t delivered = limit >= 0 ? std::min(frames, limit) : frames;
    if (out) {
        const int32_t samples = delivered * channels;
        if (wide) {
            int16_t* s = static_cast<int16_t*>(out);
            std::fill(s, s + samples, value);
        } else {
            std::memset(out, static_cast<uint8_t>(value), static_cast<size_t>(samples));
        }
    }
    return delivered;
}

// The mixer owns the device, and the plain pointer is kept for play. It must be declared before
// mixer, whose initialiser reads it.
MixerHarness::MixerHarness(Krgc::GC* gc)
    : player(gc), device(new NullAudioOutput()), mixer(std::unique_ptr<AudioOutput>(device))
{
    // The virtual clock starts where the real one stands, so that readings
    // taken before the switch stay in the past.
    if (NullAudioOutput::virtualNanoseconds() == 0)
        NullAudioOutput::advanceVirtualClock(ElapsedClock::monotonicNanoseconds());
    ElapsedClock::process().setSource(&NullAudioOutput::virtualNanoseconds);
    mixer.init(&globals);
}

MixerHarness::~MixerHarness()
{
    // The mixer shuts down before the drain, so completions queued by then are released too.
    mixer.shutdown();
    player.drainCompletions();
    ElapsedClock::process().setSource(nullptr);
}

CSoundChannel* MixerHarness::channel(SoundDataRecord* record, FakeSoundPlayer* owner)
{
    CSoundChannel* made = new CSoundChannel(owner ? owner : &player, nullptr);
    made->retain();
    made->sound = record;
    return made;
}

}  // namespace soundtest
