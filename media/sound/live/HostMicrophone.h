// HostMicrophone: the platform input of a microphone device over the host
// layer's audio input (SDL2 capture or the synthetic source), and the
// process's device list over the host layer's list of capture devices.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/audio/AudioInput.h"
#include "media/sound/live/PlatformMicrophoneBase.h"
#include "media/sound/live/PlatformMicrophoneManager.h"

class HostMicrophone : public PlatformMicrophoneBase {
public:
    HostMicrophone(MicrophoneDevice* owner, std::unique_ptr<AudioInput> input);
    ~HostMicrophone() override;

    bool read(void* buffer, bool* gotData, bool* spare) override;
    bool start(int32_t chunkBytes) override;
    void stop(bool flag) override;

    AudioInput* input() const { return m_input.get(); }

    // How long read waits when no chunk is ready.
    static constexpr int kIdleWaitMs = 1;

private:
    std::unique_ptr<AudioInput> m_input;
};

class HostMicrophoneManager : public PlatformMicrophoneManager {
public:
    using InputFactory = std::function<std::unique_ptr<AudioInput>(int32_t index)>;

    // The devices of a host backend ("null", "sdl"; null: ZINTH_AUDIO).
    explicit HostMicrophoneManager(const char* backend = nullptr);
    // Devices named by the test, whose inputs the factory makes.
    HostMicrophoneManager(std::vector<std::string> names, InputFactory inputs);
    ~HostMicrophoneManager() override;

    int32_t platformDeviceCount() override;
    int32_t platformDefaultIndex() override { return 0; }
    std::string platformDeviceName(int32_t index) override;
    PlatformMicrophoneBase* createPlatformMicrophone(MicrophoneDevice* device) override;

    // Changes the listed devices (a later rescan sees them).
    void setDeviceNames(std::vector<std::string> names);

private:
    std::string m_backend;
    std::vector<std::string> m_names;
    InputFactory m_inputs;
};
