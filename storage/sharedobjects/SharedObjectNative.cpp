#include "storage/sharedobjects/SharedObjectNative.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "storage/sharedobjects/SharedDataLinks.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectConnection.h"
#include "storage/sharedobjects/SharedObjectFile.h"
#include "storage/sharedobjects/SharedObjectPaths.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

bool isHttpsUrl(const std::string& url);

// The checks every getLocal makes: networking, storage permission, and the
// secure flag's https requirement.
bool getLocalAllowed(SharedObjectPlayerServices* services, const SharedObjectContext& context, bool secure) {
    if (services->sharedObjectAllowNetworking() == 2 && !context.privileged) {
        return false;
    }
    if (!services->allowsLocalSharedObjects()) {
        return false;
    }
    return !secure || isHttpsUrl(context.url);
}

bool isHttpsUrl(const std::string& url) {
    return url.size() >= 6 && sharedobjectfile::equalsNoCaseAscii(url.substr(0, 6), "https:");
}

// getRemote's request as its arguments give it from index first on: the
// name, the remote URI (reduced to its shared-object form; taken only when
// a string), the persistence (a string is a local path: persistent with a
// local copy; true: persistent without one) and the secure flag, which
// counts only with a local path.
struct RemoteRequest {
    std::string name;
    bool hasName = false;
    std::string uri;
    bool hasUri = false;
    std::string localPath;
    bool hasLocalPath = false;
    bool persistent = false;
    bool secure = false;
};

RemoteRequest readRemoteRequest(ClassicPlayer* player, const NativeCallInfo* call, uint32_t first) {
    RemoteRequest r;
    r.hasName = first < call->argc && !call->argv[first].isUndefined() && !call->argv[first].isNull();
    if (r.hasName) {
        r.name = classicText(player, call->argv[first]);
    }
    std::string uri;
    if (stringArgument(player, call, first + 1, &uri)) {
        r.uri = remoteUriForSharedObject(uri);
        r.hasUri = !r.uri.empty();
    }
    r.hasLocalPath = stringArgument(player, call, first + 2, &r.localPath);
    r.persistent = r.hasLocalPath || flagArgument(call, first + 2);
    r.secure = r.hasLocalPath && flagArgument(call, first + 3);
    return r;
}

// getRemote's checks: networking "none" refuses always, a local copy needs
// the storage permission, the secure flag an https context.
bool getRemoteAllowed(SharedObjectPlayerServices* services, const SharedObjectContext& context,
                      const RemoteRequest& request) {
    if (services->sharedObjectAllowNetworking() == 2) {
        return false;
    }
    if (request.hasLocalPath && !services->allowsLocalSharedObjects()) {
        return false;
    }
    return !request.secure || isHttpsUrl(context.url);
}

bool remotePaths(SharedObjectRegistry& registry, const SharedObjectContext& context, const RemoteRequest& request,
                 bool create, SharedObjectPaths* paths) {
    return SharedObject::buildPaths(registry, context, nullptr, &request.uri,
                                    request.hasLocalPath ? &request.localPath : nullptr, request.name, create,
                                    request.secure, paths);
}

void objectDestroyed(ScriptObject*, uintptr_t record) {
    // The script object went: its record flushes and leaves the registry.
    delete reinterpret_cast<SharedObject*>(record);
}

// The classic object of a shared object (kind 19) carries its record, which
// goes with it.
void carryRecord(ScriptObject* object, SharedObject* record) {
    object->setKind(kKindSharedObject);
    object->setNativeData(reinterpret_cast<uintptr_t>(record));
    object->setNativeDataDestructor(objectDestroyed);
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
    carryRecord(object, record);
    call->result = ScriptAtom::boolean(true);
}

void getRemoteFind(SharedObjectRegistry& registry, NativeCallInfo* call) {
    SharedObjectPlayerServices* services = registry.player();
    SharedObjectContext context;
    if (call->argc < 1 || !services->sharedObjectCallerContext(context)) {
        return;
    }
    const RemoteRequest request = readRemoteRequest(call->player, call, 0);
    SharedObjectPaths paths;
    if (!request.hasUri || !getRemoteAllowed(services, context, request) ||
        !remotePaths(registry, context, request, false, &paths)) {
        return;
    }
    if (!registry.find(paths.key, &request.uri, request.persistent, request.secure)) {
        return;
    }
    services->sharedObjectReap();
    SharedObject* found = registry.find(paths.key, &request.uri, request.persistent, request.secure);
    if (!found || !found->m_object) {
        return;
    }
    call->result = ScriptAtom::ofPointer(found->m_object, ScriptAtom::kObject);
    if (((found->m_flags & SharedObject::kLocalCopy) != 0) != request.hasLocalPath) {
        found->raiseStatus("SharedObject.BadPersistence", "error", nullptr, nullptr);
    }
}

// Both of getRemote's creates, as getLocalCreate's: the classic one (205,
// the object first) and the script API's (303, the receiver is the peer and
// the first argument the bridge carrier).
void getRemoteCreate(SharedObjectRegistry& registry, NativeCallInfo* call, bool forScript) {
    SharedObjectPlayerServices* services = registry.player();
    call->result = ScriptAtom::boolean(false);
    SharedObjectContext context;
    ScriptObject* object = forScript ? call->thisAtom.toScriptObject()
                                     : (call->argc >= 1 ? call->argv[0].toScriptObject() : nullptr);
    const ScriptSharedObjectMaker maker = installedScriptMaker();
    if (forScript && (call->argc < 2 || !maker)) {
        return;
    }
    const RemoteRequest request = readRemoteRequest(call->player, call, 1);
    SharedObjectPaths paths;
    if (!object || sharedObjectOf(object) || !request.hasName || !request.hasUri ||
        !services->sharedObjectCallerContext(context) || !getRemoteAllowed(services, context, request) ||
        !isValidRemoteUri(request.uri, context.rootUrl) ||
        !remotePaths(registry, context, request, request.hasLocalPath, &paths)) {
        if (!forScript) {
            SharedObject::reportCreateFailure(services);
        }
        return;
    }
    uint16_t flags = request.hasLocalPath ? SharedObject::kLocalCopy | SharedObject::kServerPersistent
                                          : (request.persistent ? SharedObject::kServerPersistent : 0);
    if (request.secure) {
        flags |= SharedObject::kSecure;
    }
    std::function<SharedObject*()> make;
    if (forScript) {
        SharedObject* made = maker(registry, call->argv[0]);
        if (!made) {
            return;
        }
        make = [made] { return made; };
    }
    SharedObject* record = registry.createRemote(paths, context, request.name, request.uri, object, flags, make);
    carryRecord(object, record);
    call->result = ScriptAtom::boolean(true);
}

// Whether two remote URIs name different paths once parsed against the root
// URL (ASCII case ignored).
bool remotePathsDiffer(const std::string& a, const std::string& b, const std::string& rootUrl) {
    UrlResolution first;
    UrlResolution second;
    if (!completeRemoteUri(a, rootUrl, &first) || !completeRemoteUri(b, rootUrl, &second)) {
        return true;
    }
    const char* p = first.m_path.buffer();
    const char* q = second.m_path.buffer();
    return !sharedobjectfile::equalsNoCaseAscii(p ? p : "", q ? q : "");
}

void connectOperation(SharedObjectRegistry& registry, SharedObject* record, NativeCallInfo* call) {
    SharedObjectPlayerServices* services = registry.player();
    call->result = ScriptAtom::boolean(false);
    record->close();
    if (record->m_flags & SharedObject::kLocalOnly) {
        return;
    }
    ScriptObject* connectionObject = call->argc >= 1 ? call->argv[0].toScriptObject() : nullptr;
    SharedObjectConnection* connection =
            connectionObject ? services->sharedObjectConnectionOf(connectionObject) : nullptr;
    if (!connection) {
        return;
    }
    if (!record->m_remoteUri.empty()) {
        SharedObjectContext context;
        const std::string rootUrl =
                services->sharedObjectCallerContext(context) ? context.rootUrl : record->m_contextUrl;
        const std::string connectionUri = remoteUriForSharedObject(connection->sharedObjectConnectionUri());
        if (remotePathsDiffer(record->m_remoteUri, connectionUri, rootUrl)) {
            record->raiseStatus("SharedObject.UriMismatch", "error", nullptr, nullptr);
            return;
        }
    }
    std::string parameters;
    if (call->argc >= 2 && !call->argv[1].isUndefined() && !call->argv[1].isNull()) {
        parameters = classicText(call->player, call->argv[1]);
    }
    record->connectRemote(connection, parameters);
    call->result = ScriptAtom::boolean(true);
}

// setFps: below 0 the root movie's frame interval, 0 (or not a number) no
// timed updates, otherwise 1000 over the rate; then an update goes at once.
void setFpsOperation(SharedObjectRegistry& registry, SharedObject* record, NativeCallInfo* call) {
    if (call->argc < 1) {
        return;
    }
    const double rate = call->player->atomToNumber(call->argv[0], false);
    if (rate < 0) {
        record->m_updateIntervalMs = registry.player()->sharedObjectFrameIntervalMs();
    } else if (rate == 0 || std::isnan(rate)) {
        record->m_updateIntervalMs = std::numeric_limits<double>::infinity();
    } else {
        record->m_updateIntervalMs = 1000.0 / rate;
    }
    record->sendUpdate(true);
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

ScriptObject* systemObjectOf(SharedObjectPlayerServices* services) {
    ScriptObject* global = services->sharedObjectGlobal();
    if (!global) {
        return nullptr;
    }
    if (ScriptVariable* system = global->findVariableByCString("System");
        system && system->m_value.atom().isObject()) {
        return system->m_value.atom().objectValue();
    }
    return global;
}

SharedObject* sharedObjectOf(ScriptObject* object) {
    if (!object || object->kind() != kKindSharedObject || !object->info()) {
        return nullptr;
    }
    return reinterpret_cast<SharedObject*>(object->info()->nativeData);
}

void SharedObject::reportCreateFailure(SharedObjectPlayerServices* services) {
    ClassicPlayer* player = services->sharedObjectClassicPlayer();
    ScriptObject* target = systemObjectOf(services);
    if (!target) {
        return;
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

namespace {

// The live object whose "data" this is, or null.
SharedObject* ownerOfData(SharedObjectRegistry& registry, ScriptObject* data) {
    if (!data || data->kind() != ScriptObject::kKindSharedObjectData) {
        return nullptr;
    }
    for (SharedObject* o = registry.head(); o; o = o->m_next) {
        if (o->dataObject() == data) {
            return o;
        }
    }
    return nullptr;
}

void markRecordChanged(SharedObject* record) {
    if (record->m_flags & SharedObject::kLocalCopy) {
        record->m_dirty = true;
    }
    if (!(record->m_flags & SharedObject::kLocalOnly)) {
        record->m_changesPending = true;
    }
}

}  // namespace

namespace {

struct MarkWalk {
    SharedObjectRegistry* registry;
};

// A data object above a change: the properties leading to it are marked
// changed here (state bit 0), and its shared object is dirty or has changes
// to send. Data the store itself is writing is left alone.
void markReachedData(void* context, ScriptObject* data, const std::vector<ScriptVariable*>& changed) {
    SharedObject* record = ownerOfData(*static_cast<MarkWalk*>(context)->registry, data);
    if (!record || record->m_storing) {
        return;
    }
    Krgc::GC* gc = record->m_player->sharedObjectClassicPlayer()->gc();
    for (ScriptVariable* variable : changed) {
        variable->markState(gc);
    }
    markRecordChanged(record);
}

bool isWatched(ScriptObject* object) {
    return object && (object->kind() == ScriptObject::kKindSharedObjectData || shareddatalinks::hasParents(object));
}

}  // namespace

void markSharedDataChanged(SharedObjectRegistry& registry, ScriptObject* object, ScriptVariable* variable) {
    if (SharedObject* record = sharedObjectOf(object)) {
        markRecordChanged(record);
        return;
    }
    MarkWalk walk{&registry};
    shareddatalinks::walkToData(object, variable, markReachedData, &walk);
}

void noteSharedDataSet(SharedObjectRegistry& registry, ScriptObject* object, ScriptAtom name) {
    if (!isWatched(object)) {
        return;
    }
    if (object->kind() == ScriptObject::kKindSharedObjectData) {
        if (SharedObject* record = ownerOfData(registry, object); !record || record->m_storing) {
            return;
        }
    }
    ScriptVariable* variable = object->findVariableExact(name);
    markSharedDataChanged(registry, object, variable);
    // An Object or Array stored here is watched from now on.
    if (variable && !variable->hasFlag(ScriptVariable::kHidden)) {
        if (ScriptObject* child = shareddatalinks::watchedChild(variable->m_value.atom())) {
            linkSharedDataChild(object, child);
        }
    }
}

void propagateSharedDataChange(SharedObjectRegistry& registry, ScriptObject* object) {
    if (isWatched(object)) {
        markSharedDataChanged(registry, object, nullptr);
    }
}

bool deleteSharedDataProperty(SharedObjectRegistry* registry, ScriptObject* object, ScriptAtom name) {
    ScriptVariable* variable = object->findVariableExact(name);
    if (!variable || (variable->hasFlag(ScriptVariable::kHidden) && variable->m_value.atom().isUndefined())) {
        return deleteSharedDataProperty(object, name);
    }
    ScriptObject* child = shareddatalinks::watchedChild(variable->m_value.atom());
    SharedObject* record = registry ? ownerOfData(*registry, object) : nullptr;
    bool gone = false;
    if (record && !(record->m_flags & SharedObject::kLocalOnly)) {
        // Kept as undefined: the next update sends its removal, whose success
        // deletes it.
        object->setVariable(name, ScriptAtom::undefined(), 0);
        noteSharedDataSet(*registry, object, name);
        gone = true;
    } else {
        gone = deleteSharedDataProperty(object, name);
        if (gone && registry && isWatched(object)) {
            markSharedDataChanged(*registry, object, nullptr);
        }
    }
    // The value no longer hangs here (unless another property holds it).
    if (gone && child) {
        shareddatalinks::unlinkChild(object, child);
    }
    return gone;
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
    case kGetLocalCreateForScript:
        getLocalCreate(registry, call, true);
        return;
    case kGetRemoteFind:
        getRemoteFind(registry, call);
        return;
    case kGetRemoteCreate:
    case kGetRemoteCreateForScript:
        getRemoteCreate(registry, call, method == kGetRemoteCreateForScript);
        return;
    default:
        break;
    }
    SharedObject* record = sharedObjectOf(call->thisAtom.toScriptObject());
    if (!record) {
        return;
    }
    switch (method) {
    case kConnect:
        connectOperation(registry, record, call);
        return;
    case kSend:
        if (record->isConnected() && call->argc >= 1) {
            record->sendCall(call->argv, static_cast<int>(call->argc));
        }
        return;
    case kSetFps:
        setFpsOperation(registry, record, call);
        return;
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

void constructClassicSharedObject(NativeCallInfo* call) {
    // The record comes with getLocal's or getRemote's create, which takes
    // only an object without one: a construction (or a call on a bound
    // object) makes no record and leaves any record as it is.
    call->result = ScriptAtom::undefined();
}
