// The base of the script front ends over the player core's networking code
// (NetConnection, NetStream, SharedObject, NetGroup and a few others): one
// classic core object per script object, and what it takes to talk to it.
// Values cross between the virtual machine's Atom and the classic ScriptAtom;
// the core is called by selector, through a classic function object
// (invoke) or straight through its dispatcher (callCoreNative); status
// notifications come back as "netStatus" events and calls into the content
// as calls of a client object's methods (callClientMethod), whose errors
// never reach the core.
//
// This header is seen by the API block's ids header, so by every file that
// works in namespace tolvane: it names no classic object type (the classic
// ScriptObject would make tolvane's ambiguous there). The core object is
// held as the counted object it is; AvmBridgeClassic.h gives it its type.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

class CorePlayer;
class ScriptAtom;
struct NativeCallInfo;
struct ScriptPlayerHandle;
// As the classic model declares it.
using ClassicNativeHandler = void (*)(NativeCallInfo* call);

namespace tolvane {

class ArrayObject;

// The record a classic native function receives a call through.
using ClassicNativeCall = ::NativeCallInfo;

class AvmBridgeObject : public EventDispatcherObject {
public:
    // Keys of the classic native table whose dispatchers serve the core
    // objects of the front ends.
    static constexpr int32_t kNetConnectionNatives = 2100;
    static constexpr int32_t kNetStreamNatives = 2101;
    // "%1 is not a function."
    static constexpr int32_t kNotAFunctionError = 1006;
    // The asynchronous error of a client method that failed.
    static constexpr int32_t kCallbackFailedError = 2095;

    // The dispatcher event-dispatcher construction, then no core object,
    // no class id, no table, and a counted handle on the running code's
    // movie (SecurityError 2000 when no code runs).
    AvmBridgeObject(VTable* vtable, ScriptObject* delegate);
    // Releases the movie handle and the core object, then the dispatcher's
    // destruction runs.
    ~AvmBridgeObject() override;

    // ---- Virtual operations added to the dispatcher's
    // A hook no front end gives behaviour.
    virtual void bridgeHook(int32_t) {}
    // Calls the method of that name on the target (this object when null)
    // with the converted arguments, the target as receiver; the result,
    // when a slot is given, converted into it. False when the target has no
    // such property, or when the call failed: then an "asyncError" 2095
    // naming the method is raised on this object.
    virtual bool callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc,
                                  AvmBridgeObject* target, ::ScriptAtom* result);

    // ---- Calls of the core
    // The script natives invoke and invokeWithArgsArray (the selector is
    // the compiled class's uint constant): the core's function of the
    // selector called on the core object with the arguments;
    // undefined (nothing pushed, nothing called) without core object.
    Atom invoke(uint32_t selector, const Atom* argv, uint32_t argc);
    Atom invokeWithArgsArray(uint32_t selector, ArrayObject* args);
    // invoke whose last argument is already converted, unless prepared is
    // undefined (then it is converted as the others).
    Atom invokeWithPreparedArgument(uint32_t selector, const Atom* argv, uint32_t argc, const ::ScriptAtom* prepared);
    // Calls a dispatcher directly with a filled call record, inside a
    // security scope of the core object's context; the record's result.
    // coreObject: the classic object (null for none).
    static ::ScriptAtom callCoreNative(CorePlayer* player, ClassicNativeHandler dispatcher, Krgc::RCObject* coreObject,
                                       int32_t selector, ::ScriptAtom* argv, int32_t argc);

    // ---- Values and the core object
    // The value as a classic value; with the table flag, shared and cyclic
    // references survive the conversion.
    ::ScriptAtom toScriptAtom(Atom value);
    // Stores the converted value on the core object, inside a security scope
    // of the running code's context.
    void setCoreProperty(const char* name, Atom value);
    // Sets the class id, then constructs the core object with the classic
    // constructor of that name (on the global object, or on the global
    // object's property holderName when that is an object); the result
    // becomes the core object when it is one, else the core object is null.
    void createCoreObject(const char* constructorName, int32_t nativeClassId, const Atom* argv, int32_t argc,
                          const char* holderName);

    // ---- Status
    // Raises "netStatus" (not bubbling) with the given info object, or a new
    // Object carrying "code", "level", the extra pairs, then "description"
    // and "details" when given. A script error on the way goes to the
    // player's uncaught-error report; the result is then false.
    bool dispatchNetStatus(const char* code, const char* level, const char* description, const char* details,
                           const ::ScriptAtom* info, const char* const* extraNames, const Atom* extraValues,
                           bool cancelable);

    // The classic core object (typed by AvmBridgeClassic.h).
    Krgc::RCObject* coreRCObject() const { return m_coreObject.value(); }
    void setCoreRCObject(Krgc::RCObject* object) { m_coreObject = object; }
    int32_t nativeClassId() const { return m_nativeClassId; }
    void setNativeClassId(int32_t id) { m_nativeClassId = id; }
    ScriptPlayerHandle* playerHandle() const { return m_playerHandle; }
    bool convertWithTable() const { return m_convertWithTable; }
    void setConvertWithTable(bool on) { m_convertWithTable = on; }
    CorePlayer* corePlayer() const;

    // ---- The core dispatchers
    // The dispatcher of a native class: the one installed for it, else the
    // classic native table's handler (null for an id the table lacks). The
    // owners of the core connection and stream, and the tests' recording
    // core, install theirs; null puts the table's back.
    static ClassicNativeHandler coreDispatcher(int32_t nativeClassId);
    static void installCoreDispatcher(int32_t nativeClassId, ClassicNativeHandler dispatcher);

protected:
    // The base call of callClientMethod on any receiver (a client object
    // need not be a front end).
    bool callMethodOf(ScriptObject* receiver, const char* methodName, const ::ScriptAtom* argv, int32_t argc,
                      ::ScriptAtom* result);

private:
    // Pushes the arguments (last first) as the classic calls take them; the
    // last one prepared when given and defined.
    void pushArguments(CorePlayer* player, const Atom* argv, int32_t argc, const ::ScriptAtom* prepared);
    Atom invokeCore(uint32_t selector, const Atom* argv, uint32_t argc, const ::ScriptAtom* prepared);

    ScriptPlayerHandle* m_playerHandle = nullptr;
    Krgc::WriteBarrierRC<Krgc::RCObject*> m_coreObject;
    int32_t m_nativeClassId = -1;
    bool m_convertWithTable = false;
};

}  // namespace tolvane
