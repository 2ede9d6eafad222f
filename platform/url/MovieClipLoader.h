// The record of a classic MovieClipLoader's load, given to the URL stream
// by its opener: the listener that hears the load's events, the level or
// target path it is meant for, and whether the start was reported and the
// load completed. The stream owns it until the load completes (it then
// passes to the movie) or fails (it is deleted). The record is a root of
// the collector and holds one count of its listener.
#pragma once

#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

class ScriptObject;

class MovieClipLoader final : public Krgc::GCRoot {
public:
    // The listener for a level number (level set) or a target path.
    MovieClipLoader(Krgc::GC* gc, ScriptObject* listener, int32_t level, const char* targetPath);
    ~MovieClipLoader() noexcept override;
    MovieClipLoader(const MovieClipLoader&) = delete;
    MovieClipLoader& operator=(const MovieClipLoader&) = delete;

    // The listener when the record is meant for that level (or path), else
    // null.
    ScriptObject* listenerForLevel(int32_t level) const;
    ScriptObject* listenerForPath(const char* path) const;

    bool startReported = false;
    bool completeReported = false;
    ScriptObject* listener;
    // kNoLevel for a record meant for a path.
    static constexpr int32_t kNoLevel = INT32_MIN;
    int32_t level;
    ZinthString targetPath;
};
