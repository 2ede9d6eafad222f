/*
 * Maps a backend name, given or taken from the environment, to a new output device.
 */
#include "host/audio/AudioOutput.h"

#include <cstdlib>
#include <cstring>

#include "host/audio/NullAudioOutput.h"
#include "host/audio/SdlAudioOutput.h"

std::unique_ptr<AudioOutput> createAudioOutput(const char* name)
{
    if (!name || std::strcmp(name, "sdl") == 0)
        return std::make_unique<SdlAudioOutput>();
    if (std::strcmp(name, "null") == 0)
        return std::make_unique<NullAudioOutput>();
    return nullptr;
}

std::unique_ptr<AudioOutput> createAudioOutput()
{
    const char* name = std::getenv("ZINTH_AUDIO");
    // An empty variable counts as unset; passed on as it is, it would match no backend and give
    // null.
    if (name && *name == 0)
        name = nullptr;
    return createAudioOutput(name);
}
