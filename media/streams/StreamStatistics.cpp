/*
 * Keeps byte counts with their times in a ring of slots and turns them into rates. addSample and
 * addMarker stamp entries with the connection's timer, for currentRate and averageRate;
 * addTimedSample takes the caller's times, for windowRate and the two span rates. Both ways share
 * sampleCount but place entries differently, so one record should keep to one of them. init comes
 * first, since now needs the connection, and time 0 marks an empty slot.
 */
#include "media/streams/StreamStatistics.h"

#include "net/rtmp/NetworkTimer.h"

#include <algorithm>

namespace {

constexpr uint32_t kCurrentWindowMs = 2000;
constexpr uint32_t kShortestWindowMs = 1000;

}  // namespace

void StreamStatisticsRecord::init(const NetConnection* owner)
{
    connection = owner;
    reset();
}

void StreamStatisticsRecord::reset()
{
    leading[0] = leading[1] = 0;
    sampleCount = 0;
    totalBytes = 0;
    lastTime = 0;
    firstTime = 0xFFFFFFFFu;
    // The kinds can stay: the scans that look at them skip a slot whose time is 0.
    for (Slot& slot : samples) {
        slot.time = 0;
        slot.bytes = 0;
    }
}

uint32_t StreamStatisticsRecord::now() const
{
    return getNetworkTimer(connection);
}

void StreamStatisticsRecord::addSample(uint32_t bytes, uint8_t sampleFlag)
{
    flag = sampleFlag;
    totalBytes += bytes;
    ++sampleCount;
    samples[sampleCount % kSlots] = {now(), bytes, kKindSample};
}

void StreamStatisticsRecord::addMarker(uint16_t kind)
{
    const uint32_t time = now();
    ++sampleCount;
    // An opening marker never takes the last slot, so that the interval it
    // opens is walked in order.
    if (kind == kKindIntervalOpen && sampleCount % kSlots == kSlots - 1) {
        // When the count goes from 126 to 127, this empty sample fills slot 127 and the marker
        // moves on to slot 0.
        samples[kSlots - 1] = {time, 0, kKindSample};
        ++sampleCount;
    }
    samples[sampleCount % kSlots] = {time, 0, kind};
}

void StreamStatisticsRecord::addTimedSample(uint32_t bytes, uint32_t time, uint8_t sampleFlag)
{
    flag = sampleFlag;
    firstTime = std::min(firstTime, time);
    lastTime = std::max(lastTime, time);
    totalBytes += bytes;
    Slot& slot = samples[sampleCount % kTimedSlots];
    slot.time = time;
    slot.bytes = bytes;
    ++sampleCount;
}

double StreamStatisticsRecord::currentRate() const
{
    const uint32_t time = now();
    double sum = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    bool any = false;
    for (const Slot& slot : samples) {
        if (slot.time == 0 || slot.kind == kKindIntervalOpen || slot.kind == kKindIntervalClose)
            continue;
        // Unsigned, so a sample stamped by another thread after time was read gives a huge
        // difference and is skipped like an old one.
        if (time - slot.time >= kCurrentWindowMs)
            continue;
        sum += slot.bytes;
        start = any ? std::min(start, slot.time) : slot.time;
        end = any ? std::max(end, slot.time) : slot.time;
        any = true;
    }
    if (sum == 0)
        return 0;
    // A single 5000-byte sample 300 ms old is spread over 1000 ms and gives 5000 bytes per second,
    // not 16,667. While the timer is below 1000 this start wraps, the window comes out negative
    // and the divisor falls back to 1000.
    if (time - start < kShortestWindowMs)
        start = time - kShortestWindowMs;
    const int64_t window = int64_t{std::max(end, time)} - int64_t{start};
    return sum * 1000.0 / static_cast<double>(window <= 0 ? kShortestWindowMs : window);
}

double StreamStatisticsRecord::averageRate() const
{
    double sum = 0;
    uint32_t smallest = 0;
    uint32_t largest = 0;
    bool any = false;
    uint32_t open31 = 0;
    uint32_t open32 = 0;
    int64_t leftOut = 0;
    for (const Slot& slot : samples) {
        if (slot.time == 0)
            continue;
        if (slot.kind == kKindIntervalOpen) {
            // After the ring wraps, a close can sit in a lower slot than its open: a close at 8000
            // in slot 3 waits in open32 until the open at 5000 in slot 120 adds 3000 to leftOut.
            // In slot order, open31 waits for the close instead.
            if (open32 != 0 && open32 > slot.time)
                leftOut += open32 - slot.time;
            else
                open31 = slot.time;
            open32 = 0;
        } else if (slot.kind == kKindIntervalClose) {
            if (open31 != 0) {
                if (slot.time > open31)
                    leftOut += slot.time - open31;
                open31 = 0;
            } else {
                open32 = slot.time;
            }
        }
        smallest = any ? std::min(smallest, slot.time) : slot.time;
        largest = any ? std::max(largest, slot.time) : slot.time;
        any = true;
        sum += slot.bytes;
    }
    if (sum == 0)
        return 0;
    const int64_t span = int64_t{largest} - int64_t{smallest};
    // Both cases would divide by zero below.
    if (leftOut == span || largest == smallest)
        return currentRate();
    return sum * 1000.0 / static_cast<double>(span - leftOut);
}

double StreamStatisticsRecord::windowRate() const
{
    // Timed samples start at slot 0 and wrap at 64, so these are the slots in use.
    const uint32_t used = std::min<uint32_t>(sampleCount, kTimedSlots);
    double sum = 0;
    uint32_t smallest = 0;
    uint32_t largest = 0;
    for (uint32_t k = 0; k < used; ++k) {
        const Slot& slot = samples[k];
        sum += slot.bytes;
        smallest = k == 0 ? slot.time : std::min(smallest, slot.time);
        largest = k == 0 ? slot.time : std::max(largest, slot.time);
    }
    if (sum == 0)
        return 0;
    const uint32_t span = largest - smallest;
    return sum * 1000.0 / (span == 0 ? 1000.0 : static_cast<double>(span));
}

double StreamStatisticsRecord::spanRate() const
{
    // The sum is 64-bit so that it cannot wrap. The total covers all samples since the reset, not
    // just the stored ones: 10,001 bytes from 1000 to 5000 give 2500.25, cut to 2500.
    if (firstTime == 0xFFFFFFFFu || uint64_t{firstTime} + 1000 >= lastTime)
        return 0;
    return static_cast<double>(static_cast<uint32_t>(totalBytes * 1000.0 / (lastTime - firstTime)));
}

double StreamStatisticsRecord::spanEventRate() const
{
    if (firstTime == 0xFFFFFFFFu || uint64_t{firstTime} + 1000 >= lastTime)
        return 0;
    return static_cast<double>(static_cast<uint32_t>(static_cast<double>(sampleCount) * 1000.0 / (lastTime - firstTime)));
}
