#include "player/classic/model/RCScriptAtom.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/TextField.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"

RCScriptAtom::~RCScriptAtom() {
    // Released by the word's own kind: a binding record is released even when
    // the value it stands for is undefined.
    if (isCountedWord(m_atom.m_data)) {
        Krgc::decrementCounted(static_cast<uintptr_t>(m_atom.m_data));
    }
    m_atom.m_data = 0;
}

void RCScriptAtom::store(ScriptAtom value) {
    const intptr_t old = m_atom.m_data;
    m_atom = value;
    // Counted before the release, so that storing the object an atom already
    // holds never lets it pass through zero.
    if (isCountedWord(value.m_data)) {
        Krgc::incrementCounted(static_cast<uintptr_t>(value.m_data));
    }
    if (isCountedWord(old)) {
        Krgc::decrementCounted(static_cast<uintptr_t>(old));
    }
}

void RCScriptAtom::barrierInObject(Krgc::GC* gc) {
    // Finds the object that holds this atom through the page map, which
    // serves atoms anywhere in a large array too; nothing happens while the
    // collector is not marking or when the atom lies outside the heap.
    Krgc::GC::writeBarrierNoStore(gc, this);
}

void RCScriptAtom::setUndefined() {
    store(ScriptAtom::undefined());
}

void RCScriptAtom::setNull() {
    store(ScriptAtom::null());
}

void RCScriptAtom::setBool(int b) {
    ScriptAtom a;
    a.setBool(b);
    store(a);
}

void RCScriptAtom::setString(const StringRep16* s) {
    store(ScriptAtom::string(s));
}

void RCScriptAtom::setCString(ClassicPlayer* player, const char* text, int version) {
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

RCScriptAtom& RCScriptAtom::operator=(const RCScriptAtom& other) {
    if (other.m_atom.word() != m_atom.word()) {
        store(other.m_atom);
    }
    return *this;
}

RCScriptAtom& RCScriptAtom::operator=(ScriptAtom value) {
    if (value.word() != m_atom.word()) {
        store(value);
    }
    return *this;
}

void RCScriptAtom::bindToName(ClassicPlayer* player, ScriptAtom name) {
    Krgc::GC* gc = player->gc();
    if (name.typeCode() != ScriptAtom::kTypeName) {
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
    if (obj) {
        barrierInObject(Krgc::GC::GetGC(obj));
    }
}

void writeBarrierScriptAtom(Krgc::GC* gc, const void* container, RCScriptAtom* field, ScriptAtom value) {
    field->store(value);
    if (RCScriptAtom::isPointerWord(value.word())) {
        gc->barrierOnContainer(container);
    }
}
