// StreamStatisticsRecord: one sliding window of what a stream received or
// played: 128 slots of {time, bytes, kind} written round-robin, with the
// running total. Received-message records take "now" samples (and the
// server's interval markers 31 and 32); the decoding records take timed
// samples into their first 64 slots. The rates answer the script's stream
// information object and the frame-rate trace line at close.
//
// Threads: the network thread adds under the stream's statisticsLock; the
// readers take no lock (a rate may include or miss a sample being written).
#pragma once

#include <cstdint>

class NetConnection;

class StreamStatisticsRecord {
public:
    static constexpr int kSlots = 128;
    static constexpr int kTimedSlots = 64;
    // Sample kinds: ordinary, and the markers that open (31) and close (32)
    // an interval the average rate leaves out.
    static constexpr uint16_t kKindSample = 0;
    static constexpr uint16_t kKindIntervalOpen = 31;
    static constexpr uint16_t kKindIntervalClose = 32;

    struct Slot {
        uint32_t time;
        uint32_t bytes;
        uint16_t kind;
    };

    // Stores the connection whose time base dates the samples, then resets.
    void init(const NetConnection* connection);
    // Every slot's time and bytes cleared (kinds kept), firstTime -1.
    void reset();
    void addSample(uint32_t bytes, uint8_t flag);
    void addMarker(uint16_t kind);
    void addTimedSample(uint32_t bytes, uint32_t time, uint8_t flag);

    // Bytes per second over the last two seconds (at least one second).
    double currentRate() const;
    // Bytes per second over every stored sample, marked intervals left out.
    double averageRate() const;
    // Bytes per second over the timed slots in use.
    double windowRate() const;
    // Bytes, and samples, per second from the first to the last timed
    // sample; 0 for a span of a second or less.
    double spanRate() const;
    double spanEventRate() const;

    uint32_t now() const;

    uint32_t leading[2] = {};
    uint32_t sampleCount = 0;
    double totalBytes = 0;
    uint32_t firstTime = 0xFFFFFFFFu;
    uint32_t lastTime = 0;
    Slot samples[kSlots] = {};
    uint8_t flag = 0;
    const NetConnection* connection = nullptr;
};
