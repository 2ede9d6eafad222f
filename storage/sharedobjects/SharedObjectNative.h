// sharedObjectNative: the one native entry of shared objects for classic
// content (class 2106) and for the script API's natives, which call it with
// their own method numbers. The receiver and arguments are classic values.
//
// getLocal (find 202, create 204, the script API's create 302), getRemote
// (find 203, create 205, the script API's create 303), connect (0), send
// (1), flush (2), close (3), getSize (4), setFps (5), clear (6), deleteAll
// (206) and getDiskUsage (207), with the status report of a failed classic
// create.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

class SharedObject;
class SharedObjectRegistry;
class ScriptObject;
class ScriptVariable;
struct NativeCallInfo;

class SharedObjectPlayerServices;

// The classic "System" object of the running context's global object (the
// global object itself when "System" is no object): the receiver of status
// reports nobody else takes.
ScriptObject* systemObjectOf(SharedObjectPlayerServices* services);

namespace sharedobjectnative {

enum Method : uint32_t {
    kConnect = 0,
    kSend = 1,
    kFlush = 2,
    kClose = 3,
    kGetSize = 4,
    kSetFps = 5,
    kClear = 6,
    kGetLocalFind = 202,
    kGetRemoteFind = 203,
    kGetLocalCreate = 204,
    kGetRemoteCreate = 205,
    kDeleteAll = 206,
    kGetDiskUsage = 207,
    kGetLocalCreateForScript = 302,
    kGetRemoteCreateForScript = 303,
};

// The object-model kinds of a shared object's classic object and its data.
constexpr uint8_t kKindSharedObject = 19;

}  // namespace sharedobjectnative

// The script API's record maker: the record bound to the script object the
// classic value stands for (the first argument of operation 302), or null
// when it stands for none. The script API installs it; without one, 302
// fails.
using ScriptSharedObjectMaker = SharedObject* (*)(SharedObjectRegistry& registry, ScriptAtom owner);
void installScriptSharedObjectMaker(ScriptSharedObjectMaker maker);

// The entry: call->methodIndex is the method number.
void sharedObjectNative(SharedObjectRegistry& registry, NativeCallInfo* call);

// The record a classic shared object carries, or null.
SharedObject* sharedObjectOf(ScriptObject* object);

// Deletes a property of watched shared data (the object model's delete path
// for kind-20 data and the objects below it): a hidden property whose value
// is undefined stays (false); any other goes. Whether the property went.
bool deleteSharedDataProperty(ScriptObject* object, ScriptAtom name);
// Same, with the registry of the object whose "data" it may be: a property
// of a remote object's data is set to undefined instead (so that the
// removal is sent), the change is marked, and an Object or Array that hung
// there is untied unless another property still holds it.
bool deleteSharedDataProperty(SharedObjectRegistry* registry, ScriptObject* object, ScriptAtom name);

// A property of watched data was stored: a shared object's "data" itself, or
// an object tied below it through the parent links. The change is marked
// (markSharedDataChanged), and an Object or Array stored is tied under the
// object (with what hangs below it). Other objects are left alone.
void noteSharedDataSet(SharedObjectRegistry& registry, ScriptObject* object, ScriptAtom name);
// Watched data changed in a way no single name tells (an array operation):
// the change is marked for the object as a whole.
void propagateSharedDataChange(SharedObjectRegistry& registry, ScriptObject* object);
// Marks a change of object (of its property variable, or of the whole object
// when null). On a shared object's own classic object its record becomes
// dirty when it keeps a local copy and has changes to send when it is
// remote. Anywhere else the mark travels up the parent links (each link
// once) to every data object above: there the properties that lead to the
// change get state bit 0 (changed here), and the data's shared object is
// marked as above.
void markSharedDataChanged(SharedObjectRegistry& registry, ScriptObject* object, ScriptVariable* variable);

// The classic SharedObject class's constructor: it leaves the new object
// unbound (no record), so that every method answers nothing until getLocal's
// or getRemote's create (204, 205) binds it; called as a plain function it
// answers undefined.
void constructClassicSharedObject(NativeCallInfo* call);
