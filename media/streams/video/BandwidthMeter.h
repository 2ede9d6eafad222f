// The camera's meter of sent video bytes: a window of the most recent frames
// (their sizes and durations, one second in all) from which the current
// frame rate and byte rate are read. The encoder feeds it and the camera
// reads it; both may be on different threads.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

class BandwidthMeter {
public:
    // The span of recent frames the rates are measured over.
    static constexpr double kWindowSeconds = 1.0;

    BandwidthMeter() = default;
    ~BandwidthMeter() = default;
    BandwidthMeter(const BandwidthMeter&) = delete;
    BandwidthMeter& operator=(const BandwidthMeter&) = delete;

    // Appends a frame of bytes lasting 1 / frameRate seconds; a frame rate of
    // 0 or less (or not a number) records nothing.
    void recordFrame(int64_t bytes, double frameRate);
    // Frames per second and bytes per second over the window; both 0 when it
    // is empty.
    void currentRates(double* framesPerSecond, double* bytesPerSecond) const;
    void reset();

private:
    struct Frame {
        int64_t bytes;
        double seconds;
    };
    mutable std::mutex m_lock;
    std::deque<Frame> m_frames;
    int64_t m_bytes = 0;
    double m_seconds = 0;
};
