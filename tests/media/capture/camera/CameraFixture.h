// A camera manager over synthetic cameras that deliver only when the test
// asks (deliverDue) on a virtual clock that the test advances; pacing and
// the synthetic frames read the same clock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/video/SyntheticVideoInput.h"
#include "media/capture/camera/PlatformCamera.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "vm/gc/EntryLock.h"

namespace camera_fixture {

struct VirtualClock {
    std::atomic<uint64_t> ms {1000};
    void advance(uint64_t d) { ms.fetch_add(d); }
};

struct DeviceSpec {
    std::string name = host::kSyntheticCameraName;
    host::CameraPosition position = host::CameraPosition::Front;
    std::vector<host::VideoMode> modes = host::SyntheticVideoInput::defaultModes();
};

// Synthetic inputs of the devices that deliver when asked (deliverDue), on
// the given clock.
inline std::vector<std::unique_ptr<host::VideoInput>> syntheticInputs(const std::vector<DeviceSpec>& devices,
                                                                      const std::function<uint64_t()>& clock)
{
    std::vector<std::unique_ptr<host::VideoInput>> inputs;
    for (const DeviceSpec& spec : devices) {
        host::SyntheticVideoInput::Options options;
        options.name = spec.name;
        options.position = spec.position;
        options.modes = spec.modes;
        options.clock = clock;
        options.ownThread = false;
        inputs.push_back(std::make_unique<host::SyntheticVideoInput>(std::move(options)));
    }
    return inputs;
}

class CameraRig {
public:
    // Capture threads enter the runtime only while a page heap exists:
    // withHeap false leaves it out.
    explicit CameraRig(std::vector<DeviceSpec> devices = {DeviceSpec {}}, bool withHeap = true)
        : m_specs(std::move(devices))
    {
        if (withHeap)
            heap.emplace();
        manager = std::make_unique<PlatformCameraManager>(
            entry, [this] { return makeInputs(); }, [this] { return static_cast<uint32_t>(clock.ms.load()); });
        manager->enumerate();
    }

    // Changes the devices a later rescan finds.
    void setDevices(std::vector<DeviceSpec> devices) { m_specs = std::move(devices); }

    PlatformCamera* camera(size_t i) { return manager->cameras().at(i); }
    CoreCamera* core(size_t i) { return camera(i)->coreCamera(); }
    host::SyntheticVideoInput* input(size_t i) { return static_cast<host::SyntheticVideoInput*>(camera(i)->input()); }

    // Advances the clock by ms and delivers what fell due on camera i.
    int step(size_t i, uint64_t ms)
    {
        clock.advance(ms);
        return input(i)->deliverDue();
    }

    // Copies the newest frame under the buffer guard, as a tick does.
    bool copy(size_t i)
    {
        CoreCamera::FrameBufferGuard guard(core(i));
        return guard.acquired() && core(i)->frameBuffer && camera(i)->copyFrame();
    }

    std::optional<PageHeapScope> heap;
    VirtualClock clock;
    Krgc::EntryLock entry;
    std::unique_ptr<PlatformCameraManager> manager;

private:
    std::vector<std::unique_ptr<host::VideoInput>> makeInputs()
    {
        return syntheticInputs(m_specs, [this] { return clock.ms.load(); });
    }

    std::vector<DeviceSpec> m_specs;
};

}  // namespace camera_fixture
