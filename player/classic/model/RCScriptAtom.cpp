/*
 * The conversions build the new value in a plain ScriptAtom and hand it to store, which swaps the
 * reference counts, so the old value stays held until the new one is complete. The in-object
 * variants run the plain setter first and the marking barrier second, so that the barrier finds
 * the new word in place. bindToName moves the atom between a plain value and a TextField record
 * that carries the value with a name.
 */
#include "player/classic/model/RCScriptAtom.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/TextField.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"

void RCScriptAtom::barrierInObject(Krgc::GC* gc) {
    // Finds the object that holds this atom through the page map, which
    // serves atoms anywhere in a large array too; nothing happens while the
    // collector is not marking or when the atom lies outside the heap.
    Krgc::GC::writeBarrierNoStore(gc, this);
}

void RCScriptAtom::setCString(ClassicPlayer* player, const char* text, int version) {
    // Works on an uncounted copy of the current word, so no count changes when the conversion
    // leaves the word as it was.
    ScriptAtom a = m_atom;
    a.setCString(player, text, version);
    if (a.word() != m_atom.word()) {
        store(a);
    }
}

void RCScriptAtom::setZinthString(ClassicPlayer* player, const ZinthString& zs, int version) {
    ScriptAtom a;
    a.setZinthString(player, zs, version);
    store(a);
}

void RCScriptAtom::setInt(int32_t n, ClassicPlayer* player) {
    ScriptAtom a;
    a.setInt(n, player);
    store(a);
}

void RCScriptAtom::setDouble(double x, ClassicPlayer* player) {
    ScriptAtom a;
    a.setDouble(x, player);
    store(a);
}

void RCScriptAtom::setObject(ScriptObject* obj) {
    ScriptAtom a;
    a.setObject(obj);
    store(a);
}

void RCScriptAtom::setNewObject(ClassicPlayer* player) {
    setObject(player->newScriptObject(0));
}

void RCScriptAtom::setNewArray(ClassicPlayer* player) {
    setObject(player->newArrayObject(0));
}

void RCScriptAtom::bindToName(ClassicPlayer* player, ScriptAtom name) {
    Krgc::GC* gc = player->gc();
    if (name.typeCode() != ScriptAtom::kTypeName) {
        // Without a name the atom is unbound. store takes its argument by value and counts it
        // before releasing the record, so the value outlives the record it came from.
        if (TextField* record = m_atom.binding()) {
            store(record->m_value.atom());
            barrierInObject(gc);
        }
        return;
    }
    auto* record = new (gc) TextField();
    record->setValue(m_atom.effective());
    record->setBindingName(name.effective());
    store(ScriptAtom::ofPointer(record, ScriptAtom::kBound));
    barrierInObject(gc);
}

void RCScriptAtom::setDoubleInObject(double x, ClassicPlayer* player) {
    setDouble(x, player);
    barrierInObject(player->gc());
}

void RCScriptAtom::setIntInObject(int32_t n, ClassicPlayer* player) {
    setInt(n, player);
    barrierInObject(player->gc());
}

void RCScriptAtom::setCStringInObject(ClassicPlayer* player, const char* text, int version) {
    setCString(player, text, version);
    barrierInObject(player->gc());
}

void RCScriptAtom::setZinthStringInObject(ClassicPlayer* player, const ZinthString& zs, int version) {
    setZinthString(player, zs, version);
    barrierInObject(player->gc());
}

void RCScriptAtom::setStringInObject(const StringRep16* s) {
    setString(s);
    barrierInObject(Krgc::GC::GetGC(s));
}

void RCScriptAtom::setObjectInObject(ScriptObject* obj) {
    setObject(obj);
    // A null object offers no collector to look up and no pointer to mark.
    if (obj) {
        barrierInObject(Krgc::GC::GetGC(obj));
    }
}

void writeBarrierScriptAtom(Krgc::GC* gc, const void* container, RCScriptAtom* field, ScriptAtom value) {
    field->store(value);
    // Words of the integer and special kinds carry no pointer, so they need no barrier.
    if (RCScriptAtom::isPointerWord(value.word())) {
        gc->barrierOnContainer(container);
    }
}
