// VideoInput: a camera as the host offers it. It lists its native capture
// sizes, captures on a thread of its own at a chosen size and rate, keeps the
// newest frame in a one-frame slot (older frames are dropped as soon as a
// newer one arrives) and tells its owner on the capture thread each time the
// slot changes. Frames are BGRA bytes, rows top to bottom.
//
// Two backends: V4L2 devices (/dev/video*, opened through libv4l2, which
// converts the device's own formats), and a synthetic camera that draws a
// moving pattern with a frame counter against a real or a virtual clock. The
// environment variable ZINTH_VIDEO picks them ("synthetic", or "v4l2" /
// unset).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// The pixel format code of BGRA frames ('BGRA').
inline constexpr uint32_t kVideoFormatBGRA = 0x42475241u;

struct VideoMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
};

// One captured frame. bytes may hold fewer than height x bytesPerRow bytes
// when the device delivered a short buffer; readers check.
struct VideoFrame {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    uint32_t format = kVideoFormatBGRA;
    uint64_t sequence = 0;
};

// Where a camera faces: unknown, the back of the device, or its front.
enum class CameraPosition : int32_t { Unspecified = 0, Back = 1, Front = 2 };

class VideoInput {
public:
    // Runs on the capture thread after the latest-frame slot changed.
    using FrameListener = std::function<void(const std::shared_ptr<const VideoFrame>&)>;

    virtual ~VideoInput() = default;

    // The device's name; empty when it has none.
    virtual std::string name() const = 0;
    virtual CameraPosition position() const { return CameraPosition::Unspecified; }
    // The sizes the device captures natively (rates as the device reports
    // them, 0 when unknown), in the device's order.
    virtual std::vector<VideoMode> modes() = 0;
    // Starts capturing at mode (one of modes(), the rate a cap); false when
    // capture cannot run. A running capture is stopped first.
    virtual bool start(const VideoMode& mode, FrameListener listener) = 0;
    // Stops capturing; no listener call runs once it returns.
    virtual void stop() = 0;
    virtual bool running() const = 0;

    // The newest frame captured since start, or null.
    std::shared_ptr<const VideoFrame> latestFrame() const
    {
        std::lock_guard<std::mutex> guard(m_slotLock);
        return m_latest;
    }

protected:
    // Replaces the slot's frame (capture thread).
    void keepFrame(std::shared_ptr<const VideoFrame> frame)
    {
        std::lock_guard<std::mutex> guard(m_slotLock);
        m_latest = std::move(frame);
    }
    void clearFrame() { keepFrame(nullptr); }

private:
    mutable std::mutex m_slotLock;
    std::shared_ptr<const VideoFrame> m_latest;
};

// The backend in force: the argument, else ZINTH_VIDEO, else "v4l2".
std::string videoInputBackend(const char* backend = nullptr);
// The cameras of a backend: the synthetic backend lists one camera, V4L2
// what the machine has (possibly none). Unknown backends list none.
std::vector<std::string> listVideoInputs(const char* backend = nullptr);
// An input for the camera at index of that backend's list, or null.
std::unique_ptr<VideoInput> createVideoInput(int32_t index, const char* backend = nullptr);

}  // namespace host
