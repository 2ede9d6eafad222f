// The cameras a core player makes, over synthetic devices that deliver only
// when the test asks, on a virtual clock the test advances; while the source
// lives the process's elapsed clock follows the same virtual time (so the
// cameras' rates and activity times are the test's). Installing the source
// makes every player's cameras made afterwards (until the source goes) find
// these devices; the player's own cameras are reached through the player.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/video/SyntheticVideoInput.h"
#include "tests/media/capture/camera/CameraFixture.h"
#include "media/capture/camera/CameraPlayerLink.h"
#include "media/capture/camera/PlatformCamera.h"
#include "player/core/CorePlayer.h"
#include "vm/core/ElapsedClock.h"

namespace camera_fixture {

using SyntheticDevice = DeviceSpec;

class SyntheticCameraSource {
public:
    // driveProcessClock false leaves the elapsed clock to the test (a
    // player fixture's manual clock).
    explicit SyntheticCameraSource(std::vector<SyntheticDevice> devices = {SyntheticDevice {}},
                                   bool driveProcessClock = true)
        : m_devices(std::move(devices)), m_drivesClock(driveProcessClock)
    {
        ms.store(1000);
        if (m_drivesClock) {
            base().store(ElapsedClock::process().microseconds() * 1000);
            ElapsedClock::process().setSource(&virtualNanoseconds);
        }
        installPlayerCameras();
        CorePlayerCameras::setCamerasFactory([this](Krgc::EntryLock& entry) {
            return std::make_unique<PlatformCameraManager>(
                entry, [this] { return makeInputs(); }, [this] { return static_cast<uint32_t>(ms.load()); });
        });
    }
    ~SyntheticCameraSource()
    {
        CorePlayerCameras::setCamerasFactory(nullptr);
        if (m_drivesClock)
            ElapsedClock::process().setSource(nullptr);
    }
    SyntheticCameraSource(const SyntheticCameraSource&) = delete;
    SyntheticCameraSource& operator=(const SyntheticCameraSource&) = delete;

    // The devices a later enumeration or rescan finds.
    void setDevices(std::vector<SyntheticDevice> devices) { m_devices = std::move(devices); }

    static CorePlayerCameras* camerasOf(CorePlayer* player) { return CorePlayerCameras::of(player); }
    static host::SyntheticVideoInput* input(CorePlayer* player, size_t i)
    {
        CorePlayerCameras* cameras = camerasOf(player);
        if (!cameras || i >= cameras->cameras().cameras().size())
            return nullptr;
        return static_cast<host::SyntheticVideoInput*>(cameras->cameras().cameras()[i]->input());
    }
    static CoreCamera* core(CorePlayer* player, size_t i)
    {
        CorePlayerCameras* cameras = camerasOf(player);
        if (!cameras || i >= cameras->cameras().cameras().size())
            return nullptr;
        return cameras->cameras().cameras()[i]->coreCamera();
    }
    // Advances the virtual clock and delivers what fell due on camera i.
    int step(CorePlayer* player, size_t i, uint64_t advanceMs)
    {
        ms.fetch_add(advanceMs);
        host::SyntheticVideoInput* camera = input(player, i);
        return camera ? camera->deliverDue() : 0;
    }

    // The virtual time in milliseconds (one per process: the elapsed clock's
    // source is a plain function).
    static inline std::atomic<uint64_t> ms {1000};

private:
    static std::atomic<uint64_t>& base()
    {
        static std::atomic<uint64_t> nanoseconds {0};
        return nanoseconds;
    }
    static uint64_t virtualNanoseconds() { return base().load() + ms.load() * 1000000ull; }

    std::vector<std::unique_ptr<host::VideoInput>> makeInputs()
    {
        return syntheticInputs(m_devices, [] { return ms.load(); });
    }

    std::vector<SyntheticDevice> m_devices;
    bool m_drivesClock;
};

}  // namespace camera_fixture
