// The two converters between a script value (Atom) and a value of the
// classic object model (ScriptAtom), for the natives that hand values to
// classic objects and take them back (network, stream, shared-object,
// external-call and peer-to-peer natives).
//
// Script to classic: a Sprite becomes a handle to its timeline's classic
// object. A shallow conversion (no table) wraps any other object in a classic
// object that carries it (kind 39), or gives the classic core object of a
// class that installed a reader for it; a deep conversion (with a table)
// copies the enumerable properties into new classic objects, each object once.
//
// Classic to script: objects become new Arrays and Objects (each once, so
// cycles stay cycles), dates become Dates, wrapped script values come back
// as themselves.
//
// Both walk the object graph with a work list of their own: a deep graph
// does not deepen the native stack.
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class ScriptObject;

namespace tolvane {

class ScriptObject;
class Toplevel;

// The classic objects made by a deep conversion, by the script object they
// were made from.
class ClassicConversionTable {
public:
    ::ScriptObject* find(ScriptObject* source) const
    {
        auto it = m_made.find(source);
        return it == m_made.end() ? nullptr : it->second;
    }
    void record(ScriptObject* source, ::ScriptObject* made) { m_made[source] = made; }
    size_t size() const { return m_made.size(); }

private:
    std::unordered_map<ScriptObject*, ::ScriptObject*> m_made;
};

// The classic core object behind a script object of an API class (a stream,
// a connection, a camera ...), for a shallow conversion; null when it has
// none. The classes that wrap classic core objects install their reader.
using ClassicCoreReader = ::ScriptObject* (*)(ScriptObject* object);
void setClassicCoreReader(int32_t classId, ClassicCoreReader reader);

// out starts undefined and receives the converted value.
void atomToScriptAtom(::ScriptAtom* out, Toplevel* toplevel, Atom value, ClassicConversionTable* table);
Atom scriptAtomToAtom(Toplevel* toplevel, ::ScriptAtom value);

}  // namespace tolvane
