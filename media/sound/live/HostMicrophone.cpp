/*
 * Connects a microphone device's capture thread to a host audio input: start opens the input at
 * the device's capture rate, read polls it for one chunk at a time, and stop closes it. The
 * manager part holds the device names and a factory that makes an input for an index.
 * createPlatformMicrophone passes each new input to the HostMicrophone that then owns it.
 */
#include "media/sound/live/HostMicrophone.h"

#include <chrono>
#include <thread>

#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/SectionLock.h"

HostMicrophone::HostMicrophone(MicrophoneDevice* owner, std::unique_ptr<AudioInput> input)
    : PlatformMicrophoneBase(owner), m_input(std::move(input))
{
}

HostMicrophone::~HostMicrophone()
{
    if (m_input)
        m_input->close();
}

bool HostMicrophone::read(void* buffer, bool* gotData, bool* spare)
{
    if (spare)
        *spare = false;
    // Returning false ends the capture loop, so a requested stop is noticed at the next read. A
    // chunk that is merely not ready returns true with gotData false.
    if (owner && owner->captureThread.isStopRequested()) {
        if (gotData)
            *gotData = false;
        return false;
    }
    const bool got = m_input && m_input->readChunk(buffer);
    if (gotData)
        *gotData = got;
    // The capture loop reads again at once after an empty read, so this short sleep is what keeps
    // it from spinning.
    if (!got)
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleWaitMs));
    return true;
}

bool HostMicrophone::start(int32_t chunkBytes)
{
    if (!m_input || !owner)
        return false;
    return m_input->open(owner->captureSampleRate(), chunkBytes);
}

void HostMicrophone::stop(bool)
{
    if (m_input)
        m_input->close();
}

HostMicrophoneManager::HostMicrophoneManager(const char* backend) : m_backend(audioInputBackend(backend))
{
    m_names = listAudioInputs(m_backend.c_str());
    // The factory captures its own copy of the backend name and so does not depend on this
    // object's members.
    m_inputs = [backend = m_backend](int32_t index) { return createAudioInput(index, backend.c_str()); };
}

HostMicrophoneManager::HostMicrophoneManager(std::vector<std::string> names, InputFactory inputs)
    : m_names(std::move(names)), m_inputs(std::move(inputs))
{
}

HostMicrophoneManager::~HostMicrophoneManager()
{
    // The devices' inputs call back into this class's factory: delete them
    // while it still exists.
    destroyDevices();
}

int32_t HostMicrophoneManager::platformDeviceCount()
{
    SectionLock guard(lock);
    return static_cast<int32_t>(m_names.size());
}

std::string HostMicrophoneManager::platformDeviceName(int32_t index)
{
    SectionLock guard(lock);
    if (index < 0 || static_cast<size_t>(index) >= m_names.size())
        return std::string();
    return m_names[static_cast<size_t>(index)];
}

PlatformMicrophoneBase* HostMicrophoneManager::createPlatformMicrophone(MicrophoneDevice* device)
{
    if (!device || !m_inputs)
        return nullptr;
    std::unique_ptr<AudioInput> input = m_inputs(device->index);
    if (!input)
        return nullptr;
    return new HostMicrophone(device, std::move(input));
}

void HostMicrophoneManager::setDeviceNames(std::vector<std::string> names)
{
    SectionLock guard(lock);
    m_names = std::move(names);
}
