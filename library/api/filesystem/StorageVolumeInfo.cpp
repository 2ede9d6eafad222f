// The compiled StorageVolumeInfo. This platform lists no storage volumes
// and never reports a volume change: there is no shared instance, the class
// is not supported and the volume list is null.
#include "library/api/events/EventPattern.h"

#include "api/events/EventDispatcherObject.h"

namespace tolvane::aot::api {

Atom StorageVolumeInfo::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom StorageVolumeInfo::iinit(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

ScriptObject* StorageVolumeInfo::getStorageVolumes(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::EventDispatcherObject* StorageVolumeInfo::get_storageVolumeInfo(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

bool StorageVolumeInfo::get_isSupported(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

}  // namespace tolvane::aot::api
