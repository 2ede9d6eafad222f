// What a stream on a peer-to-peer connection needs of the peer layer: the
// send flow of a subscriber's channel (whether it can take more now) and
// the group operations behind publishing and playing a group stream. The
// peer-to-peer session that implements them belongs to the connection's
// transport; until one exists, whoever makes the streams of a peer
// connection installs a layer on each of them (tests use a loopback one).
//
// The layer also keeps the connection's subscriber streams that wait for a
// publisher (the "unconnected" list): the streams of one connection share
// one layer.
#pragma once

#include <vector>

class NetStream;

// The peer send flow of one of a stream's channels (the peer-to-peer
// session's SendFlow answers it). A channel's peerFlow field points at one
// of these when the peer layer opened a flow for it.
class PeerSendFlow {
public:
    virtual ~PeerSendFlow() = default;
    // The flow can take more data now (it is not backed up).
    virtual bool isWritable() const = 0;
};

class StreamPeerLayer {
public:
    virtual ~StreamPeerLayer() = default;
    // Publishes the group stream under the name; false when the stream has
    // no group stream or the group refuses.
    virtual bool publishGroupStream(NetStream* stream, const char* name) = 0;
    virtual void unpublishGroupStream(NetStream* stream) = 0;
    // Plays the group stream of that name; false when refused.
    virtual bool playGroupStream(NetStream* stream, const char* name) = 0;
    virtual void stopGroupPlay(NetStream* stream) = 0;
    // A group stream's publisher can send now, and how many group members
    // receive it (a camera encodes for a multicast stream only while one
    // does). Without a group layer neither holds.
    virtual bool groupPublisherReady(NetStream* stream)
    {
        (void)stream;
        return false;
    }
    virtual int activeGroupReceivers(NetStream* stream)
    {
        (void)stream;
        return 0;
    }

    // Subscriber streams without a publisher, in the order they came.
    // Guarded by the publishers' peer locks as the streams change it.
    std::vector<NetStream*> unconnectedPeerStreams;
};
