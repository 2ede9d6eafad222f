// FAPPacket: one remoting packet of a connection (HTTP remoting). The
// connection keeps its packets in a list, closes them when it closes and
// destroys them at teardown; what a packet does is the remoting layer's
// (this base declares what the connection calls, so the list can exist
// before the packets are built).
#pragma once

class FAPPacket {
public:
    virtual ~FAPPacket() = default;
    // Ends the packet's HTTP request; the packet stays in its list.
    virtual void close() = 0;

    FAPPacket* nextPacket = nullptr;
};
