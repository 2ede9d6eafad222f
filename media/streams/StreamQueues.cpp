#include "media/streams/StreamQueues.h"

#include "net/rtmp/ChunkWire.h"

}
