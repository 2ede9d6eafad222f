// A synthetic camera behind the camera natives (a test tool). The manager
// lists devices by name (each with an index text), makes one instance per
// device and security context, and keeps each instance's classic "Camera"
// object. An instance clamps its settings as the capture core does, takes
// them under its lock, and paints frame n (a width x height ARGB picture
// whose every pixel holds n in its low 24 bits) when the test ticks it;
// the measured frame rate is the number of frames of the last 1000 ms of
// the test's clock.
#pragma once

#include "media/capture/camera/CameraControls.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScriptObject;
class SecurityContext;

namespace camera_test {

struct SyntheticDevice {
    std::string name;
    std::string indexText;
};

class SyntheticCameraInstance final : public CameraControl {
public:
    SyntheticCameraInstance(ClassicPlayer* player, const SyntheticDevice& device, SecurityContext* context);
    ~SyntheticCameraInstance() noexcept override;

    CameraSettings settings() override;
    double measuredFrameRate() override;
    int32_t activityLevel() override { return m_activity; }
    void deviceName(ClassicPlayer* player, ScriptAtom* out) override;
    std::string deviceIndexText() override { return m_device.indexText; }
    void setQuality(int32_t bandwidth, int32_t quality) override;
    void setMotionLevel(int32_t level, int32_t timeout) override;
    void setKeyFrameInterval(int32_t interval) override;
    void setLoopback(bool compress) override;
    void setMode(int32_t width, int32_t height, double fps, bool favorArea) override;
    void setScriptObject(Krgc::GCWeakRef* object) override { m_rooted.scriptObject = object; }

    // Paints the next frame at the clock reading (milliseconds).
    void tick(int64_t nowMs);
    uint32_t frameNumber() const { return m_frame; }
    // The last painted frame (width x height words).
    std::vector<uint32_t> lastFrame();
    void setActivity(int32_t level) { m_activity = level; }
    void* scriptObjectReferent() const;

    ::ScriptObject* classicObject() const { return m_classic; }
    SecurityContext* securityContext() const { return m_context; }
    const SyntheticDevice& device() const { return m_device; }

private:
    std::mutex m_lock;
    CameraSettings m_settings;
    SyntheticDevice m_device;
    SecurityContext* m_context;
    ::ScriptObject* m_classic = nullptr;
    struct Rooted {
        Krgc::GCWeakRef* scriptObject = nullptr;
    } m_rooted;
    Krgc::GCRoot m_root;
    std::deque<int64_t> m_frameTimes;
    std::vector<uint32_t> m_pixels;
    uint32_t m_frame = 0;
    int32_t m_activity = -1;
};

class SyntheticCameraManager final : public CameraControlManager {
public:
    SyntheticCameraManager(ClassicPlayer* player, std::vector<SyntheticDevice> devices);
    ~SyntheticCameraManager() override;

    void getCamera(ScriptAtom* out, const char* nameOrNull) override;
    CameraControl* findCameraInstanceForAtom(ScriptAtom object) override;
    void getNames(ScriptAtom* out) override;
    void rescan() override { ++rescans; }

    SyntheticCameraInstance* instance(size_t i) { return i < m_instances.size() ? m_instances[i].get() : nullptr; }
    size_t instanceCount() const { return m_instances.size(); }
    std::vector<SyntheticDevice>& devices() { return m_devices; }
    int rescans = 0;
    int lookups = 0;

private:
    std::vector<SyntheticDevice> m_devices;
    std::vector<std::unique_ptr<SyntheticCameraInstance>> m_instances;
};

}  // namespace camera_test
