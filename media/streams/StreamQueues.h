// The records a NetStream keeps its media in: the playback queue of what
// was received and the appended-byte input of data generation mode (each
// in its own header), the publish queue and its clock for what goes out,
// the receive queue the network thread hands messages through, and the
// statistics windows. The publish and receive records hold their locks and
// lists; the publishing and receiving behaviour lives with the code that
// publishes and receives.
#pragma once

#include "media/streams/ByteStreamInput.h"
#include "media/streams/StreamPlaybackQueue.h"
// The receive queue of a stream without buffer time
#include "media/streams/StreamReceiveQueue.h"
#include "media/streams/StreamStatistics.h"
// The publish queue and clock.
#include "media/streams/StreamPublishClock.h"
#include "media/streams/StreamPublishQueue.h"
#include "net/rtmp/ChunkChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetConnection;
class NetStream;

