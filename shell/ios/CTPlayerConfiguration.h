// How the player runs on this device: rendering engine, pixel format of CPU
// drawing, display quality, texture-upload tracking and two switches of the
// user defaults. Nothing is kept: each answer is worked out on each call.
#pragma once

#include <cstdint>

class CTPlayerConfiguration {
public:
    static constexpr int32_t kCpuEngine = 1;
    static constexpr int32_t kGpuEngine = 3;
    static constexpr const char* kCoreSurfaceKey = "ZPIsCoreSurfaceEnabled";
    static constexpr const char* kAccelerometerMutedKey = "ZPIsAccelerometerMuted";

    static int32_t displayQuality() { return 1; }
    static int32_t pixelFormat() { return 8; }
    // The running front end's render mode when the command line gave one
    // (--render cpu: 1, --render gpu: 3); otherwise 3 when the active
    // descriptor's render mode is exactly "gpu", else 1.
    static int32_t renderingEngineType();
    static bool textureUploadTracking();
    static bool isCoreSurfaceEnabled();
    static bool isAccelerometerMuted();
};
