/*
 * Simulates cameras for tests. The manager finds a device by name, creates an instance on the
 * first request and hands out its classic object, which later leads back to the instance by
 * pointer comparison. Settings, frame times and pixels share one mutex, taken by the setters, by
 * tick and by the methods that read them. Time comes from the test alone: each tick paints a
 * picture and records the given clock reading, from which the frame rate is measured.
 */
#include "tests/support/camera/SyntheticCamera.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "vm/gc/GCWeakRef.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace camera_test {

namespace {

constexpr uint8_t kClassicCameraKind = 12;

struct CaptureFormat {
    int32_t width;
    int32_t height;
    double fps;
};

// The formats every synthetic device offers.
constexpr CaptureFormat kFormats[] = {{160, 120, 15}, {320, 240, 30}, {640, 480, 30}, {1280, 720, 30}};

}  // namespace

// m_root is given the address and size of m_rooted, which is declared before it and so is built
// first and destroyed last.
SyntheticCameraInstance::SyntheticCameraInstance(ClassicPlayer* player, const SyntheticDevice& device,
                                                 SecurityContext* context)
    : m_device(device), m_context(context), m_root(player->gc(), &m_rooted, sizeof m_rooted)
{
    ::ScriptObject* object = player->newScriptObject(0);
    if (object) {
        // This reference belongs to the instance; the destructor gives it back.
        object->incrementRef();
        object->setNativeData(reinterpret_cast<uintptr_t>(this));
        player->setObjectClassByCString(object, "Camera", false);
        object->setKind(kClassicCameraKind);
        m_classic = object;
    }
    m_pixels.assign(static_cast<size_t>(m_settings.width) * m_settings.height, 0);
}

SyntheticCameraInstance::~SyntheticCameraInstance() noexcept
{
    // Others may still hold the object after the instance is gone, so its native data is cleared
    // before the reference is released. Otherwise it would keep a dangling pointer to this
    // instance.
    if (m_classic) {
        m_classic->setNativeData(0);
        m_classic->decrementRef();
    }
}

CameraSettings SyntheticCameraInstance::settings()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_settings;
}

double SyntheticCameraInstance::measuredFrameRate()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_frameTimes.size() < 2)
        return 0;
    // n readings enclose n - 1 intervals: ticks at 0, 100 and 200 ms give 2 * 1000 / 200 = 10
    // frames a second. Ticks that share one reading have no span and give 0.
    const double spanMs = double(m_frameTimes.back() - m_frameTimes.front());
    return spanMs > 0 ? double(m_frameTimes.size() - 1) * 1000.0 / spanMs : 0;
}

void SyntheticCameraInstance::deviceName(ClassicPlayer* player, ScriptAtom* out)
{
    out->setCString(player, m_device.name.c_str(), 10);
}

void SyntheticCameraInstance::setQuality(int32_t bandwidth, int32_t quality)
{
    std::lock_guard<std::mutex> guard(m_lock);
    quality = std::clamp(quality, 0, 100);
    // Tested after the clamp, so (0, -5) counts as (0, 0) and keeps the earlier settings, while
    // (-1, 50) stores bandwidth 0 and quality 50.
    if (bandwidth <= 0 && quality == 0)
        return;
    m_settings.bandwidth = std::max(bandwidth, 0);
    m_settings.quality = quality;
}

void SyntheticCameraInstance::setMotionLevel(int32_t level, int32_t timeout)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.motionLevel = std::clamp(level, 0, 100);
    if (timeout == -1)
        timeout = 2000;
    else if (timeout < 0 || timeout == INT32_MAX)
        timeout = 0;
    m_settings.motionTimeout = timeout;
}

void SyntheticCameraInstance::setKeyFrameInterval(int32_t interval)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.keyFrameInterval = std::clamp(interval, 1, 48);
}

void SyntheticCameraInstance::setLoopback(bool compress)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.loopback = compress;
}

void SyntheticCameraInstance::setMode(int32_t width, int32_t height, double fps, bool favorArea)
{
    width = std::clamp(width, 1, 10000);
    height = std::clamp(height, 1, 10000);
    // NaN is caught first because clamp would let it through. Every score would then be NaN, none
    // would compare as smaller, and the first format would win for any size.
    fps = std::isnan(fps) ? 0 : std::round(std::clamp(fps, 0.0, 10000.0));
    // The format nearest in area, then in frame rate.
    const CaptureFormat* best = &kFormats[0];
    double bestScore = INFINITY;
    for (const CaptureFormat& format : kFormats) {
        const double area = std::fabs(double(format.width) * format.height - double(width) * height);
        // Area outweighs the rate: 500 x 400 is 107,200 pixels away from 640 x 480 and 123,200
        // from 320 x 240, so 640 x 480 is chosen.
        const double score = area * 1000.0 + std::fabs(format.fps - fps);
        if (score < bestScore) {
            bestScore = score;
            best = &format;
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.width = best->width;
    m_settings.height = best->height;
    // A request for 320 x 240 at 60 is stored as 30, the format's limit; at 12 it stays 12.
    m_settings.fps = std::min(fps, best->fps);
    m_settings.favorArea = favorArea;
    // Resized under the same lock as the settings, so the picture's word count agrees with the
    // stored width and height.
    m_pixels.assign(static_cast<size_t>(best->width) * best->height, 0);
}

void SyntheticCameraInstance::tick(int64_t nowMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_frame;
    std::fill(m_pixels.begin(), m_pixels.end(), 0xFF000000u | (m_frame & 0xFFFFFFu));
    m_frameTimes.push_back(nowMs);
    // A reading exactly 1000 ms old stays: a tick at 2000 drops those below 1000.
    while (!m_frameTimes.empty() && m_frameTimes.front() < nowMs - 1000)
        m_frameTimes.pop_front();
}

std::vector<uint32_t> SyntheticCameraInstance::lastFrame()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pixels;
}

void* SyntheticCameraInstance::scriptObjectReferent() const
{
    return m_rooted.scriptObject ? m_rooted.scriptObject->peek() : nullptr;
}

SyntheticCameraManager::SyntheticCameraManager(ClassicPlayer* player, std::vector<SyntheticDevice> devices)
    : CameraControlManager(player), m_devices(std::move(devices))
{
}

SyntheticCameraManager::~SyntheticCameraManager() = default;

void SyntheticCameraManager::getCamera(ScriptAtom* out, const char* nameOrNull)
{
    out->setNull();
    const SyntheticDevice* device = nullptr;
    for (const SyntheticDevice& d : m_devices) {
        // Without a name the first device is taken; among devices of equal name the first wins
        // too.
        if (!nameOrNull || d.name == nameOrNull) {
            device = &d;
            break;
        }
    }
    if (!device)
        return;
    SecurityContext* context = player()->currentSecurityContext();
    for (auto& instance : m_instances) {
        if (instance->device().name == device->name && instance->securityContext() == context) {
            out->setObject(instance->classicObject());
            return;
        }
    }
    // The vector holds pointers, so its growth does not move an instance, and the address in the
    // classic object's native data stays valid.
    m_instances.push_back(std::make_unique<SyntheticCameraInstance>(player(), *device, context));
    if (m_instances.back()->classicObject())
        out->setObject(m_instances.back()->classicObject());
}

CameraControl* SyntheticCameraManager::findCameraInstanceForAtom(ScriptAtom object)
{
    // Counted before the type check, so lookups with a value that is no object count too.
    ++lookups;
    if (!object.isObject())
        return nullptr;
    for (auto& instance : m_instances) {
        if (instance->classicObject() == object.objectValue())
            return instance.get();
    }
    return nullptr;
}

void SyntheticCameraManager::getNames(ScriptAtom* out)
{
    out->setNewArray(player());
    ::ScriptObject* array = out->toScriptObject();
    for (size_t i = 0; array && i < m_devices.size(); ++i) {
        ScriptAtom name;
        name.setCString(player(), m_devices[i].name.c_str(), 10);
        array->setElement(static_cast<int32_t>(i), name);
    }
}

}  // namespace camera_test
