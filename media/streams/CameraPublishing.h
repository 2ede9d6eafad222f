// A camera's publishing streams. The camera keeps a list of the streams
// that publish it (VideoConsumerStreamList, which a camera implements) and,
// each tick, asks every stream in it whether it can take a frame and hands
// it the frame to encode and send (CameraPublishingStream). A network
// stream answers through NetStreamCameraPublishing, its adapter: the
// stream's publish state, its id, whether its connection (or group
// publisher) and its send flow can take a frame now, and the frame's way
// out through the stream's own encoder, its publish clock and its channel
// or publish queue.
//
// Main thread only: the camera's tick, script's attach and the stream's
// detach.
#pragma once

#include <cstdint>

#include "media/streams/video/BandwidthMeter.h"

struct VideoCaptureFrame;
class NetStream;
class SorensonVideoCompressor;
class WKMessage;

class CameraPublishingStream {
public:
    virtual ~CameraPublishingStream() = default;
    // 1 while the stream publishes.
    virtual int32_t publishState() const = 0;
    virtual uint32_t streamId() const = 0;
    // Its connection (or group publisher) is ready, its send flow (when it
    // has one) takes more, and a multicast stream has an active receiver.
    virtual bool readyForFrames() const = 0;
    // A multicast stream that no group member receives: its frames are not
    // encoded, only its publish time moves.
    virtual bool multicastWithoutReceivers() const { return false; }
    // A frame it could not take.
    virtual void dropFrame() = 0;
    // Encodes the frame with the stream's own encoder and sends it (then,
    // when a single frame was asked for, the marker closing it) and moves
    // the publish time; false when the encoder gave no message. codec: the
    // camera's codec byte the marker carries.
    virtual bool publishFrame(const VideoCaptureFrame& frame, uint8_t codec)
    {
        (void)frame;
        (void)codec;
        return false;
    }
    // The publish time moves (counting a frame when asked).
    virtual void updatePublishTime(bool countFrame) { (void)countFrame; }

    // 1 while a single frame was asked for; 2 once it was sent.
    int32_t singleFrameState = 0;
    // How long a single frame stands, in ms (0: no marker closes it).
    uint32_t singleFrameDurationMs = 0;
};

class VideoConsumerStreamList {
public:
    virtual ~VideoConsumerStreamList() = default;
    // Lists the stream; backRef (the stream's pointer to this source) is
    // set now and cleared when the list lets the stream go.
    virtual void addConsumerStream(CameraPublishingStream* stream, VideoConsumerStreamList** backRef) = 0;
    virtual void removeConsumerStream(CameraPublishingStream* stream) = 0;
};

class NetStreamCameraPublishing final : public CameraPublishingStream {
public:
    explicit NetStreamCameraPublishing(NetStream& stream) : m_stream(stream) {}
    ~NetStreamCameraPublishing() override;
    NetStreamCameraPublishing(const NetStreamCameraPublishing&) = delete;
    NetStreamCameraPublishing& operator=(const NetStreamCameraPublishing&) = delete;

    int32_t publishState() const override;
    uint32_t streamId() const override;
    bool readyForFrames() const override;
    bool multicastWithoutReceivers() const override;
    void dropFrame() override;
    bool publishFrame(const VideoCaptureFrame& frame, uint8_t codec) override;
    void updatePublishTime(bool countFrame) override;

    // The stream's encoder (made by its first frame), or null.
    SorensonVideoCompressor* encoder() const { return m_encoder; }
    // The time stamp of the last video message sent (they never go back).
    uint32_t lastVideoTimestamp() const { return m_lastVideoTimestamp; }

private:
    bool connectionReady() const;
    bool flowWritable() const;
    bool isMulticast() const;

    NetStream& m_stream;
    // The encoder's meter of what it sent: with both a bandwidth and a
    // quality the frames that would pass the bandwidth are dropped.
    BandwidthMeter m_meter;
    SorensonVideoCompressor* m_encoder = nullptr;
    uint32_t m_lastVideoTimestamp = 0;
};
