// The execution manager as the core holds it: it binds implementations to
// methods, gives method environments their first entry, hears about
// resolved signatures, vtables and prepared pools, and calls methods with
// atoms. BaseExecMgr (BaseExecMgr.h) is its only implementation; each core
// makes its own when it loads its builtin block (AvmCore::initBuiltinPool),
// and the object model reaches it through the core (core->execMgr), never
// through process-wide state: two cores of one process keep theirs apart.
// Until a core has one, new methods keep no entries and resolution
// notifies nobody.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class AbcEnv;
class ArrayObject;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class Toplevel;
class VTable;

// What a native or compiled method brings to its setup: its handler, the
// receiver adjustment and the argument thunk.
struct NativeMethodInfo {
    void (*handler)() = nullptr;
    int32_t adjust = 0;
    void* thunk = nullptr;
};

class ExecMgr {
public:
    virtual ~ExecMgr() = default;
    // Binds the native record (or none) and installs the first-call stubs.
    virtual void init(MethodInfo* method, const NativeMethodInfo* native) = 0;
    // Gives a new method environment its first-call entry.
    virtual void initEnv(MethodEnv* env) = 0;
    virtual void notifyMethodResolved(MethodInfo* method, MethodSignature* signature) = 0;
    virtual void notifyVTableResolved(VTable* vtable) = 0;
    virtual void notifyAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv) = 0;
    // Calls env's method on receiver with the elements of args (read by
    // index up to its length; null gives no arguments).
    virtual Atom apply(MethodEnv* env, Atom receiver, ArrayObject* args) = 0;
    // Calls env's method on receiver with argc arguments (argv[0 ... argc-1]).
    virtual Atom call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) = 0;
};

}  // namespace tolvane
