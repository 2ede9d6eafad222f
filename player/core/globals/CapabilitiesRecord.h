// What the player says about itself to content: the record behind the
// classic capabilities object, and the owned text of the capabilities query
// string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CapabilitiesRecord {
    // The version of the capabilities query string and of the classic
    // "$version" variable.
    static constexpr const char* kVersionText = "IOS 10,2,153,1";
    // The version content reads from the capabilities object: this
    // platform's word and the same version digits.
    static constexpr const char* kPlatformVersionText = "LNX 10,2,153,1";
    static constexpr std::string_view kVersionDigits = std::string_view(kVersionText).substr(4);
    static_assert(std::string_view(kPlatformVersionText).substr(4) == kVersionDigits);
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
