// RCScriptAtom: a ScriptAtom kept in a heap object or a root, owning one
// reference count of the object (kind 6) or binding record (kind 7) it holds.
// Numbers, strings and names are kept alive by marking alone, timeline
// handles by the strong handle in their object's info record.
//
// Every setter first releases what the atom holds, then stores. The plain
// setters apply no marking barrier: they serve atoms outside the collected
// heap and callers that apply the barrier to the container themselves. The
// ...InObject setters serve an atom that lies inside a collected object and
// apply the barrier to it.
//
// The words are relocatable: an array of atoms may be moved bit for bit (the
// counts move with the words).
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/RCObject.h"

#include <cassert>
#include <cstdint>

namespace Krgc {
class GC;
}

class RCScriptAtom {
public:
    RCScriptAtom() = default;
    // Releases the held value and clears the word to 0. Released by the
    // word's own kind: a binding record is released even when the value it
    // stands for is undefined.
    ~RCScriptAtom()
    {
        if (isCountedWord(m_atom.m_data)) {
            Krgc::decrementCounted(static_cast<uintptr_t>(m_atom.m_data));
        }
        m_atom.m_data = 0;
    }
    RCScriptAtom(const RCScriptAtom&) = delete;

    const ScriptAtom& atom() const { return m_atom; }
    intptr_t word() const { return m_atom.m_data; }

    void setUndefined() { store(ScriptAtom::undefined()); }
    void setNull() { store(ScriptAtom::null()); }
    void setBool(int b)
    {
        ScriptAtom a;
        a.setBool(b);
        store(a);
    }
    // A string word owns no count: only what the atom held is released.
    void setString(const StringRep16* s)
    {
        const intptr_t old = m_atom.m_data;
        m_atom = ScriptAtom::string(s);
        if (isCountedWord(old)) {
            Krgc::decrementCounted(static_cast<uintptr_t>(old));
        }
    }
    void setCString(ClassicPlayer* player, const char* text, int version);
    void setZinthString(ClassicPlayer* player, const ZinthString& zs, int version);
    void setInt(int32_t n, ClassicPlayer* player);
    void setDouble(double x, ClassicPlayer* player);
    // Counts exactly what is stored: an object the script may not reach
    // (undefined) and a timeline object (its handle) take no count.
    void setObject(ScriptObject* obj);
    void setNewObject(ClassicPlayer* player);
    void setNewArray(ClassicPlayer* player);
    // Nothing when both hold the same word; else release, copy the word, and
    // count the new value.
    RCScriptAtom& operator=(const RCScriptAtom& other)
    {
        if (other.m_atom.word() != m_atom.word()) {
            store(other.m_atom);
        }
        return *this;
    }
    // The same with a plain value.
    RCScriptAtom& operator=(ScriptAtom value)
    {
        if (value.word() != m_atom.word()) {
            store(value);
        }
        return *this;
    }
    // The store into an atom that holds no counted word (a record slot
    // past an object's last record): the new value is counted, nothing is
    // released.
    void storeIntoUncounted(ScriptAtom value)
    {
        assert(!isCountedWord(m_atom.m_data));
        m_atom = value;
        if (isCountedWord(value.m_data)) {
            Krgc::incrementCounted(static_cast<uintptr_t>(value.m_data));
        }
    }
    // As ScriptAtom::bindToName, with counted stores.
    void bindToName(ClassicPlayer* player, ScriptAtom name);

    // The setters for an atom inside a collected object: the store, then the
    // marking barrier on the object that holds the atom.
    void setDoubleInObject(double x, ClassicPlayer* player);
    void setIntInObject(int32_t n, ClassicPlayer* player);
    void setCStringInObject(ClassicPlayer* player, const char* text, int version);
    void setZinthStringInObject(ClassicPlayer* player, const ZinthString& zs, int version);
    void setStringInObject(const StringRep16* s);
    void setObjectInObject(ScriptObject* obj);

    // Kind 6 and 7 words own a count.
    static bool isCountedWord(intptr_t word) {
        const int kind = static_cast<int>(word & ScriptAtom::kKindMask);
        return word > ScriptAtom::kKindMask && (kind == ScriptAtom::kObject || kind == ScriptAtom::kBound);
    }
    // Whether storing a word into a scanned object needs the marking barrier
    // (it holds a pointer the marker must see).
    static bool isPointerWord(intptr_t word) {
        const int kind = static_cast<int>(word & ScriptAtom::kKindMask);
        return word > ScriptAtom::kKindMask && kind != ScriptAtom::kInteger && kind != ScriptAtom::kSpecial;
    }

private:
    friend void writeBarrierScriptAtom(Krgc::GC* gc, const void* container, RCScriptAtom* field, ScriptAtom value);

    // Releases the held word and stores value, counting it: counted before
    // the release, so that storing the object an atom already holds never
    // lets it pass through zero.
    void store(ScriptAtom value)
    {
        const intptr_t old = m_atom.m_data;
        m_atom = value;
        if (isCountedWord(value.m_data)) {
            Krgc::incrementCounted(static_cast<uintptr_t>(value.m_data));
        }
        if (isCountedWord(old)) {
            Krgc::decrementCounted(static_cast<uintptr_t>(old));
        }
    }
    // The marking barrier on the collected object that holds this atom.
    void barrierInObject(Krgc::GC* gc);

    ScriptAtom m_atom;
};

static_assert(sizeof(RCScriptAtom) == sizeof(ScriptAtom));

// The counted store of an atom inside a collected object: the old value is
// released, the new one counted, and while the collector marks, container is
// queued again when the new value holds a pointer.
void writeBarrierScriptAtom(Krgc::GC* gc, const void* container, RCScriptAtom* field, ScriptAtom value);
