// Dictionary: a dynamic object whose properties may be named by objects,
// matched by identity. Every instance keeps all its dynamic properties in
// one heap table (HeapHashtable, or WeakKeyHashtable when made with weak
// keys) whose pointer sits in the instance's dynamic-table word; the class
// marks its instance traits with the heap-table flag, so that the machine's
// paths to a dynamic table follow that pointer and hand object names to the
// operations below.
//
// Object names go to the table's own operations (which hold them weakly in
// a weak-keyed table); every other name takes the plain object's path over
// the same table.
#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class HeapHashtable;

class DictionaryObject : public ScriptObject {
public:
    DictionaryObject(VTable* vtable, ScriptObject* delegate);

    // The constructor's native: the instance's table, weak-keyed when asked.
    void init(bool weakKeys);

    // The table (made with strong keys at creation, so that nothing before
    // init meets a missing one).
    HeapHashtable* table() const;
    bool weakKeys() const;
    // Whether an Atom goes to the table's own operations: a non-null object.
    static bool isObjectName(Atom name) { return isNonNullObject(name); }

    Atom getAtomPropertyVirtual(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    // The entries of the table in enumeration order (collected weak keys
    // skipped and dropped); visit(key, value) answers false to stop.
    template <class Visit>
    void forEachEntry(Visit&& visit)
    {
        for (int32_t index = nextNameIndex(0); index; index = nextNameIndex(index)) {
            if (!visit(nextName(index), nextValue(index)))
                return;
        }
    }

private:
    void setTable(HeapHashtable* table);
};

class DictionaryClass final : public ClassClosure {
public:
    // The API class id of Dictionary.
    static constexpr int32_t kClassId = 145;

    // Gives the class a plain prototype and marks its instance traits as
    // keeping their properties in a heap table.
    explicit DictionaryClass(VTable* cvtable);

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
