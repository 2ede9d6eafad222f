// ScriptPlayerHandle: the counted record through which other objects refer
// to a movie that may go away. The movie holds one count of its own handle
// and clears the movie pointer when it is destroyed; the handle itself lives
// until its last holder releases it.
#pragma once

#include <cstdint>

class ScriptPlayer;

struct ScriptPlayerHandle {
    // Null once the movie is destroyed.
    ScriptPlayer* movie = nullptr;
    int32_t refCount = 0;

    void addRef() { ++refCount; }
    // Drops one count (null is ignored); the handle is freed at 0.
    static void release(ScriptPlayerHandle* handle);
};
