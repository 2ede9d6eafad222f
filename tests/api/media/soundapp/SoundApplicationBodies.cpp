// The compiled bodies of the sound real-use test's movie block
// (SoundApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class Beep extends Sound { public function Beep() { super(); } }
//     public class Short extends Sound { public function Short() { super(); } }
//
//     public class SoundApp extends MovieClip {
//         public var channel:SoundChannel;
//         public var shortChannel:SoundChannel;
//         public function SoundApp() {
//             super();
//             addEventListener("enterFrame", onFrame);
//         }
//         public function onFrame(event:Event):void {
//             switch (++steps) {
//             case 1:
//                 var beep:Beep = new Beep();
//                 channel = beep.play(0, 0, new SoundTransform(0.5, -1));
//                 // beep.bytesTotal and channel != null go to the readings
//                 break;
//             case 2:
//                 var wave:ByteArray = new ByteArray();
//                 SoundMixer.computeSpectrum(wave, false, 0);
//                 var spectrum:ByteArray = new ByteArray();
//                 SoundMixer.computeSpectrum(spectrum, true, 0);
//                 // the 512 floats of each, channel.position and
//                 // channel.leftPeak go to the readings
//                 break;
//             case 3:
//                 // channel.position and channel.leftPeak go to the readings
//                 channel.soundTransform = new SoundTransform(1, 1);
//                 break;
//             case 4:
//                 // channel.position before and after:
//                 channel.stop();
//                 shortChannel = new Short().play();
//                 shortChannel.addEventListener("soundComplete", onShortComplete);
//                 break;
//             case 5:
//                 // channel.position goes to the readings
//                 SoundMixer.soundTransform = new SoundTransform(0.25);
//                 break;
//             case 6:
//                 // SoundMixer.areSoundsInaccessible() goes to the readings
//                 SoundMixer.stopAll();
//                 break;
//             }
//         }
//         public function onShortComplete(event:Event):void {
//             trace("soundComplete");
//         }
//     }
//
// trace writes its text and a line feed to the core's console. The step
// count lives with the readings the test checks (sound_scene::Readings).
#include "soundapp.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/media/SoundObject.h"
#include "tests/api/media/soundapp/SoundScene.h"
#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::soundapp {

sound_scene::Readings soundReadings;

namespace {

// The lazy values and names of onFrame, in their declared order.
namespace frame_lazy {
constexpr uint32_t kBeep = SoundApp::lazy::onFrame_0;
constexpr uint32_t kShort = SoundApp::lazy::onFrame_1;
constexpr uint32_t kTransform = SoundApp::lazy::onFrame_2;
constexpr uint32_t kMixer = SoundApp::lazy::onFrame_3;
constexpr uint32_t kByteArray = SoundApp::lazy::onFrame_4;
constexpr uint32_t kSoundComplete = SoundApp::lazy::onFrame_5;
}  // namespace frame_lazy
namespace frame_name {
constexpr uint32_t kBeep = SoundApp::multiname::onFrame_0;
constexpr uint32_t kShort = SoundApp::multiname::onFrame_1;
constexpr uint32_t kTransform = SoundApp::multiname::onFrame_2;
constexpr uint32_t kMixer = SoundApp::multiname::onFrame_3;
constexpr uint32_t kByteArray = SoundApp::multiname::onFrame_4;
constexpr uint32_t kPlay = SoundApp::multiname::onFrame_5;
constexpr uint32_t kBytesTotal = SoundApp::multiname::onFrame_6;
constexpr uint32_t kComputeSpectrum = SoundApp::multiname::onFrame_7;
constexpr uint32_t kReadFloat = SoundApp::multiname::onFrame_8;
constexpr uint32_t kPosition = SoundApp::multiname::onFrame_9;
constexpr uint32_t kLeftPeak = SoundApp::multiname::onFrame_10;
constexpr uint32_t kSoundTransform = SoundApp::multiname::onFrame_11;
constexpr uint32_t kStop = SoundApp::multiname::onFrame_12;
constexpr uint32_t kAddEventListener = SoundApp::multiname::onFrame_13;
constexpr uint32_t kOnShortComplete = SoundApp::multiname::onFrame_14;
constexpr uint32_t kAreSoundsInaccessible = SoundApp::multiname::onFrame_15;
constexpr uint32_t kStopAll = SoundApp::multiname::onFrame_16;
constexpr uint32_t kChannel = SoundApp::multiname::onFrame_17;
constexpr uint32_t kShortChannel = SoundApp::multiname::onFrame_18;
}  // namespace frame_name

const Multiname* soundName(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

Atom soundClass(MethodEnv* env, uint32_t lazyId, uint32_t nameId)
{
    return block_bodies::classOf(env, kAbcInfo, lazyId, nameId);
}

Atom soundGet(MethodEnv* env, uint32_t nameId, Atom object)
{
    return aotGetPropertyOfAtom(env->toplevel(), soundName(nameId), object);
}

void soundSet(MethodEnv* env, uint32_t nameId, Atom object, Atom value)
{
    aotSetPropertyOfAtomToAtom(env->toplevel(), soundName(nameId), object, value);
}

// The 512 floats computeSpectrum wrote, read back with readFloat.
void readSpectrum(MethodEnv* env, ScriptObject* bytes, float* out)
{
    for (int32_t i = 0; i < 512; ++i)
        out[i] = static_cast<float>(numberOf(env, callProperty(env, soundName(frame_name::kReadFloat), bytes)));
}

}  // namespace

Atom Beep::iinit(SoundObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    return kUndefinedAtom;
}

Atom Beep::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom Short::iinit(SoundObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    return kUndefinedAtom;
}

Atom Short::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom SoundApp::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    String* type = lazyString(env, &kAbcInfo, lazy::iinit_0);
    const Atom listener = soundGet(env, multiname::iinit_0, self->toAtom());
    self->addEventListener(type, atomToObject(listener), false, 0, false);
    return kUndefinedAtom;
}

void SoundApp::onFrame(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    sound_scene::Readings& out = soundReadings;
    const Atom me = self->toAtom();
    const Atom transforms = soundClass(env, frame_lazy::kTransform, frame_name::kTransform);
    const Atom mixer = soundClass(env, frame_lazy::kMixer, frame_name::kMixer);
    auto channel = [&] { return soundGet(env, frame_name::kChannel, me); };
    auto position = [&] { return numberOf(env, soundGet(env, frame_name::kPosition, channel())); };
    switch (++out.steps) {
    case 1: {
        const Atom beep = construct(env, soundClass(env, frame_lazy::kBeep, frame_name::kBeep));
        const Atom half = construct(env, transforms, 0.5, -1.0);
        const Atom played = callProperty(env, soundName(frame_name::kPlay), beep, 0.0, 0, half);
        soundSet(env, frame_name::kChannel, me, played);
        out.bytesTotal = intOf(env, soundGet(env, frame_name::kBytesTotal, beep));
        out.played = !atomIsNull(played) && played != kUndefinedAtom;
        break;
    }
    case 2: {
        const Atom byteArrays = soundClass(env, frame_lazy::kByteArray, frame_name::kByteArray);
        ScriptObject* wave = atomToObject(construct(env, byteArrays));
        callProperty(env, soundName(frame_name::kComputeSpectrum), mixer, wave, false, 0);
        ScriptObject* spectrum = atomToObject(construct(env, byteArrays));
        callProperty(env, soundName(frame_name::kComputeSpectrum), mixer, spectrum, true, 0);
        readSpectrum(env, wave, out.waveform);
        readSpectrum(env, spectrum, out.spectrum);
        out.positions[0] = position();
        out.leftPeaks[0] = numberOf(env, soundGet(env, frame_name::kLeftPeak, channel()));
        break;
    }
    case 3: {
        out.positions[1] = position();
        out.leftPeaks[1] = numberOf(env, soundGet(env, frame_name::kLeftPeak, channel()));
        soundSet(env, frame_name::kSoundTransform, channel(), construct(env, transforms, 1.0, 1.0));
        break;
    }
    case 4: {
        out.positions[2] = position();
        callProperty(env, soundName(frame_name::kStop), channel());
        out.positions[3] = position();
        const Atom shortSound = construct(env, soundClass(env, frame_lazy::kShort, frame_name::kShort));
        const Atom played = callProperty(env, soundName(frame_name::kPlay), shortSound);
        soundSet(env, frame_name::kShortChannel, me, played);
        out.shortPlayed = !atomIsNull(played) && played != kUndefinedAtom;
        String* type = lazyString(env, &kAbcInfo, frame_lazy::kSoundComplete);
        const Atom listener = soundGet(env, frame_name::kOnShortComplete, me);
        callProperty(env, soundName(frame_name::kAddEventListener), played, type, listener);
        break;
    }
    case 5: {
        out.positions[4] = position();
        soundSet(env, frame_name::kSoundTransform, mixer, construct(env, transforms, 0.25));
        break;
    }
    case 6: {
        out.inaccessible = booleanOf(env, callProperty(env, soundName(frame_name::kAreSoundsInaccessible), mixer));
        callProperty(env, soundName(frame_name::kStopAll), mixer);
        break;
    }
    default:
        break;
    }
}

void SoundApp::onShortComplete(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    ++soundReadings.completions;
    String* text = lazyString(env, &kAbcInfo, lazy::onShortComplete_0);
    coreOf(env)->console.writeNullableString(text).writeCString("\n");
}

Atom SoundApp::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::soundapp
