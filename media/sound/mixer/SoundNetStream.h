// SoundNetStream: the network stream that feeds a channel, as the channel
// sees it. The stream code implements it.
#pragma once

#include <cstdint>

class SoundNetStream {
public:
    // The catch-up value for the channel's shifter (0: none); audio thread.
    virtual int32_t soundCatchUp() = 0;

protected:
    ~SoundNetStream() = default;
};
