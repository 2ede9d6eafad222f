#include "media/sound/live/MicrophoneNatives.h"

#include <cstdint>
#include <string>

#include "media/sound/live/ClassicMediaArguments.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "vm/gc/SystemAlloc.h"

namespace {

enum MicrophoneMethod : uintptr_t {
    kSetSilenceLevel = 0,
    kSetRate = 1,
    kSetGain = 2,
    kSetUseEchoSuppression = 3,
    kSetCodec = 4,
    kSetFramesPerPacket = 5,
    kSetEncodeQuality = 6,
    kIndex = 100,
    kActivityLevel = 101,
    kName = 102,
    kSilenceLevel = 103,
    kSilenceTimeout = 104,
    kRate = 105,
    kGain = 106,
    kUseEchoSuppression = 107,
    kMuted = 108,
    kCodec = 109,
    kFramesPerPacket = 110,
    kEncodeQuality = 111,
    kGetMicrophone = 200,
    kNames = 201,
};

constexpr const char* kUnknownCodecText = "The codec string was unknown.";

ScriptAtom numberAtom(ClassicPlayer* player, double value)
{
    ScriptAtom atom;
    atom.setDouble(value, player);
    return atom;
}

ScriptAtom argument(const NativeCallInfo* call, int32_t i)
{
    return i >= 0 && static_cast<uint32_t>(i) < call->argc ? call->argv[i] : ScriptAtom::undefined();
}

void runSetter(NativeCallInfo* call, MicrophoneInstance* instance, uintptr_t method)
{
    if (call->argc == 0)
        return;
    ClassicPlayer* player = call->player;
    MicrophoneDevice* device = instance->deviceOf();
    const ScriptAtom first = call->argv[0];
    switch (method) {
    case kSetSilenceLevel:
        device->setSilenceLevel(classicArgToNumber(player, first),
                                call->argc >= 2 ? classicArgToInt(player, call->argv[1]) : -1);
        break;
    case kSetRate:
        device->setRate(classicArgToInt(player, first));
        break;
    case kSetGain:
        device->setGain(classicArgToNumber(player, first));
        break;
    case kSetUseEchoSuppression:
        device->setUseEchoSuppression(player->atomToBoolean(first), true);
        break;
    case kSetCodec: {
        char* text = player->atomToNewCString(first);
        const int32_t refused = device->setCodec(text);
        Krgc::systemFree(text);
        if (refused && instance->scriptObjectOf())
            instance->scriptObjectOf()->dispatchErrorEvent(0, kUnknownCodecText);
        break;
    }
    case kSetFramesPerPacket:
        device->setFramesPerPacket(classicArgToInt(player, first));
        break;
    case kSetEncodeQuality:
        device->setEncodeQuality(classicArgToInt(player, first));
        break;
    default:
        break;
    }
}

void runGetter(NativeCallInfo* call, CoreMicrophoneManager* manager, MicrophoneInstance* instance,
               uintptr_t method)
{
    ClassicPlayer* player = call->player;
    MicrophoneDevice* device = instance->deviceOf();
    SoundPlayerServices* sound = manager->soundPlayer();
    const bool denied = sound && sound->isDeviceAccessDenied();
    switch (method) {
    case kIndex:
        // Unsigned: a vanished device (-1) reads 4294967295.
        call->result = numberAtom(player, static_cast<double>(static_cast<uint32_t>(device->index)));
        break;
    case kActivityLevel:
        call->result = numberAtom(player, denied ? -1.0 : device->activityLevel());
        break;
    case kName:
        manager->deviceName(device->index, &call->result);
        break;
    case kSilenceLevel:
        call->result = numberAtom(player, device->silenceLevel);
        break;
    case kSilenceTimeout:
        call->result = numberAtom(player, device->silenceTimeoutMs);
        break;
    case kRate:
        call->result = numberAtom(player, device->rate());
        break;
    case kGain:
        call->result = numberAtom(player, device->gainValue());
        break;
    case kUseEchoSuppression:
        call->result = numberAtom(player, device->echoSuppression ? 1 : 0);
        break;
    case kMuted:
        call->result = ScriptAtom::boolean(denied);
        break;
    case kCodec: {
        const std::string codec = device->codecName();
        call->result.setCString(player, codec.c_str(), 9);
        break;
    }
    case kFramesPerPacket:
        call->result = numberAtom(player, device->framesPerPacket);
        break;
    case kEncodeQuality:
        call->result = numberAtom(player, device->encodeQuality);
        break;
    default:
        break;
    }
}

}  // namespace

void MicrophoneNatives(NativeCallInfo* call)
{
    if (!call || !call->player)
        return;
    CoreMicrophoneManager* manager = CoreMicrophoneManager::ofPlayer(call->player);
    if (!manager)
        return;
    const uintptr_t method = call->methodIndex;
    if (method == kGetMicrophone) {
        const ScriptAtom first = argument(call, 0);
        const int32_t index =
            call->argc == 0 || first.isUndefined() ? -1 : classicArgToInt(call->player, first);
        manager->getMicrophone(index, &call->result);
        return;
    }
    if (method == kNames) {
        manager->getNames(&call->result);
        return;
    }
    if (method >= kGetMicrophone)
        return;
    MicrophoneInstance* instance = manager->findInstanceForObject(call->thisAtom);
    if (!instance || !instance->deviceOf())
        return;
    if (method <= kSetEncodeQuality)
        runSetter(call, instance, method);
    else if (method >= kIndex && method <= kEncodeQuality)
        runGetter(call, manager, instance, method);
}
