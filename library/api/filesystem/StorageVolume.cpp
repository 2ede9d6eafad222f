// The compiled StorageVolume: a plain record of one storage volume. The
// constructor stores its six arguments (the file-system type comes before
// the drive) and each getter answers its slot unchanged.
#include "library/api/events/EventPattern.h"

#include "api/filesystem/FileObject.h"

namespace tolvane::aot::api {

Atom StorageVolume::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom StorageVolume::iinit(ScriptObject* self, ::tolvane::FileObject* rootDirPath, String* name, bool writable,
                          bool removable, String* fileSysType, String* drive, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_rootDir, rootDirPath ? rootDirPath->toAtom() : kNullObjectAtom);
    storeSlot(self, slot::_name, referenceAtom(name));
    storeSlot(self, slot::_isWritable, slotAtomOf(env, writable));
    storeSlot(self, slot::_isRemovable, slotAtomOf(env, removable));
    storeSlot(self, slot::_fileSystemType, referenceAtom(fileSysType));
    storeSlot(self, slot::_drive, referenceAtom(drive));
    return kUndefinedAtom;
}

::tolvane::FileObject* StorageVolume::get_rootDirectory(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::FileObject>(self, slot::_rootDir);
}

String* StorageVolume::get_name(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_name);
}

String* StorageVolume::get_drive(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_drive);
}

String* StorageVolume::get_fileSystemType(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_fileSystemType);
}

bool StorageVolume::get_isWritable(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::_isWritable);
}

bool StorageVolume::get_isRemovable(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::_isRemovable);
}

}  // namespace tolvane::aot::api
