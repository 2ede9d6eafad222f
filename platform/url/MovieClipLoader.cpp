/*
 * Holds one count on the listener from construction to destruction and hands the listener out when
 * a level number or a path matches.
 */
#include "platform/url/MovieClipLoader.h"

#include "player/classic/model/ScriptObject.h"

#include <cstring>

MovieClipLoader::MovieClipLoader(Krgc::GC* gc, ScriptObject* listener, int32_t level, const char* targetPath)
    : Krgc::GCRoot(gc), listener(listener), level(level), targetPath(targetPath)
{
    if (listener)
        listener->incrementRef();
}

MovieClipLoader::~MovieClipLoader() noexcept
{
    if (listener)
        listener->decrementRef();
    listener = nullptr;
}

ScriptObject* MovieClipLoader::listenerForLevel(int32_t number) const
{
    return level != kNoLevel && level == number ? listener : nullptr;
}

ScriptObject* MovieClipLoader::listenerForPath(const char* path) const
{
    // A record with a level set has no path match, and a null path on either side matches nothing.
    if (level != kNoLevel || !path || !targetPath.buffer())
        return nullptr;
    return std::strcmp(targetPath.buffer(), path) == 0 ? listener : nullptr;
}
