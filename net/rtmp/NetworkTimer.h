// The millisecond time base of the RTMP and stream code: the runtime's
// elapsed milliseconds. Handshake times, acknowledgement pacing and message
// time stamps of "now" are all read from it, so a test that replaces the
// process clock steers all of them at once.
#pragma once

#include <cstdint>

class NetConnection;

// The connection argument is not used: every connection shares the clock.
uint32_t getNetworkTimer(const NetConnection* connection = nullptr);
