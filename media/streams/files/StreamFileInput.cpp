/*
 * Searches tables sorted by time with one shared template and moves big-endian numbers and exact
 * byte runs through a BaseIO. The readers report trouble through a caller's flag, while the writer
 * answers with its result.
 */
#include "media/streams/files/StreamFileInput.h"

#include "media/streams/files/BaseIO.h"

namespace {

// The search both index kinds share; the key of a record is its time.
template <typename Record>
int32_t lastAtOrBefore(const Record* table, int32_t first, int32_t last, int32_t timeMs)
{
    if (!table || last <= first)
        return first < 0 ? 0 : first;
    // Narrows [first, last) until one record is left. With times 0, 40, 80, 120 and target 90,
    // first becomes 2, last becomes 3, and 2 is returned.
    for (;;) {
        // The sum is taken in 64 bits because two large 32-bit indexes could overflow.
        const int32_t mid = static_cast<int32_t>((int64_t(first) + int64_t(last)) / 2);
        if (mid == first)
            return first;
        // A target at or before the first time answers 0 even when several records share that
        // time; elsewhere equal times lead to the last of them.
        if (first == 0 && !(table[0].time < timeMs))
            return 0;
        if (table[first].time > timeMs) {
            // Only a caller-chosen start lies after the target.
            first = mid;
            continue;
        }
        if (table[mid].time > timeMs)
            last = mid;
        else
            first = mid;
    }
}

}  // namespace

int32_t findSeekPoint(const FlvIndexEntry* table, int32_t first, int32_t last, int32_t timeMs)
{
    return lastAtOrBefore(table, first, last, timeMs);
}

int32_t findSampleIndex(const Mp4IndexRecord* table, int32_t first, int32_t last, int32_t timeMs)
{
    return lastAtOrBefore(table, first, last, timeMs);
}

uint32_t readBigEndianFrom(BaseIO* source, int byteCount, bool* failed)
{
    if (byteCount < 1)
        return 0;
    uint32_t value = 0;
    for (int k = 0; k < byteCount; ++k) {
        uint8_t byte = 0;
        int32_t got = 0;
        if (!source || !source->read(&byte, 1, &got) || got != 1) {
            // The flag is only raised, never cleared, so one flag can serve a row of reads and be
            // tested once.
            if (failed)
                *failed = true;
            return 0;
        }
        value = (value << 8) | byte;
    }
    return value;
}

void readExact(BaseIO* source, void* destination, int32_t length, bool* failed)
{
    if (length <= 0)
        return;
    int32_t got = 0;
    if (!source || !destination || !source->read(destination, length, &got) || got != length) {
        if (failed)
            *failed = true;
    }
}

bool writeBigEndian(BaseIO* destination, uint32_t value, int byteCount)
{
    if (!destination || byteCount < 1 || byteCount > 4)
        return false;
    uint8_t bytes[4];
    // For three bytes the shifts are 16, 8 and 0, so 0x010203 goes out as 01 02 03.
    for (int k = 0; k < byteCount; ++k)
        bytes[k] = static_cast<uint8_t>(value >> (8 * (byteCount - 1 - k)));
    return destination->write(bytes, byteCount);
}
