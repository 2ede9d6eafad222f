#include "storage/sharedobjects/SharedObjectNative.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectFile.h"
#include "storage/sharedobjects/SharedObjectPaths.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "vm/gc/SystemAlloc.h"

#include <memory>
#include <string>

using namespace sharedobjectnative;

namespace {

// The classic text of a value (the classic conversion rules).
std::string classicText(ClassicPlayer* player, ScriptAtom value) {
    char* text = player->atomToNewCString(value);
    std::string out = text ? text : "";
    Krgc::systemFree(text);
    return out;
}

// An optional string argument, taken only when it is a string.
bool stringArgument(ClassicPlayer* player, const NativeCallInfo* call, uint32_t index, std::string* out) {
    if (index >= call->argc || !call->argv[index].isStringType()) {
        return false;
    }
    *out = classicText(player, call->argv[index]);
    return true;
}

// An optional flag, taken only when it is a Boolean.
bool flagArgument(const NativeCallInfo* call, uint32_t index) {
    return index < call->argc && call->argv[index] == ScriptAtom::boolean(true);
}

// The checks every getLocal makes: networking, storage permission, and the
// secure flag's https requirement.
bool getLocalAllowed(SharedObjectPlayerServices* services, const SharedObjectContext& context, bool secure) {
    if (services->sharedObjectAllowNetworking() == 2 && !context.privileged) {
        return false;
    }
    if (!services->allowsLocalSharedObjects()) {
        return false;
    }
    return !secure || (context.url.size() >= 6 && sharedobjectfile::equalsNoCaseAscii(context.url.substr(0, 6), "https:"));
}

void objectDestroyed(ScriptObject*, uintptr_t record) {
    // The script object went: its record flushes and leaves the registry.
    delete reinterpret_cast<SharedObject*>(record);
}

void getLocalFind(SharedObjectRegistry& registry, NativeCallInfo* call) {
    SharedObjectPlayerServices* services = registry.player();
    ClassicPlayer* player = call->player;
    SharedObjectContext context;
    if (call->argc < 1 || !services->sharedObjectCallerContext(context)) {
        return;
    }
    const std::string name = classicText(player, call->argv[0]);
    std::string localPath;
    const bool hasLocalPath = stringArgument(player, call, 1, &localPath);
    const bool secure = flagArgument(call, 2);
    if (!getLocalAllowed(services, context, secure)) {
        return;
    }
    SharedObjectPaths paths;
    if (!SharedObject::buildPaths(registry, context, nullptr, nullptr, hasLocalPath ? &localPath : nullptr, name,
                                  false, secure, &paths)) {
        return;
    }
    if (!registry.find(paths.key, nullptr, false, secure)) {
        return;
    }
    // Objects whose script objects have died go before the second look.
    services->sharedObjectReap();
    if (SharedObject* found = registry.find(paths.key, nullptr, false, secure); found && found->m_object) {
        call->result = ScriptAtom::ofPointer(found->m_object, ScriptAtom::kObject);
    }
}

ScriptSharedObjectMaker& installedScriptMaker() {
    static ScriptSharedObjectMaker maker = nullptr;
    return maker;
}

// Both creates: the classic one (the object is the first argument, a
// failure is reported to "System") and the script API's (the object is the
// receiver, its record made by the installed maker for the first argument;
// the caller raises its own error).
void getLocalCreate(SharedObjectRegistry& registry, NativeCallInfo* call, bool forScript) {
    SharedObjectPlayerServices* services = registry.player();
    ClassicPlayer* player = call->player;
    call->result = ScriptAtom::boolean(false);
    SharedObjectContext context;
    ScriptObject* object = forScript ? call->thisAtom.toScriptObject()
                                     : (call->argc >= 2 ? call->argv[0].toScriptObject() : nullptr);
    const ScriptSharedObjectMaker maker = installedScriptMaker();
    if (forScript && (call->argc < 2 || !maker)) {
        return;
    }
    std::string localPath;
    const bool hasLocalPath = stringArgument(player, call, 2, &localPath);
    const bool secure = flagArgument(call, 3);
    SharedObjectPaths paths;
    const std::string name = call->argc >= 2 ? classicText(player, call->argv[1]) : std::string();
    if (!object || sharedObjectOf(object) || !services->sharedObjectCallerContext(context) ||
        !getLocalAllowed(services, context, secure) ||
        !SharedObject::buildPaths(registry, context, nullptr, nullptr, hasLocalPath ? &localPath : nullptr, name,
                                  true, secure, &paths)) {
        if (!forScript) {
            SharedObject::reportCreateFailure(registry.player());
        }
        return;
    }
    SharedObject* record = nullptr;
    if (forScript) {
        SharedObject* made = maker(registry, call->argv[0]);
        if (!made) {
            return;
        }
        record = registry.createLocal(paths, context, name, object, secure, [made] { return made; });
    } else {
        record = registry.createLocal(paths, context, name, object, secure);
    }
    object->setKind(kKindSharedObject);
    object->setNativeData(reinterpret_cast<uintptr_t>(record));
    object->setNativeDataDestructor(objectDestroyed);
    call->result = ScriptAtom::boolean(true);
}

// The length of the whole file image, or 0 without a storable property.
uint32_t imageSize(SharedObject* record) {
    std::unique_ptr<WKScriptVariableParser> writer(record->newWriter());
    bool empty = true;
    const uint32_t length = record->serialize(*writer, &empty);
    return empty ? 0 : length;
}

void numberResult(NativeCallInfo* call, double value) { call->result.setDouble(value, call->player); }

// deleteAll and getDiskUsage: only for privileged callers and a string URL.
void folderOperation(SharedObjectRegistry& registry, NativeCallInfo* call, bool deleting) {
    SharedObjectContext context;
    std::string url;
    if (!registry.player()->sharedObjectCallerContext(context) || !context.privileged ||
        !stringArgument(call->player, call, 0, &url)) {
        return;
    }
    // "http://a." stands for "http://" and the rest.
    if (url.compare(0, 9, "http://a.") == 0) {
        url = "http://" + url.substr(9);
    }
    if (deleting) {
        deleteAllSharedObjects(registry, context, url);
    }
    numberResult(call, sharedObjectDiskUsage(registry, context, url));
}

}  // namespace

void installScriptSharedObjectMaker(ScriptSharedObjectMaker maker) { installedScriptMaker() = maker; }

SharedObject* sharedObjectOf(ScriptObject* object) {
    if (!object || object->kind() != kKindSharedObject || !object->info()) {
        return nullptr;
    }
    return reinterpret_cast<SharedObject*>(object->info()->nativeData);
}

void SharedObject::reportCreateFailure(SharedObjectPlayerServices* services) {
    ClassicPlayer* player = services->sharedObjectClassicPlayer();
    ScriptObject* global = services->sharedObjectGlobal();
    if (!global) {
        return;
    }
    ScriptObject* target = global;
    if (ScriptVariable* system = global->findVariableByCString("System");
        system && system->m_value.atom().isObject()) {
        target = system->m_value.atom().objectValue();
    }
    RCScriptAtom info;
    info.setNewObject(player);
    ScriptObject* status = info.atom().toScriptObject();
    if (!status) {
        return;
    }
    status->setStringByCString("code", "SharedObject.Failed");
    status->setStringByCString("level", "error");
    status->setStringByCString("description", "Could not create shared object.");
    const ScriptAtom args[] = {info.atom()};
    services->sharedObjectCallMethod(target, "onStatus", args, 1);
}

bool deleteSharedDataProperty(ScriptObject* object, ScriptAtom name) {
    ScriptVariable* record = object->findVariable(name);
    if (record && record->hasFlag(ScriptVariable::kHidden) && record->m_value.atom().isUndefined()) {
        return false;
    }
    // The change shows in the data's image at the next flush.
    return object->deleteVariable(name);
}

void sharedObjectNative(SharedObjectRegistry& registry, NativeCallInfo* call) {
    const auto method = static_cast<uint32_t>(call->methodIndex);
    switch (method) {
    case kGetLocalFind:
        getLocalFind(registry, call);
        return;
    case kGetLocalCreate:
        getLocalCreate(registry, call, false);
        return;
    case kDeleteAll:
    case kGetDiskUsage:
        folderOperation(registry, call, method == kDeleteAll);
        return;
    default:
        break;
    }
    if (method == kGetLocalCreateForScript) {
        getLocalCreate(registry, call, true);
        return;
    }
    SharedObject* record = sharedObjectOf(call->thisAtom.toScriptObject());
    if (!record) {
        return;
    }
    switch (method) {
    case kFlush:
        if (record->m_flags & SharedObject::kLocalCopy) {
            double minimum = 0;
            if (call->argc >= 1) {
                const double asked = call->player->atomToNumber(call->argv[0], false);
                minimum = asked > 0 ? asked : 0;
            }
            call->result = ScriptAtom::boolean(record->flush(minimum, false));
        }
        return;
    case kClose:
        if (record->m_inCallback) {
            record->m_deferredClose = true;
        } else {
            record->close();
        }
        return;
    case kGetSize:
        numberResult(call, imageSize(record));
        return;
    case kClear:
        record->resetData();
        record->m_version = 0;
        record->m_dirty = true;
        record->flush(0, true);
        return;
    default:
        return;
    }
}
