// CoreCamera: the platform-neutral state of one physical camera, shared by
// every camera instance of every player that uses the device: the settings
// with their clamps and defaults, the choice of a capture mode among the
// device's native modes, the user count that starts and stops capture, the
// frame buffer with its try-lock guard, and the pacing of frame arrivals on
// the capture thread.
//
// Settings, users and the capture lifecycle run on the main thread under the
// settings lock (recursive). The frame buffer is shared by the capture
// thread (pacing only: no pixel is touched there), the main thread's copy
// and drawing, setMode and stopCapture; each takes a FrameBufferGuard and
// skips its work when the buffer is busy, so nobody waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "media/capture/camera/FrameRateStats.h"
#include "vm/gc/PlatformCriticalSection.h"

class CorePlayer;
class PlatformCamera;

// A native capture mode of a device, or a request (favorArea then says
// whether the size matters more than the rate).
struct CaptureMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    uint8_t favorArea = 0;
    uint8_t excluded = 0;  // scratch flag of the mode selection
};

// The largest region of mode with request's aspect ratio.
struct CroppedSize {
    int32_t width;
    int32_t height;
    float area;
};
CroppedSize cropToAspect(const CaptureMode& mode, const CaptureMode& request);
// How badly mode fits request in pass kind k (0 or 1): lower is better.
float scoreCaptureMode(const CaptureMode& mode, const CaptureMode& request, int32_t k);

class CoreCamera {
public:
    explicit CoreCamera(const std::string& index, FrameRateStats::Clock clock = &FrameRateStats::elapsedClock);
    ~CoreCamera();
    CoreCamera(const CoreCamera&) = delete;
    CoreCamera& operator=(const CoreCamera&) = delete;

    // Records the platform camera and applies the defaults: 160 x 120 at 15
    // favouring the size, bandwidth 16384 at quality 0, motion level 50 with
    // a 2000 ms timeout, a key frame every 15 frames, loopback off; then
    // stops the platform camera.
    void attachPlatformCamera(PlatformCamera* platform);

    void setMode(int32_t width, int32_t height, double fps, bool favorArea);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setKeyFrameInterval(int32_t n);
    void setMotionLevel(int32_t level, int32_t timeout);
    void setLoopback(bool flag);

    // users += delta, then (with native modes) capture stops below 1 user
    // and is ensured otherwise.
    void addUsers(int32_t delta);
    void ensureCapturing();
    void stopCapturing();
    void startCapture();
    void stopCapture();

    // The capture thread's notice of a new pixel buffer: whether the frame
    // was admitted by the pacing.
    bool frameArrived(bool adaptive);

    // The try-lock of the frame buffer.
    class FrameBufferGuard {
    public:
        explicit FrameBufferGuard(CoreCamera* camera);
        ~FrameBufferGuard();
        FrameBufferGuard(const FrameBufferGuard&) = delete;
        FrameBufferGuard& operator=(const FrameBufferGuard&) = delete;
        bool acquired() const { return m_acquired; }

    private:
        bool m_acquired = false;
        CoreCamera* m_camera;
    };

    PlatformCriticalSection& settingsLock() { return m_settingsLock; }

    // The player woken when a frame arrives (set by the camera instances).
    std::atomic<CorePlayer*> player {nullptr};
    // "0", "1", ...; "-1" once the device has gone.
    std::string index;
    bool capturing = false;
    int32_t keyFrameInterval = 0;
    int32_t bandwidth = 0;
    int32_t motionLevel = 0;
    int32_t motionTimeout = 0;
    int32_t quality = 0;
    bool loopback = false;
    uint8_t codec = 2;  // Sorenson H.263
    int32_t users = 0;
    int32_t modeGeneration = 0;
    std::vector<CaptureMode> nativeModes;
    CaptureMode chosenMode;
    bool hasChosenMode = false;
    int32_t width = -1;
    int32_t height = -1;
    double fps = -1.0;
    // The rate arrival pacing uses; read and adapted on the capture thread.
    std::atomic<double> captureFps {0};
    FrameRateStats arrivals;
    // The elapsed-clock time of the last admitted frame; 0 when none.
    std::atomic<uint32_t> frameStamp {0};
    uint8_t* frameBuffer = nullptr;
    int32_t bytesPerPixel = 3;
    bool ownsBuffer = true;
    PlatformCamera* platform = nullptr;

private:
    PlatformCriticalSection m_settingsLock;
    PlatformCriticalSection m_bufferLock;
    bool m_bufferBusy = false;
};
