// What a front end is told: one record, filled by the product's command line
// or directly by a test's application.
#pragma once

#include "host/ui/Alert.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace host {

class Frontend;

enum class FrontendMode : uint8_t {
    // Frames to PNG files, the virtual clock, touches from a script.
    Headless,
    // An SDL2 window for a person (the offscreen driver where no display
    // exists).
    Window,
};

enum class RenderMode : uint8_t {
    // The application decides; GL contexts can be made.
    Default,
    // CPU drawing only: no GL context is made for the process.
    Cpu,
    // GL contexts can be made.
    Gpu,
};

struct FrontendOptions {
    FrontendMode mode = FrontendMode::Headless;
    // The application bundle's folder; empty: keep the main bundle as it is.
    std::string bundle;
    // A device profile file; empty: keep the current device.
    std::string deviceProfile;
    // Ticks to run (one frame each); 0 or less: until the application quits.
    int64_t ticks = 0;
    // A script file of timed input ("tick command arguments" lines).
    std::string script;
    // Frames are written here as PNG files when it is not empty, every
    // dumpEvery ticks (ticks 0, K, 2K …).
    std::string dumpFolder;
    int64_t dumpEvery = 1;
    // Seed of the application's random draws (the front end only carries it).
    std::optional<uint32_t> seed;
    RenderMode renderMode = RenderMode::Default;
    // "null" or "sdl", handed on as ZINTH_AUDIO; empty: "null" headless, the
    // environment's choice in a window.
    std::string audioBackend;
    // Where the application records its sound output (carried only).
    std::string wavFile;
    // Pixels per point of the screen; 0: the device profile's.
    float scale = 0;
    // Frames per second of the front end's ticks.
    double framesPerSecond = 60;
    // The virtual clock (true: every run is the same) or the real one; unset:
    // virtual headless, real in a window.
    std::optional<bool> virtualClock;
    // How alerts are answered when no person answers them.
    AlertPolicy alertPolicy = AlertPolicy::CancelButton;
    // Called at the start of every tick, before its input is delivered.
    std::function<void(Frontend&, int64_t tick)> onTick;
    // Called with every composited frame.
    std::function<void(Frontend&, int64_t tick)> onFrame;
};

}  // namespace host
