/*
 * Lets script act on the player's whole sound output: it stops sounds, reads and sets the global
 * transform and buffer time, and writes the last mixed buffer's spectrum to a byte array. Each
 * native goes through corePlayer() to the player and, where it needs playing sound, through
 * existingMix() to a mixer that may be absent. The setters check the argument first, then the
 * caller's right to change player settings, and only then write. State shared with the audio
 * thread is touched under the sound lock; computeSpectrum copies it there and does its checks and
 * arithmetic on the copy.
 */
#include "api/media/SoundMixerClass.h"

#include "api/media/SoundSpectrum.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// What computeSpectrum reads of the mixer, copied in one piece under the
// mixer lock: the capture of the last buffer and the contexts of the sounds
// mixed into it. A slot whose context no channel of the mixer names any
// more is cleared: that context may have been released since.
struct SpectrumSnapshot {
    // Everything starts at zero, so with no mixer the spectrum is that of silence and there is no
    // context to check.
    int16_t left[CoreSoundMix::kSpectrumFrames] = {};
    int16_t right[CoreSoundMix::kSpectrumFrames] = {};
    SecurityContext* slots[CoreSoundMix::kScratchBuffers] = {};
};

// The samples and the contexts are taken in one hold of the lock, so the permission check made
// later concerns the sounds actually in the copied samples.
void takeSnapshot(CoreGlobals* globals, PlatformSoundMix* mix, SpectrumSnapshot* out)
{
    if (!mix)
        return;
    globals->soundLock().enter();
    std::memcpy(out->left, mix->spectrumLeft, sizeof out->left);
    std::memcpy(out->right, mix->spectrumRight, sizeof out->right);
    for (int32_t slot = 0; slot < CoreSoundMix::kScratchBuffers; ++slot) {
        SecurityContext* context = mix->slotSources[slot];
        if (!context)
            continue;
        bool live = false;
        for (CSoundChannel* channel = mix->channels; channel && !live; channel = channel->next) {
            // A context can be named by the channel itself or by its record's origin, and either
            // one keeps it usable. A channel may have no record, hence the null test.
            const SoundDataRecord* record = channel->sound;
            live = channel->securityContext == context || (record && record->originContext == context);
        }
        out->slots[slot] = live ? context : nullptr;
    }
    globals->soundLock().leave();
}

String* utf8String(AvmCore* core, const char* text)
{
    return core->newStringFromUtf8CString(text ? text : "");
}

}  // namespace

CorePlayer* SoundMixerClass::corePlayer()
{
    return PlayerToplevel::of(toplevel())->playerCore()->corePlayer();
}

// Null stands for a missing player, missing globals or no mixer. Callers take it as nothing
// playing.
PlatformSoundMix* SoundMixerClass::existingMix()
{
    CorePlayer* player = corePlayer();
    CoreGlobals* globals = player ? player->coreGlobals() : nullptr;
    return globals ? globals->existingSoundMix() : nullptr;
}

// A null context is refused like one without access. The error text needs both URLs, and a missing
// context gives an empty one.
void SoundMixerClass::checkPlayerSettingsAccess(SecurityContext* active)
{
    if (active && active->canAccessPlayerContext())
        return;
    CorePlayer* player = corePlayer();
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    SecurityContext* rootContext = root ? PlayerAvmCore::movieSecurityContext(root) : nullptr;
    AvmCore* c = core();
    ErrorClass::throwError(toplevel()->securityErrorClass(), kStageOwnerRefused,
                           utf8String(c, active ? active->urlText() : ""),
                           utf8String(c, rootContext ? rootContext->urlText() : ""));
}

void SoundMixerClass::stopAll()
{
    SecurityContext* active = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    CorePlayer* player = corePlayer();
    if (PlatformSoundMix* mix = existingMix(); mix && player)
        mix->stopAllSounds(active, player->soundServices());
}

bool SoundMixerClass::areSoundsInaccessible()
{
    SecurityContext* active = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    PlatformSoundMix* mix = existingMix();
    // Without a mixer the answer is false, since no sound is playing.
    return mix && mix->hasInaccessibleSounds(active);
}

int32_t SoundMixerClass::get_bufferTime()
{
    CorePlayer* player = corePlayer();
    return player ? player->m_soundBufferTime : 0;
}

void SoundMixerClass::set_bufferTime(int32_t bufferTime)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNonNegative(bufferTime, "bufferTime");
    checkPlayerSettingsAccess(top->getActiveSecurityContext());
    if (CorePlayer* player = corePlayer())
        player->m_soundBufferTime = bufferTime;
}

SoundTransformObject* SoundMixerClass::get_soundTransform()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ClassClosure* cls = top->resolveClassById(kSoundTransformClassId);
    // Each call constructs a new SoundTransform object, so script has to assign it back for a
    // change to take effect. Without a player it keeps its constructed values.
    auto* made = static_cast<SoundTransformObject*>(top->constructWithSignature(cls, ""));
    CorePlayer* player = corePlayer();
    if (made && player)
        SoundTransformObject::fromSoundXform(made, player->soundTransform());
    return made;
}

void SoundMixerClass::set_soundTransform(SoundTransformObject* sndTransform)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(sndTransform ? sndTransform->toAtom() : kNullObjectAtom, "sndTransform");
    checkPlayerSettingsAccess(top->getActiveSecurityContext());
    CorePlayer* player = corePlayer();
    if (!player)
        return;
    // The conversion from the script object runs before the lock is taken, so the audio thread
    // waits only for one assignment.
    SoundXform value;
    SoundTransformObject::toSoundXform(sndTransform, &value);
    // The mix reads the player's transform on the audio thread.
    CoreGlobals* globals = player->coreGlobals();
    if (globals)
        globals->soundLock().enter();
    player->soundTransform() = value;
    if (globals)
        globals->soundLock().leave();
}

void SoundMixerClass::computeSpectrum(ByteArrayObject* outputArray, bool FFTMode, int32_t stretchFactor)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(outputArray ? outputArray->toAtom() : kNullObjectAtom, "sound");
    top->checkNonNegative(stretchFactor, "stretchFactor");
    SecurityContext* active = top->getActiveSecurityContext();
    CorePlayer* player = corePlayer();
    SpectrumSnapshot snapshot;
    if (player && player->coreGlobals())
        takeSnapshot(player->coreGlobals(), existingMix(), &snapshot);
    // Every check precedes every write of the array.
    for (SecurityContext* context : snapshot.slots) {
        if (!context || context == active)
            continue;
        // Only decision 1 grants access. With no active context the decision is set to 2, so a
        // sound of another context is refused.
        const int32_t decision = active ? active->accessDecision(context) : 2;
        if (decision != 1)
            top->throwSecurityViolation(decision, "SoundMixer.computeSpectrum", active ? active->urlText() : "",
                                        context->urlText());
    }
    float values[2 * soundspectrum::kValuesPerSide];
    soundspectrum::computeSpectrum(snapshot.left, snapshot.right, FFTMode, stretchFactor, values);
    ByteArray& bytes = outputArray->byteArray();
    // Two sides at four bytes a float. Setting the length first drops whatever longer content the
    // array held.
    bytes.setLength(2 * soundspectrum::kValuesPerSide * 4);
    bytes.setPosition(0);
    for (float value : values)
        bytes.writeFloat(value);
    // Rewinds the array so that script reads from the first left value.
    bytes.setPosition(0);
}

}  // namespace tolvane
