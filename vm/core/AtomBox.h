// The Atom conversions of the native-call path: the fast coercion of an
// argument to a declared builtin type, and the Atom box through which a
// native value becomes an Atom and back.
//
// An Atom box is one 8-byte double area followed by one Atom word. A double
// that a native value needs is first kept in the box's own area, with the
// box's Atom pointing at it (tag 7), so that no heap box is made for a value
// that is converted back at once. Such an Atom lives only as long as the box:
// it must go through toNative, which moves the double to the heap when it is
// still needed, before the Atom leaves the box. Reading the Atom out while it
// points into the box is a fault that debug builds stop at.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class Toplevel;
class Traits;

// The Atom coerced to the declared type by its builtin code, without a call
// where the Atom's kind already fits; other cases go to Toplevel::coerce.
Atom coerceToBuiltinFast(AvmCore* core, Atom atom, Traits* declared, Toplevel* toplevel);

class AtomBox {
public:
    // Makes the Atom of a native value of the declared type: a 32-bit word
    // in the low bits for int, uint and Boolean, a pointer for strings,
    // namespaces and objects, an Atom for the untyped any.
    void setNative(uintptr_t value, Traits* declared);
    // The native value of the Atom for the declared type; a double held in
    // the box becomes a real Atom first (an integer Atom or a heap double,
    // stored back into the box).
    uintptr_t toNative(Toplevel* toplevel, Traits* declared);

    // The Atom, which must not point into the box.
    Atom atom() const;
    // Whether the Atom is the box's own double.
    bool holdsBoxedDouble() const { return m_atom == ownDoubleAtom(); }
    double boxedDouble() const { return m_double; }

private:
    Atom ownDoubleAtom() const { return pointerToAtom(&m_double, kDoubleType); }
    void setDouble(double value)
    {
        m_double = value;
        m_atom = ownDoubleAtom();
    }

    double m_double = 0;
    Atom m_atom = kUndefinedAtom;
};

}  // namespace tolvane
