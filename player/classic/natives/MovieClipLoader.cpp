#include "player/classic/natives/MovieClipLoader.h"

#include "player/classic/model/ScriptObject.h"
#include "vm/gc/GC.h"

#include <cstring>

MovieClipLoader::MovieClipLoader(Krgc::GC* gc, ScriptObject* object, int32_t level, const char* path)
    : Krgc::GCRoot(gc), targetPath(path), level(level)
{
    setLoaderObject(object);
}

MovieClipLoader::~MovieClipLoader() noexcept
{
    // A counted release: an object whose count falls to zero goes to the
    // collector's zero-count table. A collector that is being destroyed
    // finalises every object, the loader object too, maybe before the
    // movie that holds this record: nothing is released then.
    if (gc && gc->isDestroying())
        loaderObject = nullptr;
    else
        setLoaderObject(nullptr);
    targetPath.clear();
}

void MovieClipLoader::setTargetPath(MovieClipLoader* record, const ZinthString& path)
{
    if (record)
        record->targetPath = path;
}

void MovieClipLoader::copyTargetPath(ZinthString* out, const MovieClipLoader* record)
{
    if (out)
        *out = record ? record->targetPath : ZinthString();
}

void MovieClipLoader::setLoaderObject(ScriptObject* object)
{
    if (object)
        object->incrementRef();
    if (loaderObject)
        loaderObject->decrementRef();
    loaderObject = object;
}

ScriptObject* MovieClipLoader::loaderObjectForLevel(int32_t number) const
{
    return level != kNoLevel && level == number ? loaderObject : nullptr;
}

ScriptObject* MovieClipLoader::loaderObjectForPath(const char* path) const
{
    if (level != kNoLevel || !path || !targetPath.buffer())
        return nullptr;
    return std::strcmp(targetPath.buffer(), path) == 0 ? loaderObject : nullptr;
}
