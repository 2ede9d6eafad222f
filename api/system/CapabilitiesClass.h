// The native side of Capabilities: static getters over the members of the
// player's classic capabilities object (each passes its own property name
// to the reader of its result type), touchscreenType asked of the player,
// and a construct operation that refuses every instance.
#pragma once

#include "api/system/ClassicCapabilities.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class String;

#define ZINTH_CAPABILITY_BOOLEAN(name) \
    bool get_##name() { return readClassicCapabilityBoolean(this, #name); }
#define ZINTH_CAPABILITY_STRING(name) \
    String* get_##name() { return readClassicCapabilityString(this, #name); }
#define ZINTH_CAPABILITY_NUMBER(name) \
    double get_##name() { return readClassicCapability(this, #name); }

class CapabilitiesClass final : public ClassClosure {
public:
    explicit CapabilitiesClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 with the qualified class name.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    ZINTH_CAPABILITY_BOOLEAN(avHardwareDisable)
    ZINTH_CAPABILITY_BOOLEAN(hasAccessibility)
    ZINTH_CAPABILITY_BOOLEAN(hasAudio)
    ZINTH_CAPABILITY_BOOLEAN(hasAudioEncoder)
    ZINTH_CAPABILITY_BOOLEAN(hasEmbeddedVideo)
    ZINTH_CAPABILITY_BOOLEAN(hasIME)
    ZINTH_CAPABILITY_BOOLEAN(hasMP3)
    ZINTH_CAPABILITY_BOOLEAN(hasPrinting)
    ZINTH_CAPABILITY_BOOLEAN(hasScreenBroadcast)
    ZINTH_CAPABILITY_BOOLEAN(hasScreenPlayback)
    ZINTH_CAPABILITY_BOOLEAN(hasStreamingAudio)
    ZINTH_CAPABILITY_BOOLEAN(hasStreamingVideo)
    ZINTH_CAPABILITY_BOOLEAN(hasTLS)
    ZINTH_CAPABILITY_BOOLEAN(hasVideoEncoder)
    ZINTH_CAPABILITY_BOOLEAN(isDebugger)
    ZINTH_CAPABILITY_BOOLEAN(isEmbeddedInVistrel)
    ZINTH_CAPABILITY_BOOLEAN(localFileReadDisable)
    ZINTH_CAPABILITY_BOOLEAN(supports32BitProcesses)
    ZINTH_CAPABILITY_BOOLEAN(supports64BitProcesses)
    ZINTH_CAPABILITY_STRING(cpuArchitecture)
    ZINTH_CAPABILITY_STRING(language)
    ZINTH_CAPABILITY_STRING(manufacturer)
    ZINTH_CAPABILITY_STRING(maxLevelIDC)
    ZINTH_CAPABILITY_STRING(os)
    ZINTH_CAPABILITY_STRING(playerType)
    ZINTH_CAPABILITY_STRING(screenColor)
    ZINTH_CAPABILITY_STRING(serverString)
    ZINTH_CAPABILITY_STRING(version)
    ZINTH_CAPABILITY_NUMBER(pixelAspectRatio)
    ZINTH_CAPABILITY_NUMBER(screenDPI)
    ZINTH_CAPABILITY_NUMBER(screenResolutionX)
    ZINTH_CAPABILITY_NUMBER(screenResolutionY)
    ArrayObject* get_languages() { return readClassicCapabilityArray(this, "languages"); }
    uint32_t get__internal();
    // "finger" for the player's touchscreen kind 1, "stylus" for 2, "none"
    // for anything else.
    String* get_touchscreenType();
};

#undef ZINTH_CAPABILITY_BOOLEAN
#undef ZINTH_CAPABILITY_STRING
#undef ZINTH_CAPABILITY_NUMBER

}  // namespace tolvane
