/*
 * Connects a camera's tick to one network stream: it answers whether the stream can take a frame
 * now, then encodes the frame, stamps it and sends it. The readiness checks read the stream's
 * mode, id, connection, send flow and group state afresh on each call. The encoder, its meter and
 * the last video time are kept here from frame to frame.
 */
#include "media/streams/CameraPublishing.h"

#include "media/streams/NetStream.h"
#include "media/streams/StreamPeerLayer.h"
#include "media/streams/video/SorensonVideoCompressor.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"

NetStreamCameraPublishing::~NetStreamCameraPublishing()
{
    // The encoder is let go through release, not delete; it is null if no frame was ever
    // published.
    if (m_encoder)
        m_encoder->release();
}

int32_t NetStreamCameraPublishing::publishState() const
{
    return m_stream.mode == NetStream::kModePublishingStream ? 1 : 0;
}

uint32_t NetStreamCameraPublishing::streamId() const
{
    return m_stream.serverStreamId;
}

bool NetStreamCameraPublishing::connectionReady() const
{
    NetConnection* connection = m_stream.connection;
    if (!connection || connection->isLocal)
        return false;
    // A connection whose transport is open, or that the script sees as
    // connected (a transport that is not ours, as for a peer publisher).
    return (connection->io && connection->io->isOpen()) || connection->isConnected();
}

bool NetStreamCameraPublishing::isMulticast() const
{
    return m_stream.groupStream != nullptr;
}

bool NetStreamCameraPublishing::flowWritable() const
{
    auto* flow = static_cast<const PeerSendFlow*>(m_stream.channels[NetStream::kChannelVideo].peerFlow);
    // A channel without a peer flow has nothing to hold it back and counts as writable.
    return !flow || flow->isWritable();
}

bool NetStreamCameraPublishing::readyForFrames() const
{
    if (publishState() != 1 || streamId() == 0)
        return false;
    StreamPeerLayer* peers = m_stream.peerLayer;
    // A ready group publisher stands in for the connection, so a multicast stream can pass without
    // one.
    const bool groupReady = isMulticast() && peers && peers->groupPublisherReady(&m_stream);
    if (!groupReady && !connectionReady())
        return false;
    if (!flowWritable())
        return false;
    return !isMulticast() || (peers && peers->activeGroupReceivers(&m_stream) > 0);
}

bool NetStreamCameraPublishing::multicastWithoutReceivers() const
{
    StreamPeerLayer* peers = m_stream.peerLayer;
    // A missing peer layer counts as having no receivers.
    return isMulticast() && (!peers || peers->activeGroupReceivers(&m_stream) == 0);
}

void NetStreamCameraPublishing::dropFrame()
{
    m_stream.droppedFrames += 1;
}

void NetStreamCameraPublishing::updatePublishTime(bool countFrame)
{
    m_stream.updatePublishTime();
    if (countFrame)
        m_stream.countFrame(true);
}

bool NetStreamCameraPublishing::publishFrame(const VideoCaptureFrame& frame, uint8_t codec)
{
    if (!m_encoder)
        m_encoder = new SorensonVideoCompressor(m_stream.player ? m_stream.player->streamVideoServices() : nullptr,
                                                &m_meter);
    WKMessage* message = m_encoder->compressFrame(frame, nullptr);
    // Without a message nothing changes: the publish time stays and a requested single frame
    // remains pending.
    if (!message)
        return false;
    // Video never goes back on the stream's timeline (the publish clock may
    // have been set behind the last frame).
    uint32_t timestamp = m_stream.publishTimestamp(message->timestamp());
    // If the last frame went out at 500 and the clock now gives 480, this one is sent at 500 too.
    if (timestamp < m_lastVideoTimestamp)
        timestamp = m_lastVideoTimestamp;
    else
        m_lastVideoTimestamp = timestamp;
    message->setTimestamp(timestamp);
    message->setStreamId(streamId());
    WKMessage* marker = nullptr;
    if (singleFrameState == 1) {
        // A single frame closes with a one-byte video message of the codec
        // that tells the far side how long the frame stands.
        if (singleFrameDurationMs > 0 && (marker = WKMessage::create(1)) != nullptr) {
            marker->setType(WKMessage::kTypeVideo);
            marker->setDataSize(1);
            marker->data()[0] = codec;
            marker->setTimestamp(timestamp + singleFrameDurationMs);
            marker->setStreamId(streamId());
        }
        // The request is finished even when no marker was made, so later frames go out as ordinary
        // ones. For a frame at 500 standing 200 ms, the marker is stamped 700.
        singleFrameState = 2;
    }
    // The frame goes before its marker, which refers back to it.
    m_stream.sendMessage(message);
    if (marker)
        m_stream.sendMessage(marker);
    // Reached only after sending, so a frame the encoder withheld is not counted.
    updatePublishTime(true);
    return true;
}
