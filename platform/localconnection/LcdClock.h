// The millisecond clock a local connection manager's lock time is read from
// (the absolute clock, truncated to 32 bits: every player of the process
// reads the same one). Tests install a virtual clock.
#pragma once

#include <cstdint>

namespace lcd {

using MillisecondSource = uint32_t (*)();

uint32_t getSystemMilliseconds();
// Null puts the system's clock back.
void setMillisecondSource(MillisecondSource source);

}  // namespace lcd
