// What the player says about itself to content: the record behind the
// classic capabilities object, and the owned text of the capabilities query
// string.
#pragma once

#include <cstdint>
#include <string>

struct CapabilitiesRecord {
    static constexpr const char* kVersionText = "IOS 10,2,153,1";
    const char* version = kVersionText;
    bool hasAudio = true;
    bool hasStreamingAudio = true;
    bool hasStreamingVideo = true;
    bool hasEmbeddedVideo = true;
    bool hasMP3 = true;
    bool hasAudioEncoder = true;
    bool hasVideoEncoder = true;
    bool hasAccessibility = false;
    bool hasPrinting = false;
    bool hasScreenPlayback = false;
    bool hasScreenBroadcast = false;
    bool isDebugger = false;
    const char* playerType = "Desktop";
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    bool windowlessDisable = true;
    bool hasTLS = true;
    bool isEmbeddedInVistrel = false;
    const char* maxLevelIDC = "5.1";
    int32_t screenDPI = 72;
};

struct CapabilitiesQueryText {
    std::string text;
};
