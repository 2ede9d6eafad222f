// MicrophoneNatives: the classic native handler of the Microphone class.
// The method index is the call's native data:
//   0-6      setSilenceLevel, setRate, setGain, setUseEchoSuppression,
//            setCodec, setFramesPerPacket, setEncodeQuality (on the receiver)
//   100-111  the getters of the prototype's properties
//   200      Microphone.get (index, or the default device)
//   201      Microphone.names
//   1000     the properties' setter, which does nothing (read-only)
// Methods below 200 do nothing unless the receiver is a Microphone object of
// the caller's player with a device. Every other index does nothing.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

void MicrophoneNatives(NativeCallInfo* call);
