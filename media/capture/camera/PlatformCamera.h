// The platform side of the cameras over the host's video inputs (V4L2 or
// the synthetic camera). PlatformCameraManager keeps one PlatformCamera per
// device, each owning the CoreCamera that the players' camera instances
// share. A PlatformCamera runs the device's capture session, hears of new
// frames on the input's capture thread (the input keeps the newest frame in
// its slot; nothing is copied there), copies the newest frame into the
// CoreCamera's frame buffer on the main thread with the flips the camera's
// position and the stage orientation ask for, and draws frames into display
// bitmaps. One camera captures at a time: starting one suspends the others,
// and stopping one resumes another suspended camera.
//
// Frames reach the CoreCamera bottom row first (the order the encoder and
// drawFrame expect); the host's frames run top to bottom, so the rows of a
// camera facing away from the user (or of unknown position) are flipped at
// the upright orientation, and a front camera's rows are not.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/video/VideoInput.h"
#include "media/capture/camera/CoreCamera.h"
#include "vm/gc/PlatformCriticalSection.h"

class ClassicPlayer;
class SBitmapCore;
struct ScriptAtom;
class PlatformCameraManager;
namespace Krgc {
class EntryLock;
}

class PlatformCamera {
public:
    // The camera's name when its device gives none.
    static constexpr const char* kDefaultName = "Default Camera";

    PlatformCamera(PlatformCameraManager* manager, std::unique_ptr<CoreCamera> core,
                   std::unique_ptr<host::VideoInput> input);
    ~PlatformCamera();
    PlatformCamera(const PlatformCamera&) = delete;
    PlatformCamera& operator=(const PlatformCamera&) = delete;

    // Fills the CoreCamera's native modes from the device on the first call
    // (each at the request's rate: above 1000 gives 1000, negative 15);
    // later calls give every native mode the request's rate.
    void listNativeModes(const CaptureMode& request);
    CaptureMode copyCaptureMode(const CaptureMode& mode) const;
    void prepare() {}
    // The capture thread's load in percent (1: capture never lags here).
    int32_t captureLoadPercent() const { return 1; }
    // Gives up the processor once before the main thread's frame copy.
    void yieldToCapture();

    void startSession();
    void stopSession();
    void suspend();
    void resume();
    void stop();

    // The capture thread's entry: a frame was kept in the input's slot.
    void onFrame(const std::shared_ptr<const host::VideoFrame>& frame);
    // Copies the newest frame into the CoreCamera's frame buffer (the
    // caller holds its FrameBufferGuard); false when nothing was copied.
    bool copyFrame();
    void updateOrientation();
    // Copies the frame buffer into a display bitmap (rows reversed).
    void drawFrame(const uint8_t* frameBuffer, SBitmapCore* bitmap);

    // The device's name, or "Default Camera".
    std::string name() const;
    // The name as a classic string value.
    void getName(ClassicPlayer* player, ScriptAtom* out) const;

    CoreCamera* coreCamera() const { return m_core.get(); }
    host::VideoInput* input() const { return m_input.get(); }
    PlatformCameraManager* manager() const { return m_manager; }
    Krgc::EntryLock* entryLock() const;
    bool running() const { return m_running.load(); }
    bool suspended() const { return m_suspended; }
    bool flipRows() const { return m_flipRows; }
    bool mirror() const { return m_mirror; }
    // 1 (the flips follow the stage orientation) or any other value, which
    // fixes them at the next update.
    int32_t orientationMode = 1;

private:
    friend class PlatformCameraManager;

    PlatformCameraManager* m_manager;
    std::atomic<bool> m_running {false};
    bool m_suspended = false;
    PlatformCriticalSection m_lock;
    std::unique_ptr<host::VideoInput> m_input;
    bool m_flipRows = false;
    bool m_mirror = false;
    bool m_orientationFixed = false;
    int32_t m_lastOrientation = 0;
    std::unique_ptr<CoreCamera> m_core;
};

class PlatformCameraManager {
public:
    // The devices present now, in the host's order.
    using DeviceSource = std::function<std::vector<std::unique_ptr<host::VideoInput>>()>;
    // The stage's interface orientation (1 to 4; anything else: unknown).
    using OrientationSource = std::function<int32_t()>;

    // entry: the process's entry lock, taken by the capture threads before
    // they enter the runtime. Without devices: those of ZINTH_VIDEO.
    explicit PlatformCameraManager(Krgc::EntryLock& entry, DeviceSource devices = nullptr,
                                   FrameRateStats::Clock clock = &FrameRateStats::elapsedClock);
    ~PlatformCameraManager();
    PlatformCameraManager(const PlatformCameraManager&) = delete;
    PlatformCameraManager& operator=(const PlatformCameraManager&) = delete;

    // The devices of a host backend (ZINTH_VIDEO when null).
    static DeviceSource hostDevices(const char* backend = nullptr);

    // Builds the camera list once (nothing while cameras were found).
    void enumerate();
    CoreCamera* findCoreCamera(const std::string& index);
    // Enumerates anew; cameras seen before (same name) keep their objects
    // and take their new index; the old cameras that matched nothing are
    // handed back (their CoreCameras stay alive with them).
    std::vector<std::unique_ptr<PlatformCamera>> rescan();
    // Keeps a vanished camera under the index "-1" at the list's tail.
    void keepDetachedCamera(std::unique_ptr<PlatformCamera> camera);
    void suspendOthers(PlatformCamera* except);
    void resumeAnother(PlatformCamera* except);

    // The cameras in list order.
    std::vector<PlatformCamera*> cameras();
    // The camera that owns core, or null.
    PlatformCamera* cameraOf(const CoreCamera* core);
    int32_t count() const { return m_count; }

    void setOrientationSource(OrientationSource source) { m_orientation = std::move(source); }
    int32_t stageOrientation() const { return m_orientation ? m_orientation() : 1; }
    Krgc::EntryLock& entryLock() const { return m_entry; }

private:
    void enumerateLocked();

    PlatformCriticalSection m_lock;
    Krgc::EntryLock& m_entry;
    DeviceSource m_devices;
    FrameRateStats::Clock m_clock;
    OrientationSource m_orientation;
    std::vector<std::unique_ptr<PlatformCamera>> m_list;
    int32_t m_count = 0;
};
