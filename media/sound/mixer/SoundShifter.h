// SoundShifter: the base of the catch-up shifters that the network stream
// code gives a channel (it plays a stream that fell behind slightly faster).
// A channel owns its shifter and deletes it through this base.
#pragma once

#include <cstdint>

struct SoundDataRecord;

class SoundShifter {
public:
    virtual ~SoundShifter() = default;
    // Shortens frames decoded frames in buffer by the catch-up value;
    // answers the frames produced, written in place when they fit the
    // capacity (bytes), else nothing is consumed and the answer is larger.
    virtual int32_t process(void* buffer, int32_t frames, int32_t catchUp, int32_t capacityBytes,
                            SoundDataRecord* record) = 0;
};
