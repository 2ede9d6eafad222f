// The class object of ActionScript's Array: it registers itself as the
// toplevel's Array class, keeps an empty Array as its prototype, and creates
// Array instances for the class machinery, for the virtual machine (rest and
// arguments Arrays) and for compiled code.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class Toplevel;

class ArrayClass : public ClassClosure {
public:
    // Stores itself as the toplevel's Array class and makes its prototype:
    // an empty Array of the instance VTable delegating to Object's
    // prototype.
    explicit ArrayClass(VTable* cvtable);

    // An Array class object of the class VTable (its Traits' extra size
    // included).
    static ArrayClass* create(VTable* cvtable);
    // The toplevel's Array class.
    static ArrayClass* of(Toplevel* toplevel);

    // One empty Array of the instance VTable with prototype as delegate.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // An empty Array with room for capacity dense items.
    ArrayObject* newArray(uint32_t capacity = 0);
    // An Array holding count values in order (counted), fully dense. A count
    // the dense part cannot hold raises Error 1000 ("The system is out of
    // memory.") before anything is allocated.
    ArrayObject* newArrayFromValues(const Atom* values, uint32_t count);

private:
    ArrayObject* allocateArray(VTable* ivtable, ScriptObject* prototype, uint32_t capacity);
};

}  // namespace tolvane
