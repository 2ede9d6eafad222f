// The sandbox bridge's services: values cross between two toplevels (two
// security sandboxes) as copies made by serialising them with the object
// writer in the source and reading them back in the destination; functions
// cross as proxy functions that copy their arguments in and their result
// out on every call, and thrown errors cross as copies.
//
// The door is the reading sandbox's stand-in for a bridged object: a script
// object of the reading toplevel, on traits and a vtable of its own, that
// forwards reads, calls, presence tests and enumeration to the target in its
// home sandbox and copies every value that crosses. Writes and deletes
// through a door do nothing.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>
#include <functional>

namespace tolvane {

class ArrayObject;
class Exception;
class ScriptObject;
class Toplevel;

class DoorObject : public ScriptObject {
public:
    // A new door of the calling toplevel onto the target (an object of
    // another toplevel), with new traits and a new vtable.
    static DoorObject* create(Toplevel* calling, ScriptObject* target);
    DoorObject(VTable* vtable, ScriptObject* target);

    ScriptObject* target() const { return m_target; }

    // A call of a target's method: the receiver and the arguments copied
    // into the home sandbox, the result copied back.
    Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
    Atom getAtomPropertyVirtual(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setAtomProperty(Atom name, Atom value) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasAtomProperty(Atom name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    // Enumeration is the target's, names and values as they are.
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;

    // Copies count values from the source sandbox into the destination.
    // A value the writer or the reader refuses raises as the coders raise;
    // callers inside a door operation copy that error like any other.
    static void duplicateValues(uint32_t count, const Atom* values, Toplevel* source, Toplevel* destination,
                                Atom* out);
    static Atom duplicateValue(Atom value, Toplevel* source, Toplevel* destination);
    // Null when the target is not an object or the arguments are null;
    // otherwise the copies in a new Array of the target's home toplevel.
    static ArrayObject* duplicateInputArguments(Atom target, ArrayObject* arguments, Toplevel* calling);
    // Null when the target is not an object; otherwise the value copied from
    // the target's home toplevel into the calling one.
    static Atom duplicateOutputArgument(Atom target, Atom value, Toplevel* calling);
    // A new exception record of the destination's core holding a copy of
    // the thrown value.
    static Exception* duplicateException(Exception* record, Toplevel* source, Toplevel* destination);
    // A proxy function from the destination's Security class; null for a
    // value that is not a function and when the script side fails.
    static Atom createSandboxBridgeProxyFunction(Atom value, Atom receiver, Toplevel* source,
                                                 Toplevel* destination);

    // Security's private static createSandboxBridgeProxyFunction of the
    // toplevel as a bound method; null when the class is missing.
    static ScriptObject* proxyMaker(Toplevel* toplevel);

    // The toplevel an object belongs to (that of its vtable); null for a
    // value that is not an object.
    static Toplevel* homeToplevel(Atom value);

    // Runs work in the home sandbox (a door operation, a proxy function's
    // call); a value it throws (a failure of a copy included) is copied into
    // the calling sandbox and thrown there.
    static Atom inHomeSandbox(Toplevel* home, Toplevel* calling, const std::function<Atom()>& work);

private:
    // The toplevel of the running code; the door's own when none runs.
    Toplevel* callingToplevel() const;
    // The public name of the running code's API version.
    Multiname publicNameOf(Atom name) const;

    Krgc::WriteBarrierRC<ScriptObject*> m_target;

    // duplicateValues into a new Array of the destination, which holds each
    // copy from the moment it is read.
    static ArrayObject* duplicateIntoArray(uint32_t count, const Atom* values, Toplevel* source,
                                           Toplevel* destination);
};

}  // namespace tolvane
