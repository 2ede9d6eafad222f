#include "media/capture/camera/CoreCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/capture/camera/PlatformCamera.h"
#include "player/core/CorePlayer.h"
#include "vm/gc/EntryLock.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

namespace {

struct SettingsScope {
    explicit SettingsScope(PlatformCriticalSection& section) : section(section) { section.enter(); }
    ~SettingsScope() { section.leave(); }
    PlatformCriticalSection& section;
};

int32_t clampInt(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// A size pass when the request favours the area and k is 0, or favours
// the rate and k is 1.
bool isSizePass(const CaptureMode& request, int32_t k) { return (request.favorArea != 0) == (k == 0); }

int32_t roundHalfUp(float v) { return static_cast<int32_t>(v + 0.5f); }

}  // namespace

CroppedSize cropToAspect(const CaptureMode& mode, const CaptureMode& request)
{
    float requestRatio = static_cast<float>(request.width) / static_cast<float>(request.height);
    float modeRatio = static_cast<float>(mode.width) / static_cast<float>(mode.height);
    CroppedSize size {mode.width, mode.height, 0};
    if (requestRatio > modeRatio)
        size.height = roundHalfUp(static_cast<float>(mode.width) / requestRatio);
    else if (requestRatio < modeRatio)
        size.width = roundHalfUp(static_cast<float>(mode.height) * requestRatio);
    size.area = static_cast<float>(size.width) * static_cast<float>(size.height);
    return size;
}

float scoreCaptureMode(const CaptureMode& mode, const CaptureMode& request, int32_t k)
{
    if (isSizePass(request, k)) {
        float requested = static_cast<float>(request.width) * static_cast<float>(request.height);
        if (!(requested > 0))
            requested = 1;
        float a = cropToAspect(mode, request).area * 100.0f / requested;
        if (a >= 100 && a <= 133)
            return a - 100;
        if (a >= 75 && a < 100)
            return a - 41;
        if (a <= 74)
            return 133 - a;
        return a - 75;
    }
    float r = static_cast<float>(mode.fps) * 100.0f / static_cast<float>(std::max(request.fps, 1));
    return r >= 100 ? 0.0f : 100.0f - r;
}

CoreCamera::CoreCamera(const std::string& indexText, FrameRateStats::Clock clock)
    : index(indexText), arrivals(std::move(clock))
{
}

CoreCamera::~CoreCamera()
{
    if (ownsBuffer)
        std::free(frameBuffer);
    frameBuffer = nullptr;
}

CoreCamera::FrameBufferGuard::FrameBufferGuard(CoreCamera* camera) : m_camera(camera)
{
    m_camera->m_bufferLock.enter();
    if (!m_camera->m_bufferBusy) {
        m_camera->m_bufferBusy = true;
        m_acquired = true;
    }
    m_camera->m_bufferLock.leave();
}

CoreCamera::FrameBufferGuard::~FrameBufferGuard()
{
    if (!m_acquired)
        return;
    m_camera->m_bufferLock.enter();
    m_camera->m_bufferBusy = false;
    m_camera->m_bufferLock.leave();
}

void CoreCamera::attachPlatformCamera(PlatformCamera* platformCamera)
{
    platform = platformCamera;
    setMode(160, 120, 15.0, true);
    setQuality(16384, 0);
    setMotionLevel(50, -1);
    setKeyFrameInterval(15);
    setLoopback(false);
    if (platform)
        platform->stop();
}

void CoreCamera::setMode(int32_t requestWidth, int32_t requestHeight, double requestFps, bool favorArea)
{
    SettingsScope settings(m_settingsLock);
    stopCapturing();
    ++modeGeneration;
    FrameBufferGuard guard(this);
    if (!guard.acquired())
        return;
    CaptureMode request;
    request.width = clampInt(requestWidth, 1, 10000);
    request.height = clampInt(requestHeight, 1, 10000);
    double clampedFps = std::isnan(requestFps) ? 0 : std::min(std::max(requestFps, 0.0), 10000.0);
    request.fps = static_cast<int32_t>(clampedFps + 0.5);
    request.favorArea = favorArea ? 1 : 0;
    if (platform)
        platform->listNativeModes(request);
    if (nativeModes.empty())
        return;
    for (CaptureMode& mode : nativeModes)
        mode.excluded = 0;
    const CaptureMode* best = nullptr;
    for (int32_t pass = 0; pass < 4; ++pass) {
        int32_t k = pass % 2;
        const CaptureMode* passBest = nullptr;
        float bestScore = 0;
        for (const CaptureMode& mode : nativeModes) {
            if (mode.excluded)
                continue;
            float score = scoreCaptureMode(mode, request, k);
            if (!passBest || score < bestScore) {
                passBest = &mode;
                bestScore = score;
            }
        }
        if (passBest)
            best = passBest;
        if (pass == 3 || !passBest)
            break;
        float threshold = bestScore;
        if (pass < 2)
            threshold = std::max(threshold, isSizePass(request, k) ? 58.0f : 20.0f);
        for (CaptureMode& mode : nativeModes) {
            if (!mode.excluded && static_cast<double>(scoreCaptureMode(mode, request, k)) > threshold + 0.001)
                mode.excluded = 1;
        }
    }
    if (!best)
        best = &nativeModes.front();
    CroppedSize size = cropToAspect(*best, request);
    if (request.width < size.width) {
        size.width = request.width;
        size.height = request.height;
    }
    double chosenFps = best->fps <= clampedFps ? best->fps : clampedFps;
    fps = chosenFps;
    captureFps.store(chosenFps);
    chosenMode = platform ? platform->copyCaptureMode(*best) : *best;
    hasChosenMode = true;
    width = size.width;
    height = size.height;
    arrivals.clear();
}

void CoreCamera::setQuality(int32_t newBandwidth, int32_t newQuality)
{
    SettingsScope settings(m_settingsLock);
    newBandwidth = std::max(newBandwidth, 0);
    newQuality = clampInt(newQuality, 0, 100);
    if (newBandwidth == 0 && newQuality == 0)
        return;
    bandwidth = newBandwidth;
    quality = newQuality;
}

void CoreCamera::setKeyFrameInterval(int32_t n)
{
    SettingsScope settings(m_settingsLock);
    keyFrameInterval = clampInt(n, 1, 48);
}

void CoreCamera::setMotionLevel(int32_t level, int32_t timeout)
{
    SettingsScope settings(m_settingsLock);
    motionLevel = clampInt(level, 0, 100);
    if (timeout == -1)
        timeout = 2000;
    else if (timeout < 0 || timeout == INT32_MAX)
        timeout = 0;
    motionTimeout = timeout;
}

void CoreCamera::setLoopback(bool flag)
{
    SettingsScope settings(m_settingsLock);
    loopback = flag;
}

void CoreCamera::addUsers(int32_t delta)
{
    SettingsScope settings(m_settingsLock);
    users += delta;
    if (nativeModes.empty())
        return;
    if (users < 1)
        stopCapturing();
    else
        ensureCapturing();
}

void CoreCamera::ensureCapturing()
{
    SettingsScope settings(m_settingsLock);
    if (capturing)
        return;
    if (platform)
        platform->prepare();
    startCapture();
    capturing = true;
}

void CoreCamera::stopCapturing()
{
    SettingsScope settings(m_settingsLock);
    if (!capturing)
        return;
    capturing = false;
    stopCapture();
    if (platform)
        platform->stop();
}

void CoreCamera::startCapture()
{
    {
        FrameBufferGuard guard(this);
        if (guard.acquired()) {
            // Cleared under the guard: the capture thread paces with them.
            arrivals.clear();
            if (ownsBuffer)
                std::free(frameBuffer);
            frameBuffer = nullptr;
            ownsBuffer = true;
            if (width > 0 && height > 0)
                frameBuffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
        }
    }
    if (platform)
        platform->startSession();
}

void CoreCamera::stopCapture()
{
    if (platform)
        platform->stop();
    FrameBufferGuard guard(this);
    if (!guard.acquired())
        return;
    if (ownsBuffer)
        std::free(frameBuffer);
    frameBuffer = nullptr;
    frameStamp.store(0);
}

bool CoreCamera::frameArrived(bool adaptive)
{
    Krgc::EntryLock* entry = platform ? platform->entryLock() : nullptr;
    if (!entry)
        return false;
    entry->lock();
    if (Krgc::GCHeap::mustNotEnter()) {
        entry->unlock();
        return false;
    }
    Krgc::HeapEntryFrame frame;
    entry->unlock();
    bool due = false;
    frame.run([&] {
        FrameBufferGuard guard(this);
        double pace = captureFps.load();
        if (!guard.acquired() || !frameBuffer || !(pace > 0))
            return;
        uint32_t stamp = 0;
        due = arrivals.admitFrame(pace, &stamp);
        if (due)
            frameStamp.store(stamp);
        if (adaptive) {
            int32_t load = platform->captureLoadPercent();
            if (load > 80) {
                if (pace > 5)
                    captureFps.store(pace - 0.5);
            } else if (load <= 69) {
                if (pace < fps)
                    captureFps.store(pace + 0.5);
            }
        } else {
            captureFps.store(fps);
        }
        if (CorePlayer* wake = player.load())
            wake->signalMediaThread();
    });
    return due;
}
