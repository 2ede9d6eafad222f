// The class object of ActionScript's Array: it registers itself as the
// toplevel's Array class, keeps an empty Array as its prototype, and creates
// Array instances for the class machinery, for the virtual machine (rest and
// arguments Arrays) and for compiled code.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdarg>
#include <cstdint>

namespace tolvane {

class ArrayObject;
class FunctionObject;
class Toplevel;

// The errors the Array natives raise themselves.
enum ArrayErrorId : int32_t {
    kArrayIndexNotIntegerError = 1005,
    kArrayFilterNonNullObjectError = 1510,
};

// The receiver's "length" property (public name of the running API) read
// through the toplevel and converted with ToInt32, taken as unsigned.
uint32_t getLengthProperty(Toplevel* toplevel, Atom object);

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

    // Calling Array as a function constructs with the same arguments.
    Atom call(int32_t argc, Atom* argv) override;
    // One empty Array of the instance VTable with prototype as delegate.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // An empty Array with room for capacity dense items.
    ArrayObject* newArray(uint32_t capacity = 0);
    // An Array holding count values in order (counted), fully dense. A count
    // the dense part cannot hold raises Error 1000 ("The system is out of
    // memory.") before anything is allocated.
    ArrayObject* newArrayFromValues(const Atom* values, uint32_t count);
    // An Array of native values described by 4-bit type codes, converted to
    // Atoms in order: the codes of a type word (at most eight, the first in
    // the top four bits) or of a type string (two a byte, the high four bits
    // first), up to the first code 0. Capacity and length are the count.
    ArrayObject* newArrayFromTypeWord(uint32_t typeWord, ...);
    ArrayObject* newArrayFromTypeString(const uint8_t* typeString, ...);
    ArrayObject* newArrayFromTypeWordList(uint32_t typeWord, va_list args);
    ArrayObject* newArrayFromTypeStringList(const uint8_t* typeString, va_list args);

    // ---- The static natives of the class: each passes the toplevel and its
    // arguments to the generic body of the same name.
    Atom _pop(Atom o);
    Atom _reverse(Atom o);
    ArrayObject* _concat(Atom o, ArrayObject* args);
    Atom _shift(Atom o);
    ArrayObject* _slice(Atom o, double A, double B);
    uint32_t _unshift(Atom o, ArrayObject* args);
    ArrayObject* _splice(Atom o, ArrayObject* args);
    Atom _sort(Atom o, ArrayObject* args);
    Atom _sortOn(Atom o, Atom names, Atom options);
    int32_t _indexOf(Atom o, Atom searchElement, int32_t fromIndex);
    int32_t _lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex);
    bool _every(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _filter(Atom o, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _map(Atom o, FunctionObject* callback, Atom thisObject);
    bool _some(Atom o, FunctionObject* callback, Atom thisObject);

    // ---- The generic bodies of the static natives. o is any value; they
    // work on every object with a length and indexed elements, through its
    // indexed operations, and take the dense list directly when o is a fully
    // dense Array. args is the rest Array of the natives that collect their
    // arguments.
    static Atom genericPop(Toplevel* toplevel, Atom o);
    static Atom genericShift(Toplevel* toplevel, Atom o);
    static Atom genericReverse(Toplevel* toplevel, Atom o);
    static ArrayObject* genericConcat(Toplevel* toplevel, Atom o, ArrayObject* args);
    // Null for a receiver that is no object.
    static ArrayObject* genericSlice(Toplevel* toplevel, Atom o, double A, double B);
    // Null without arguments or for a receiver that is no object.
    static ArrayObject* genericSplice(Toplevel* toplevel, Atom o, ArrayObject* args);
    // The receiver must be an Array (TypeError 1034 otherwise).
    static uint32_t genericUnshift(Toplevel* toplevel, Atom o, ArrayObject* args);
    static int32_t genericIndexOf(Toplevel* toplevel, Atom o, Atom searchElement, int32_t fromIndex);
    static int32_t genericLastIndexOf(Toplevel* toplevel, Atom o, Atom searchElement, int32_t fromIndex);
    // The callback family: callback is a Function or null. Only the true
    // Atom counts as a true answer of the callback.
    static bool genericEvery(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject);
    static bool genericSome(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject);
    static void genericForEach(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject);
    static ArrayObject* genericMap(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject);
    static ArrayObject* genericFilter(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject);

    // sort and sortOn (ArraySorter.cpp): undefined for a receiver that is no
    // object; the receiver, the integer 0 (UNIQUESORT with equal elements)
    // or a new Array of positions (RETURNINDEXEDARRAY) otherwise.
    static Atom genericSort(Toplevel* toplevel, Atom o, ArrayObject* args);
    static Atom genericSortOn(Toplevel* toplevel, Atom o, Atom names, Atom options);

    // Whether value is an instance of the Array class or of a subclass.
    static bool isArray(Toplevel* toplevel, Atom value);

    // ---- The class's declared constants: the slots of the core block's
    // record end the object (the layout cross-check holds them).
    alignas(8) uint32_t CASEINSENSITIVE = 0;
    uint32_t DESCENDING = 0;
    uint32_t UNIQUESORT = 0;
    uint32_t RETURNINDEXEDARRAY = 0;
    uint32_t NUMERIC = 0;
    int32_t length = 0;

private:
    ArrayObject* allocateArray(VTable* ivtable, ScriptObject* prototype, uint32_t capacity);
};

}  // namespace tolvane
