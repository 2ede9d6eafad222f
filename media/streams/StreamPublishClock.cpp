/*
 * Stamps outgoing media in one of two modes: elapsed connection time added to a base value, or
 * capture times shifted to continue from a frozen value.
 */
#include "media/streams/StreamPublishClock.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetworkTimer.h"

uint32_t StreamPublishClock::now() const
{
    return getNetworkTimer(m_connection);
}

int32_t StreamPublishClock::time(int32_t captureTime)
{
    rtmpwire::SectionScope hold(m_lock);
    if (m_baseTime != kNone)
        return static_cast<int32_t>(static_cast<uint32_t>(m_baseTime) + (now() - baseWallTime));
    if (frozenTime == kNone)
        frozenTime = captureTime;
    if (anchorTime == kNone)
        anchorTime = captureTime;
    // Wrapping arithmetic: time stamps are 32-bit and may pass 2^31.
    return static_cast<int32_t>(static_cast<uint32_t>(captureTime) + static_cast<uint32_t>(frozenTime) -
                                static_cast<uint32_t>(anchorTime));
}

int32_t StreamPublishClock::timeNow()
{
    return time(static_cast<int32_t>(now()));
}

void StreamPublishClock::set(int32_t value)
{
    rtmpwire::SectionScope hold(m_lock);
    if (value == kNone) {
        // Must run before m_baseTime changes, so that the old mode supplies the value: set(5000)
        // at 100 and set(-1) at 350 freeze 5250; a next capture at 900 then gives 5250, and one at
        // 920 gives 5270.
        frozenTime = timeNow();
        anchorTime = kNone;
    } else {
        baseWallTime = now();
    }
    m_baseTime = value;
}
