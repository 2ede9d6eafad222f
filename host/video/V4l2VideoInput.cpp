/*
 * Captures from a V4L2 device by reading images into one buffer and widening each into a new
 * frame. The constructor, devicePaths and modes open the device briefly for a query; start opens
 * it again as m_fd, settles the format with the driver and hands the resulting sizes to
 * captureLoop on m_thread. The loop uses m_fd without a lock, so stop must end the thread before
 * it closes the descriptor. The loop can also end by itself on a read error, after which running
 * is false but stop still has to join and close.
 */
#include "host/video/V4l2VideoInput.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

int xioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = v4l2_ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

bool isCaptureDevice(int fd, std::string* card)
{
    v4l2_capability caps {};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) != 0)
        return false;
    // On a device with several nodes, capabilities covers them all and device_caps this node
    // alone, so the latter is what rejects a camera's non-capture node.
    uint32_t flags = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(flags & V4L2_CAP_VIDEO_CAPTURE))
        return false;
    // The length is bounded by the array in case the card name fills it without a terminating
    // zero.
    if (card)
        card->assign(reinterpret_cast<const char*>(caps.card), strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
    return true;
}

// Frames this large or larger are refused: a device answering a silly size
// must not make the capture thread allocate without bound.
constexpr int32_t kMaxSide = 16384;

}  // namespace

V4l2VideoInput::V4l2VideoInput(std::string devicePath) : m_path(std::move(devicePath))
{
    m_name = probe(m_path);
}

V4l2VideoInput::~V4l2VideoInput() { stop(); }

std::string V4l2VideoInput::probe(const std::string& devicePath)
{
    int fd = v4l2_open(devicePath.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string card;
    bool capture = isCaptureDevice(fd, &card);
    v4l2_close(fd);
    // The path stands in for a blank card name, because an empty result means no usable capture
    // device.
    return capture ? (card.empty() ? devicePath : card) : std::string();
}

std::vector<std::string> V4l2VideoInput::devicePaths()
{
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i) {
        std::string path = "/dev/video" + std::to_string(i);
        if (!probe(path).empty())
            paths.push_back(path);
    }
    return paths;
}

std::vector<VideoMode> V4l2VideoInput::modes()
{
    std::vector<VideoMode> result;
    int fd = v4l2_open(m_path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return result;
    for (uint32_t f = 0; f < 64; ++f) {
        v4l2_fmtdesc format {};
        format.index = f;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver fails the first index past its list, which ends the loop; the fixed limits
        // hold if it never does.
        if (xioctl(fd, VIDIOC_ENUM_FMT, &format) != 0)
            break;
        for (uint32_t s = 0; s < 256; ++s) {
            v4l2_frmsizeenum size {};
            size.index = s;
            size.pixel_format = format.pixelformat;
            if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            VideoMode mode;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                mode.width = static_cast<int32_t>(size.discrete.width);
                mode.height = static_cast<int32_t>(size.discrete.height);
            } else {
                // A range: its largest size stands for it.
                mode.width = static_cast<int32_t>(size.stepwise.max_width);
                mode.height = static_cast<int32_t>(size.stepwise.max_height);
            }
            if (mode.width <= 0 || mode.height <= 0 || mode.width > kMaxSide || mode.height > kMaxSide)
                continue;
            // The same size can come back under another pixel format; it is listed once, at its
            // first place.
            bool seen = std::any_of(result.begin(), result.end(), [&](const VideoMode& m) {
                return m.width == mode.width && m.height == mode.height;
            });
            if (!seen)
                result.push_back(mode);
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
    v4l2_close(fd);
    return result;
}

bool V4l2VideoInput::start(const VideoMode& mode, FrameListener listener)
{
    stop();
    m_fd = v4l2_open(m_path.c_str(), O_RDWR | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(mode.width);
    format.fmt.pix.height = static_cast<uint32_t>(mode.height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may adjust what it was asked for. Another size is accepted and used from here on;
    // another pixel format is not, since widenBgr24 reads three bytes per pixel.
    if (xioctl(m_fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) {
        v4l2_close(m_fd);
        m_fd = -1;
        return false;
    }
    int32_t width = static_cast<int32_t>(format.fmt.pix.width);
    int32_t height = static_cast<int32_t>(format.fmt.pix.height);
    int32_t bytesPerRow = static_cast<int32_t>(format.fmt.pix.bytesperline);
    // A row length of zero, or one too small, is replaced by the packed one: 640 pixels take 1920
    // bytes.
    if (bytesPerRow < width * 3)
        bytesPerRow = width * 3;
    uint32_t imageBytes = std::max<uint32_t>(format.fmt.pix.sizeimage, static_cast<uint32_t>(bytesPerRow) * height);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        v4l2_close(m_fd);
        m_fd = -1;
        return false;
    }
    // The interval is in seconds per frame, so 30 fps is asked for as 1/30. Without a rate the
    // device keeps its own.
    if (mode.fps > 0) {
        v4l2_streamparm parm {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(mode.fps);
        xioctl(m_fd, VIDIOC_S_PARM, &parm);  // a refusal keeps the device's rate
    }
    clearFrame();
    // stop left this flag set, and the new thread would leave its loop at once. Both flags are
    // settled before the thread starts, because captureLoop clears m_running when it ends.
    m_stop.store(false);
    m_running.store(true);
    m_thread = std::thread(
        [this, listener = std::move(listener), width, height, bytesPerRow, imageBytes]() mutable {
            captureLoop(std::move(listener), width, height, bytesPerRow, imageBytes);
        });
    return true;
}

void V4l2VideoInput::captureLoop(FrameListener listener, int32_t width, int32_t height, int32_t bytesPerRow,
                                 uint32_t imageBytes)
{
    std::vector<uint8_t> raw(imageBytes);
    uint64_t sequence = 0;
    while (!m_stop.load()) {
        pollfd waiting {m_fd, POLLIN, 0};
        // The timeout bounds how long an idle device keeps the loop from seeing m_stop, to about
        // 50 ms.
        int ready = poll(&waiting, 1, 50);
        if (ready <= 0)
            continue;
        ssize_t got = v4l2_read(m_fd, raw.data(), raw.size());
        // Nothing to read yet, or an interrupted call, goes back to poll; any other error, such as
        // an unplugged device, ends the capture.
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                break;
            continue;
        }
        auto frame = widenBgr24(raw.data(), static_cast<size_t>(got), width, height, bytesPerRow, sequence++);
        if (!frame)
            continue;
        std::shared_ptr<const VideoFrame> kept = std::move(frame);
        keepFrame(kept);
        if (listener)
            listener(kept);
    }
    m_running.store(false);
}

std::shared_ptr<VideoFrame> V4l2VideoInput::widenBgr24(const uint8_t* raw, size_t got, int32_t width, int32_t height,
                                                       int32_t bytesPerRow, uint64_t sequence)
{
    if (!raw || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || bytesPerRow < width * 3)
        return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->bytesPerRow = width * 4;
    frame->format = kVideoFormatBGRA;
    frame->sequence = sequence;
    // Only whole rows that arrived are widened: a short read gives a short
    // frame, which its readers recognise by its size.
    const size_t rows = std::min<size_t>(got / static_cast<size_t>(bytesPerRow), static_cast<size_t>(height));
    // For a 640 x 480 image with 1920-byte rows, 100000 bytes hold 52 whole rows, giving 52 x 2560
    // = 133120 bytes while height stays 480.
    frame->bytes.resize(rows * static_cast<size_t>(frame->bytesPerRow));
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* in = raw + y * static_cast<size_t>(bytesPerRow);
        uint8_t* out = frame->bytes.data() + y * static_cast<size_t>(frame->bytesPerRow);
        for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    }
    return frame;
}

void V4l2VideoInput::stop()
{
    m_stop.store(true);
    // Still joinable when the loop ended by itself. The listener must not call stop or start, as
    // its thread would join itself.
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0) {
        v4l2_close(m_fd);
        m_fd = -1;
    }
    m_running.store(false);
}

}  // namespace host
