// The sandbox bridge's services: values cross between two toplevels (two
// security sandboxes) as copies made by serialising them with the object
// writer in the source and reading them back in the destination; functions
// cross as proxy functions that copy their arguments in and their result
// out on every call, and thrown errors cross as copies.
//
// The door object itself (the reading sandbox's stand-in for a bridged
// object, with its own traits and vtable) is not built yet: the services
// below are what the proxy functions of Security and the bridge reads use.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class Exception;
class ScriptObject;
class Toplevel;

class DoorObject {
public:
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

private:
    // duplicateValues into a new Array of the destination, which holds each
    // copy from the moment it is read.
    static ArrayObject* duplicateIntoArray(uint32_t count, const Atom* values, Toplevel* source,
                                           Toplevel* destination);
};

}  // namespace tolvane
