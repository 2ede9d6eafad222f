// SdlAudioInput: SDL2 capture of one of the machine's recording devices,
// 16-bit mono, queued by SDL and dequeued a whole chunk at a time.
#pragma once

#include <cstdint>
#include <string>

#include "host/audio/AudioInput.h"

class SdlAudioInput : public AudioInput {
public:
    // The device SDL lists at index; an empty name opens SDL's default one.
    explicit SdlAudioInput(std::string deviceName) : m_deviceName(std::move(deviceName)) {}
    ~SdlAudioInput() override { close(); }

    const char* name() const override { return "sdl"; }
    bool open(int32_t sampleRate, int32_t chunkBytes) override;
    bool readChunk(void* buffer) override;
    void close() override;
    bool isOpen() const override { return m_device != 0; }

    // The recording devices SDL lists (starting SDL's audio for the call).
    static std::vector<std::string> deviceNames();

private:
    std::string m_deviceName;
    uint32_t m_device = 0;
    int32_t m_chunkBytes = 0;
    bool m_subsystemStarted = false;
};
