// SoundXform: a sound's volume and channel mix, in percent (100 leaves a
// sound unchanged). The timelines keep one for their streaming sound and the
// sound objects lend theirs to the channels they start.
#pragma once

#include <cstdint>

struct SoundXform {
    int32_t volume = 100;
    int32_t ll = 100;
    int32_t lr = 0;
    int32_t rl = 0;
    int32_t rr = 100;
};
