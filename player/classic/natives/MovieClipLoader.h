// The record of one load a classic MovieClipLoader object started: the
// target it is meant for (a level number, or the target clip's slash-form
// path), the object that hears the load's notifications, and which of them
// were sent. The record travels with its load: the queued URL request holds
// it, then the URL stream that carries the data, and at completion the
// loaded movie, which keeps it until the next completed load of that movie
// replaces it or the movie goes. The record is a root of the player's
// collector and holds one count of its object.
#pragma once

#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

class ScriptObject;

class MovieClipLoader final : public Krgc::GCRoot {
public:
    // level: a level target's number, or kNoLevel for a clip or path
    // target (whose path setTargetPath gives).
    MovieClipLoader(Krgc::GC* gc, ScriptObject* loaderObject, int32_t level, const char* targetPath);
    ~MovieClipLoader() noexcept override;
    MovieClipLoader(const MovieClipLoader&) = delete;
    MovieClipLoader& operator=(const MovieClipLoader&) = delete;

    static void setTargetPath(MovieClipLoader* record, const ZinthString& path);
    static void copyTargetPath(ZinthString* out, const MovieClipLoader* record);
    // Takes a counted reference to object (dropping the one held).
    void setLoaderObject(ScriptObject* object);

    // The object for a level target of that number (or a target of that
    // exact path), else null.
    ScriptObject* loaderObjectForLevel(int32_t level) const;
    ScriptObject* loaderObjectForPath(const char* path) const;

    bool startReported = false;
    bool completeReported = false;
    ZinthString targetPath;
    ScriptObject* loaderObject = nullptr;
    // kNoLevel for a record meant for a path: a path target is never found
    // by a level number.
    static constexpr int32_t kNoLevel = INT32_MIN;
    int32_t level;
};
