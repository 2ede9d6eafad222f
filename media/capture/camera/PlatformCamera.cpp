#include "media/capture/camera/PlatformCamera.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "player/classic/model/ScriptAtom.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"

namespace {

struct CameraLockScope {
    explicit CameraLockScope(PlatformCriticalSection& section) : section(section) { section.enter(); }
    ~CameraLockScope() { section.leave(); }
    PlatformCriticalSection& section;
};

#if defined(__x86_64__)
// Eight pixels at a time where the processor has AVX2: one cross-lane
// permutation reverses a register of pixels. Answers the pixels done.
__attribute__((target("avx2"))) int32_t copyMirroredWide(uint8_t* out, const uint8_t* in, int32_t count)
{
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + static_cast<size_t>(count - i - 8) * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(i) * 4),
                            _mm256_permutevar8x32_epi32(v, reverse));
    }
    return i;
}

bool hasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

// Copies count 4-byte pixels from in to out, last pixel first.
void copyMirrored(uint8_t* out, const uint8_t* in, int32_t count)
{
    int32_t i = 0;
#if defined(__x86_64__)
    if (hasAvx2())
        i = copyMirroredWide(out, in, count);
#endif
#if defined(__SSE2__)
    // Four pixels at a time: load the four that end at the mirrored
    // position and reverse their order within the register.
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<size_t>(count - i - 4) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(i) * 4), _mm_shuffle_epi32(v, 0x1B));
    }
#endif
    for (; i < count; ++i)
        std::memcpy(out + static_cast<size_t>(i) * 4, in + static_cast<size_t>(count - 1 - i) * 4, 4);
}

}  // namespace

// ---------------------------------------------------------------- camera

PlatformCamera::PlatformCamera(PlatformCameraManager* manager, std::unique_ptr<CoreCamera> core,
                               std::unique_ptr<host::VideoInput> input)
    : m_manager(manager), m_input(std::move(input)), m_core(std::move(core))
{
}

PlatformCamera::~PlatformCamera()
{
    // The input's thread ends before the CoreCamera it reports to goes.
    CameraLockScope lock(m_lock);
    stopSession();
}

Krgc::EntryLock* PlatformCamera::entryLock() const { return m_manager ? &m_manager->entryLock() : nullptr; }

void PlatformCamera::listNativeModes(const CaptureMode& request)
{
    CameraLockScope lock(m_lock);
    if (!m_core->nativeModes.empty()) {
        for (CaptureMode& mode : m_core->nativeModes)
            mode.fps = request.fps;
        return;
    }
    if (!m_input)
        return;
    int32_t rate = request.fps > 1000 ? 1000 : (request.fps < 0 ? 15 : request.fps);
    for (const host::VideoMode& native : m_input->modes()) {
        if (native.width <= 0 || native.height <= 0)
            continue;
        CaptureMode mode;
        mode.width = native.width;
        mode.height = native.height;
        mode.fps = rate;
        m_core->nativeModes.push_back(mode);
    }
}

CaptureMode PlatformCamera::copyCaptureMode(const CaptureMode& mode) const
{
    CaptureMode copy;
    copy.width = mode.width;
    copy.height = mode.height;
    copy.fps = mode.fps;
    copy.favorArea = mode.favorArea;
    return copy;
}

void PlatformCamera::yieldToCapture() { sched_yield(); }

void PlatformCamera::startSession()
{
    CameraLockScope lock(m_lock);
    if (!m_input || m_running.load() || m_suspended)
        return;
    updateOrientation();
    if (m_manager)
        m_manager->suspendOthers(this);
    if (!m_core->hasChosenMode) {
        stop();
        return;
    }
    // The native mode of the chosen size; the rate caps the device's.
    host::VideoMode mode {m_core->chosenMode.width, m_core->chosenMode.height, m_core->chosenMode.fps};
    bool started = m_input->start(mode, [this](const std::shared_ptr<const host::VideoFrame>& frame) {
        onFrame(frame);
    });
    if (!started) {
        stop();
        return;
    }
    m_running.store(true);
}

void PlatformCamera::stopSession()
{
    CameraLockScope lock(m_lock);
    m_running.store(false);
    if (m_input)
        m_input->stop();
    m_flipRows = false;
    m_mirror = false;
    m_orientationFixed = false;
    m_lastOrientation = 0;
}

void PlatformCamera::suspend()
{
    CameraLockScope lock(m_lock);
    if (m_running.load() && !m_suspended) {
        stopSession();
        m_suspended = true;
    }
}

void PlatformCamera::resume()
{
    CameraLockScope lock(m_lock);
    if (m_suspended) {
        m_suspended = false;
        startSession();
    }
}

void PlatformCamera::stop()
{
    CameraLockScope lock(m_lock);
    m_suspended = false;
    if (m_running.load()) {
        stopSession();
        if (m_manager)
            m_manager->resumeAnother(this);
    }
}

void PlatformCamera::onFrame(const std::shared_ptr<const host::VideoFrame>& frame)
{
    // No camera lock here: the session's stop waits for this thread to end
    // while holding it. The input's slot already holds the frame.
    if (!frame || !m_running.load())
        return;
    if (frame->format == host::kVideoFormatBGRA)
        m_core->frameArrived(true);
}

void PlatformCamera::updateOrientation()
{
    CameraLockScope lock(m_lock);
    if (m_orientationFixed)
        return;
    int32_t candidate = 0;
    if (orientationMode == 1) {
        int32_t orientation = m_manager ? m_manager->stageOrientation() : 1;
        if (orientation == m_lastOrientation || orientation < 1 || orientation > 4)
            return;
        candidate = orientation;
    } else {
        m_orientationFixed = true;
    }
    m_mirror = false;
    host::CameraPosition position = m_input ? m_input->position() : host::CameraPosition::Unspecified;
    m_flipRows = position != host::CameraPosition::Front;
    if (m_orientationFixed)
        return;
    m_lastOrientation = candidate;
    if (candidate == 2 || candidate == 4) {
        m_flipRows = !m_flipRows;
        m_mirror = !m_mirror;
    }
}

bool PlatformCamera::copyFrame()
{
    CameraLockScope lock(m_lock);
    if (!m_input)
        return false;
    std::shared_ptr<const host::VideoFrame> frame = m_input->latestFrame();
    if (!frame || frame->format != host::kVideoFormatBGRA)
        return false;
    CoreCamera& core = *m_core;
    if (!core.frameBuffer || core.width <= 0 || core.height <= 0)
        return false;
    const int32_t sourceWidth = frame->width;
    const int32_t sourceHeight = frame->height;
    const int32_t sourceStride = frame->bytesPerRow;
    if (sourceWidth <= 0 || sourceHeight <= 0 || sourceStride < 4)
        return false;
    // A truncated frame (fewer bytes than its rows need) is not copied: the
    // buffer keeps the previous picture.
    if (frame->bytes.size() < static_cast<size_t>(sourceHeight) * static_cast<size_t>(sourceStride))
        return false;
    core.bytesPerPixel = 4;
    const int32_t targetWidth = core.width;
    const int32_t targetHeight = core.height;
    const int32_t targetStride = targetWidth * 4;

    // Centre the smaller picture in the larger one.
    int32_t sourceX = 0, targetX = 0, sourceY = 0, targetY = 0;
    if (sourceWidth > targetWidth)
        sourceX = (sourceWidth - targetWidth) / 2 * 4;
    else
        targetX = (targetWidth - sourceWidth) / 2 * 4;
    if (sourceHeight > targetHeight)
        sourceY = (sourceHeight - targetHeight) / 2;
    else
        targetY = (targetHeight - sourceHeight) / 2;

    updateOrientation();

    const int32_t rows = std::min(sourceHeight - sourceY, targetHeight - targetY);
    int32_t rowBytes = std::min(std::min(sourceStride, sourceWidth * 4) - sourceX, targetStride - targetX);
    rowBytes &= ~3;
    if (rows <= 0 || rowBytes <= 0)
        return false;
    const uint8_t* source = frame->bytes.data() + static_cast<size_t>(sourceY) * sourceStride + sourceX;
    uint8_t* target = core.frameBuffer + static_cast<size_t>(targetY) * targetStride + targetX;
    const int32_t pixels = rowBytes / 4;

    if (sourceStride == targetStride && sourceX == 0 && targetX == 0 && rowBytes == targetStride &&
        m_flipRows == m_mirror) {
        // One block: as it is, or reversed pixel by pixel (both flips).
        if (!m_flipRows)
            std::memcpy(target, source, static_cast<size_t>(rows) * rowBytes);
        else
            copyMirrored(target, source, rows * pixels);
        return true;
    }
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = source + static_cast<size_t>(m_flipRows ? rows - 1 - y : y) * sourceStride;
        uint8_t* out = target + static_cast<size_t>(y) * targetStride;
        if (m_mirror)
            copyMirrored(out, in, pixels);
        else
            std::memcpy(out, in, static_cast<size_t>(rowBytes));
    }
    return true;
}

void PlatformCamera::drawFrame(const uint8_t* frameBuffer, SBitmapCore* bitmap)
{
    CameraLockScope lock(m_lock);
    if (!bitmap || !frameBuffer || bitmap->kind == kVideoFrame)
        return;
    const CoreCamera& core = *m_core;
    if (core.width <= 0 || core.height <= 0)
        return;
    bitmap->lockBits(false);
    bitmap->ensurePixels();
    if (bitmap->lockedPixels) {
        const int32_t stride = bitmap->rowBytes < 0 ? -bitmap->rowBytes : bitmap->rowBytes;
        const int32_t rows = std::min(core.height, bitmap->m_height);
        const size_t bytes = static_cast<size_t>(
            std::min<int64_t>(int64_t {core.width} * core.bytesPerPixel, stride));
        const size_t sourceStride = static_cast<size_t>(core.width) * core.bytesPerPixel;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(bitmap->lockedRow(y), frameBuffer + static_cast<size_t>(core.height - 1 - y) * sourceStride,
                        bytes);
    }
    bitmap->unlockBits();
    bitmap->markChanged(SRECT {0, bitmap->m_width, 0, bitmap->m_height});
}

std::string PlatformCamera::name() const
{
    std::string deviceName = m_input ? m_input->name() : std::string();
    return deviceName.empty() ? std::string(kDefaultName) : deviceName;
}

void PlatformCamera::getName(ClassicPlayer* player, ScriptAtom* out) const
{
    out->setCString(player, name().c_str(), 6);
}

// ---------------------------------------------------------------- manager

PlatformCameraManager::PlatformCameraManager(Krgc::EntryLock& entry, DeviceSource devices, FrameRateStats::Clock clock)
    : m_entry(entry), m_devices(devices ? std::move(devices) : hostDevices()), m_clock(std::move(clock))
{
}

PlatformCameraManager::~PlatformCameraManager()
{
    CameraLockScope lock(m_lock);
    m_list.clear();
}

PlatformCameraManager::DeviceSource PlatformCameraManager::hostDevices(const char* backend)
{
    std::string kind = host::videoInputBackend(backend);
    return [kind] {
        std::vector<std::unique_ptr<host::VideoInput>> inputs;
        size_t n = host::listVideoInputs(kind.c_str()).size();
        for (size_t i = 0; i < n; ++i) {
            if (auto input = host::createVideoInput(static_cast<int32_t>(i), kind.c_str()))
                inputs.push_back(std::move(input));
        }
        return inputs;
    };
}

void PlatformCameraManager::enumerate()
{
    CameraLockScope lock(m_lock);
    enumerateLocked();
}

void PlatformCameraManager::enumerateLocked()
{
    if (m_count != 0)
        return;
    for (std::unique_ptr<host::VideoInput>& input : m_devices()) {
        auto core = std::make_unique<CoreCamera>(std::to_string(m_count), m_clock);
        CoreCamera* corePointer = core.get();
        m_list.push_back(std::make_unique<PlatformCamera>(this, std::move(core), std::move(input)));
        corePointer->attachPlatformCamera(m_list.back().get());
        ++m_count;
    }
}

CoreCamera* PlatformCameraManager::findCoreCamera(const std::string& index)
{
    CameraLockScope lock(m_lock);
    enumerateLocked();
    if (index == "-1")
        return nullptr;  // a vanished camera is never found by index
    for (const auto& camera : m_list) {
        if (camera->coreCamera()->index == index)
            return camera->coreCamera();
    }
    return nullptr;
}

std::vector<std::unique_ptr<PlatformCamera>> PlatformCameraManager::rescan()
{
    CameraLockScope lock(m_lock);
    std::vector<std::unique_ptr<PlatformCamera>> old = std::move(m_list);
    m_list.clear();
    m_count = 0;
    enumerateLocked();
    std::vector<std::unique_ptr<PlatformCamera>> fresh = std::move(m_list);
    std::vector<std::unique_ptr<PlatformCamera>> result;
    std::vector<std::unique_ptr<PlatformCamera>> replaced;
    for (std::unique_ptr<PlatformCamera>& camera : fresh) {
        std::string name = camera->name();
        auto match = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<PlatformCamera>& o) {
            return o && o->coreCamera()->index != "-1" && o->name() == name;
        });
        if (match != old.end()) {
            (*match)->coreCamera()->index = camera->coreCamera()->index;
            result.push_back(std::move(*match));
            replaced.push_back(std::move(camera));
        } else {
            result.push_back(std::move(camera));
        }
    }
    replaced.clear();
    m_list = std::move(result);
    std::vector<std::unique_ptr<PlatformCamera>> leftover;
    for (std::unique_ptr<PlatformCamera>& o : old) {
        if (o)
            leftover.push_back(std::move(o));
    }
    return leftover;
}

void PlatformCameraManager::keepDetachedCamera(std::unique_ptr<PlatformCamera> camera)
{
    if (!camera)
        return;
    CameraLockScope lock(m_lock);
    camera->coreCamera()->index = "-1";
    m_list.push_back(std::move(camera));
}

void PlatformCameraManager::suspendOthers(PlatformCamera* except)
{
    CameraLockScope lock(m_lock);
    for (const auto& camera : m_list) {
        if (camera.get() != except)
            camera->suspend();
    }
}

void PlatformCameraManager::resumeAnother(PlatformCamera* except)
{
    CameraLockScope lock(m_lock);
    for (const auto& camera : m_list) {
        if (camera.get() != except && camera->suspended()) {
            camera->resume();
            return;
        }
    }
}

std::vector<PlatformCamera*> PlatformCameraManager::cameras()
{
    CameraLockScope lock(m_lock);
    std::vector<PlatformCamera*> result;
    for (const auto& camera : m_list)
        result.push_back(camera.get());
    return result;
}

PlatformCamera* PlatformCameraManager::cameraOf(const CoreCamera* core)
{
    CameraLockScope lock(m_lock);
    for (const auto& camera : m_list) {
        if (camera->coreCamera() == core)
            return camera.get();
    }
    return nullptr;
}
