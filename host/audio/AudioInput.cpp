/*
 * Selects a capture backend by name and builds its devices, with listing and creation resolving
 * the name through the same function so that both agree on the backend.
 */
#include "host/audio/AudioInput.h"

#include <cstdlib>
#include <cstring>

#include "host/audio/SdlAudioInput.h"
#include "host/audio/SyntheticAudioInput.h"

// The result may point into the environment's own storage, so use it before the environment
// changes.
const char* audioInputBackend(const char* backend)
{
    if (backend && *backend)
        return backend;
    const char* chosen = std::getenv("ZINTH_AUDIO");
    return chosen && *chosen ? chosen : "sdl";
}

std::vector<std::string> listAudioInputs(const char* backend)
{
    const char* name = audioInputBackend(backend);
    if (std::strcmp(name, "null") == 0)
        return {kSyntheticMicrophoneName};
    if (std::strcmp(name, "sdl") == 0)
        return SdlAudioInput::deviceNames();
    return {};
}

std::unique_ptr<AudioInput> createAudioInput(int32_t index, const char* backend)
{
    const char* name = audioInputBackend(backend);
    if (std::strcmp(name, "null") == 0)
        return index == 0 ? std::make_unique<SyntheticAudioInput>() : nullptr;
    if (std::strcmp(name, "sdl") == 0) {
        std::vector<std::string> names = SdlAudioInput::deviceNames();
        // An index outside the list yields an empty device name rather than a null input; only the
        // synthetic backend rejects a bad index.
        std::string device = index >= 0 && static_cast<size_t>(index) < names.size() ? names[index] : std::string();
        return std::make_unique<SdlAudioInput>(std::move(device));
    }
    return nullptr;
}
