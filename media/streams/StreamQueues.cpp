#include "media/streams/StreamQueues.h"

#include "net/rtmp/ChunkWire.h"

void StreamReceiveQueue::clear()
{
    rtmpwire::SectionScope hold(m_lock);
    messages.clear();
    dataArrived = false;
}
