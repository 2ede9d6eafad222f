// The compiled methods of StorageVolumeChangeEvent: the root directory and
// the volume of a storage volume mounted or unmounted.
#include "library/api/events/EventPattern.h"

#include "api/events/EventDispatcherObject.h"
#include "api/filesystem/FileObject.h"

namespace tolvane::aot::api {

// Stores the directory and the volume object belonging to a volume change. The constructor runs
// the base event part and fills two slots, which the getters expose and which no method here
// writes again. Cloning hands both references to a new construction, so the copy points at the
// same directory and volume objects.
Atom StorageVolumeChangeEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                                     ::tolvane::FileObject* rootDirectory, ::tolvane::ScriptObject* volume,
                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::_rootDirectory, referenceAtom(rootDirectory));
    storeSlot(self, slot::_volume, referenceAtom(volume));
    return kUndefinedAtom;
}

::tolvane::FileObject* StorageVolumeChangeEvent::get_rootDirectory(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::FileObject>(self, slot::_rootDirectory);
}

::tolvane::ScriptObject* StorageVolumeChangeEvent::get_storageVolume(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The slot is called _volume but the public property is storageVolume; code that looks the
    // value up by name must use the latter.
    return objectSlot<::tolvane::ScriptObject>(self, slot::_volume);
}

::tolvane::EventObject* StorageVolumeChangeEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Read from the slots, so the slot names apply here, and in iinit's order: directory, then
    // volume.
    return constructEventOfClass(env, kStorageVolumeChangeEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::_rootDirectory), slotValue(self, slot::_volume)});
}

::tolvane::String* StorageVolumeChangeEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Here the public names are needed, hence storageVolume and not _volume.
    return formatEventProperties(self, env, "StorageVolumeChangeEvent",
                                 {"type", "bubbles", "cancelable", "rootDirectory", "storageVolume"});
}

}  // namespace tolvane::aot::api
