// FrameRateStats: the recent intervals between frames, newest first, for
// pacing camera frames and for reading a frame rate and a data rate. An
// interval with value 0 passed without a frame; any other value marks a
// frame (its size in bytes, or 1). The clock is the player's elapsed clock
// unless a test injects one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

class FrameRateStats {
public:
    using Clock = std::function<uint32_t()>;

    // The player's elapsed clock in milliseconds.
    static uint32_t elapsedClock();

    explicit FrameRateStats(Clock clock = &FrameRateStats::elapsedClock) : m_clock(std::move(clock)) {}

    // Records the interval since the last call (none on the first) with
    // value, then keeps the newest records up to the first one at which at
    // least window records, one of them a frame, have been seen.
    void add(uint32_t value, double window);
    // Whether a frame arriving now keeps the rate at or below fps: admitted
    // when the gap since the last frame is at least 1000 / fps, or when the
    // average of the recorded intervals and that gap is. An admitted frame is
    // recorded and its time written to stamp.
    bool admitFrame(double fps, uint32_t* stamp);
    // Frames per second and value per second over the records.
    void rates(double* framesPerSecond, double* valuePerSecond) const;
    void clear();

    size_t recordCount() const { return m_records.size(); }
    uint32_t lastTime() const { return m_lastTime; }
    const Clock& clock() const { return m_clock; }

private:
    struct Record {
        uint32_t duration;
        uint32_t value;
    };
    Clock m_clock;
    std::deque<Record> m_records;  // newest at the front
    uint32_t m_lastTime = 0;       // 0: never
};
