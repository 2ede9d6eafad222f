// SyntheticVideoInput: a camera without hardware. Frame n of a capture is due
// n / fps seconds after start on a clock in milliseconds, the real steady
// clock or one the owner sets. Each frame is a BGRA picture of diagonal
// colour ramps that shift with every frame while the pattern moves (and hold
// still while it does not), with the frame's number written as sixteen
// black-or-white 8 x 8 cells along the top rows, so that a test can read
// back which frame a picture shows even after lossy compression.
//
// On its own thread the camera delivers frames as they fall due; without
// one, the owner calls deliverDue, which delivers on the caller's thread
// every frame the clock has reached (the way tests hold capture still).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "host/video/VideoInput.h"

namespace host {

inline constexpr const char* kSyntheticCameraName = "Synthetic camera";

class SyntheticVideoInput : public VideoInput {
public:
    using Clock = std::function<uint64_t()>;

    struct Options {
        std::string name = kSyntheticCameraName;
        CameraPosition position = CameraPosition::Unspecified;
        std::vector<VideoMode> modes = defaultModes();
        // Null: the real steady clock.
        Clock clock;
        // Deliver on a capture thread of its own (else through deliverDue).
        bool ownThread = true;
    };

    SyntheticVideoInput();
    explicit SyntheticVideoInput(Options options);
    ~SyntheticVideoInput() override;

    std::string name() const override { return m_options.name; }
    CameraPosition position() const override { return m_options.position; }
    std::vector<VideoMode> modes() override { return m_options.modes; }
    bool start(const VideoMode& mode, FrameListener listener) override;
    void stop() override;
    bool running() const override { return m_running.load(); }

    // Delivers every frame that is due and not yet delivered; the number
    // delivered. Nothing while stopped.
    int deliverDue();

    // 194 x 144, 480 x 360, 640 x 480 and 1280 x 720, each at 30 fps.
    static std::vector<VideoMode> defaultModes();

    // While set, the pattern holds still (the counter still counts).
    void setMoving(bool moving) { m_moving.store(moving); }
    // While set, frames carry only half of their rows' bytes.
    void setShortBuffers(bool shortBuffers) { m_short.store(shortBuffers); }
    // The format code frames are tagged with (BGRA unless changed).
    void setFormat(uint32_t format) { m_format.store(format); }
    // Frames of this size whatever the mode (0 x 0: the mode's), as a
    // device that does not give the size it was asked for.
    void setDeliveredSize(int32_t width, int32_t height)
    {
        m_forcedWidth.store(width);
        m_forcedHeight.store(height);
    }
    // Starts fail while set.
    void setFailStart(bool fail) { m_failStart.store(fail); }
    uint64_t framesDelivered() const { return m_delivered.load(); }
    VideoMode currentMode() const;

    // Draws frame counter with the pattern shifted by phase.
    static void drawPattern(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow, uint32_t counter,
                            uint32_t phase);
    // The counter a picture shows (16 bits), or -1 when it is too small to
    // hold one. Cells are read at their centres against mid-grey.
    static int32_t readCounter(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow);
    // How far the pattern shifts per moving frame.
    static constexpr uint32_t kPhaseStep = 5;

private:
    uint64_t now() const;
    void deliverFrame(const VideoMode& mode, uint64_t number);
    void threadLoop();

    Options m_options;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    FrameListener m_listener;
    VideoMode m_mode;
    uint64_t m_startedAt = 0;
    uint64_t m_nextFrame = 0;
    uint32_t m_phase = 0;
    bool m_stopRequested = false;
    std::mutex m_deliverLock;  // one delivery at a time; stop waits for it
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_moving{true};
    std::atomic<bool> m_short{false};
    std::atomic<bool> m_failStart{false};
    std::atomic<uint32_t> m_format{kVideoFormatBGRA};
    std::atomic<uint64_t> m_delivered{0};
    std::atomic<int32_t> m_forcedWidth{0};
    std::atomic<int32_t> m_forcedHeight{0};
};

}  // namespace host
