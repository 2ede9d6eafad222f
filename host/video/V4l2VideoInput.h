// V4l2VideoInput: a V4L2 capture device opened through libv4l2, which
// converts the device's own pixel formats. Native modes are the discrete
// frame sizes the device lists for each of its formats (VIDIOC_ENUM_FMT,
// VIDIOC_ENUM_FRAMESIZES), without repeats. Capture asks for BGR24 (which
// libv4l2 can always produce) and widens each frame to BGRA on the capture
// thread, which reads with a short poll so that stop is prompt.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "host/video/VideoInput.h"

namespace host {

class V4l2VideoInput : public VideoInput {
public:
    explicit V4l2VideoInput(std::string devicePath);
    ~V4l2VideoInput() override;

    std::string name() const override { return m_name; }
    std::vector<VideoMode> modes() override;
    bool start(const VideoMode& mode, FrameListener listener) override;
    void stop() override;
    bool running() const override { return m_running.load(); }

    const std::string& devicePath() const { return m_path; }
    // The device's card name, or empty when it is not a capture device.
    static std::string probe(const std::string& devicePath);
    // The capture devices among /dev/video0 .. /dev/video63.
    static std::vector<std::string> devicePaths();
    // A BGRA frame of the whole rows among the first `got` bytes of a BGR24
    // image of width x height at bytesPerRow (fewer rows than height when
    // the read was short; none for a size that makes no sense).
    static std::shared_ptr<VideoFrame> widenBgr24(const uint8_t* raw, size_t got, int32_t width, int32_t height,
                                                  int32_t bytesPerRow, uint64_t sequence);

private:
    void captureLoop(FrameListener listener, int32_t width, int32_t height, int32_t bytesPerRow, uint32_t imageBytes);

    std::string m_path;
    std::string m_name;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
};

}  // namespace host
