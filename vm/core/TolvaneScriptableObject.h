// The root of everything an Atom can point to: script objects, strings and
// namespaces. It is a reference-counted heap object whose virtual operations,
// after the destructors, answer the object as a tagged Atom and the memory
// attributed to it.
//
// A new object starts with no counted references and is entered into its
// collector's zero-count table (the RCObject constructor does both).
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/RCObject.h"

#include <cstdint>

namespace tolvane {

class PrintWriter;

class TolvaneScriptableObject : public Krgc::RCObject {
public:
    using Krgc::RCObject::RCObject;
    // The object tagged with its kind.
    virtual Atom toAtom() const = 0;
    // Bytes attributed to the object: its own size and what it owns.
    virtual uint64_t bytesUsed() const = 0;
    // Writes the diagnostic form that PrintWriter::writeAtom shows for the
    // object's Atom (script objects: their type name, "@" and their Atom in
    // hexadecimal; namespaces: their URI, "(null)" when they have none) and
    // answers out.
    virtual PrintWriter& printDiagnostic(PrintWriter& out) const = 0;
};

}  // namespace tolvane
