/*
 * Captures 16-bit mono sound without a callback: open starts a device that records into SDL's own
 * queue, and the owner polls readChunk, which takes out one whole chunk or nothing. The chunk size
 * given to open governs the later reads. close gives back the device first, then the audio
 * subsystem it ran on.
 */
#include "host/audio/SdlAudioInput.h"

#include <SDL.h>

std::vector<std::string> SdlAudioInput::deviceNames()
{
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        // An unnamed device still gets an entry, so list positions match SDL's indices.
        names.emplace_back(name ? name : "");
    }
    // SDL counts subsystem starts, so this undoes the one above and leaves an open device running.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

bool SdlAudioInput::open(int32_t sampleRate, int32_t chunkBytes)
{
    // An odd chunk size would split a 16-bit sample.
    if (m_device || sampleRate <= 0 || chunkBytes <= 0 || (chunkBytes & 1))
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    m_subsystemStarted = true;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    // No callback: SDL queues what it captures, readChunk dequeues it.
    wanted.callback = nullptr;
    SDL_AudioSpec obtained;
    // SDL converts to the wanted format whatever the device delivers.
    m_device = SDL_OpenAudioDevice(m_deviceName.empty() ? nullptr : m_deviceName.c_str(), 1, &wanted, &obtained, 0);
    if (m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
        return false;
    }
    m_chunkBytes = chunkBytes;
    // SDL opens devices paused; capture begins here.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

bool SdlAudioInput::readChunk(void* buffer)
{
    if (!m_device)
        return false;
    // A partial chunk stays queued for a later call.
    if (SDL_GetQueuedAudioSize(m_device) < static_cast<Uint32>(m_chunkBytes))
        return false;
    return SDL_DequeueAudio(m_device, buffer, static_cast<Uint32>(m_chunkBytes)) == static_cast<Uint32>(m_chunkBytes);
}

void SdlAudioInput::close()
{
    if (m_device) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
    }
}
