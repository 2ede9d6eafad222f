// A chunk writer taken past its handshake without a server (any 1,536
// bytes stand for the server's S1), with a window so large that no
// acknowledgement needs to reopen it: for tests and benchmarks that drive
// the writer into a sink of their own.
#pragma once

#include "net/rtmp/ChunkStreamWriter.h"

#include <cstdint>
#include <vector>

namespace streamtest {

inline bool skipWriterHandshake(ChunkStreamWriter& writer)
{
    bool wrote = false;
    writer.writeNext(&wrote);
    std::vector<uint8_t> s1(1536, 0);
    writer.onPeerS1(s1.data(), 0);
    writer.writeNext(&wrote);
    writer.setPeerBandwidth(100000000, 0);
    return writer.link().handshakeState == ChunkStreamWriter::kHandshakeDone;
}

}  // namespace streamtest
