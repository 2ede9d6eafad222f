// The base behaviour of the property operations of script objects: the
// dynamic properties of the object and its prototype chain by name, by
// qualified name and by index, enumeration, conversion to a primitive, and
// calls and construction. Every subclass falls back to these.
#include "vm/objects/ScriptObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomHashtable.h"

namespace tolvane {

namespace {

// Indexes below this are integer keys; larger ones are names.
constexpr uint32_t kIntegerKeyLimit = uint32_t{1} << 28;

}  // namespace

// Raises the reference error and does not come back: callers put no return after it. The name is
// interned as a string first, so integer keys can be reported too.
void ScriptObject::throwForAtomName(int32_t id, Atom name, Traits* traits) const
{
    AvmCore* c = core();
    const Multiname errorName(c->publicNamespaceForActiveApi(), c->atomToInternedString(name));
    vtable->toplevel->throwReferenceErrorForNameOn(id, &errorName, traits);
}

// Callers check isDynamic() and normalise the key before they come here; neither is tested again.
void ScriptObject::storeDynamic(Atom key, Atom value)
{
    AtomHashtable* table = dynamicTable();
    // Growth is asked before every store, also of a key already present. An
    // impossible size raises Error 1000 through the toplevel and leaves the
    // table as it was.
    if (table->isFull())
        table->grow(toplevel());
    table->add(key, value);
}

// ---- Reads

Atom ScriptObject::getAtomPropertyVirtual(Atom name)
{
    return getPlainAtomProperty(name);
}

// The fast path skips the object's own table and goes straight to the prototypes, so the caller
// must already have missed in that table with this very atom. If the own table did hold the name,
// a prototype's value or undefined would be returned instead.
Atom ScriptObject::getAtomPropertyAfterInlineMiss(Atom name, const AtomHashtable* table)
{
    // The null test has to come before the flags are read, since a null string atom has no String
    // behind it. A string without kNotIntegerKey may stand for an integer key, so it takes the
    // full lookup.
    const bool nameIsKey = !isStringAtom(name) || atomIsNull(name) ||
                           (static_cast<const String*>(atomPointer(name))->flags() & String::kNotIntegerKey);
    if (nameIsKey && table->hasArray()) {
        const Atom value = findInChain(delegate, name);
        return value ? value : kUndefinedAtom;
    }
    return getAtomPropertyByKey(name);
}

// Searches the own table and then the prototypes. A zero atom from a lookup means absent, and on a
// dynamic object that ends as undefined, while a sealed object raises an error.
Atom ScriptObject::getAtomPropertyByKey(Atom name)
{
    const Traits* t = vtable->traits;
    if (!t->hasFlag(Traits::kDynamic))
        return getAtomPropertyFromProtoChain(name, delegate, traits());
    const Atom key = keyOf(name);
    AtomHashtable* table = dynamicTable();
    // A side effect of the read: the table's offset is left in the vtable before the search, so it
    // is recorded even when the name is not found.
    if (!t->hasFlag(Traits::kHeapTable))
        vtable->inlineTableOffset = t->dynamicTableOffset();
    if (const Atom value = table->findValue(key))
        return value;
    const Atom value = findInChain(delegate, key);
    return value ? value : kUndefinedAtom;
}

// Read path for sealed objects. origObjTraits is the type the read began on, so the error names
// that type and not the prototype's. A null protochain goes directly to the error.
Atom ScriptObject::getAtomPropertyFromProtoChain(Atom name, ScriptObject* protochain, Traits* origObjTraits)
{
    if (protochain) {
        if (const Atom value = findInChain(protochain, keyOf(name)))
            return value;
    }
    throwForAtomName(kReadSealedError, name, origObjTraits);
}

// A name that is not a valid dynamic name throws here even on a dynamic object, because the tables
// are keyed by plain names.
Atom ScriptObject::getMultinameProperty(const Multiname* name)
{
    if (name->isValidDynamicName())
        return getAtomProperty(name->getName()->toAtom());
    toplevel()->throwReferenceErrorForNameOn(name->isNsset() ? kReadSealedErrorNs : kReadSealedError, name, traits());
}

Atom ScriptObject::getUintProperty(uint32_t index)
{
    // The limit is 268435456: index 268435455 is still looked up as an integer atom, and 268435456
    // becomes a string name. Reads, writes, deletes and tests must split at the same point, or a
    // stored value would not be found again.
    if (index >= kIntegerKeyLimit)
        return getAtomProperty(core()->uintToString(index)->toAtom());
    // The sealed path takes the index as a string atom, which also serves as the name in the error
    // if the chain has no such property.
    if (!isDynamic())
        return getAtomPropertyFromProtoChain(core()->uintToString(index)->toAtom(), delegate, traits());
    // The search starts at this object, so its own table and the prototypes are covered by one
    // call.
    const Atom value = findInChain(this, integerToAtom(static_cast<int32_t>(index)));
    return value ? value : kUndefinedAtom;
}

// ---- Writes

void ScriptObject::setAtomProperty(Atom name, Atom value)
{
    // Writes do not consult the prototypes: the value goes into this object's own table or the
    // write throws.
    if (!isDynamic())
        throwForAtomName(kWriteSealedError, name, traits());
    storeDynamic(keyOf(name), value);
}

void ScriptObject::setMultinameProperty(const Multiname* name, Atom value)
{
    // Both failures are caught before getName() is used, and they share one error id.
    if (!isDynamic() || !name->isValidDynamicName())
        toplevel()->throwReferenceErrorForNameOn(kWriteSealedError, name, traits());
    setAtomProperty(name->getName()->toAtom(), value);
}

void ScriptObject::setUintProperty(uint32_t index, Atom value)
{
    if (index >= kIntegerKeyLimit) {
        setAtomProperty(core()->uintToString(index)->toAtom(), value);
        return;
    }
    if (!isDynamic())
        throwForAtomName(kWriteSealedError, core()->uintToString(index)->toAtom(), traits());
    storeDynamic(integerToAtom(static_cast<int32_t>(index)), value);
}

void ScriptObject::setAtomPropertyIsEnumerable(Atom name, bool enumerable)
{
    if (!isDynamic())
        throwForAtomName(kWriteSealedError, name, traits());
    dynamicTable()->setKeyEnumerable(keyOf(name), enumerable);
}

// ---- Deletes and tests

bool ScriptObject::deleteAtomProperty(Atom name)
{
    // A sealed object answers false. A dynamic one answers true even if the key was absent, since
    // the result of remove is not looked at.
    if (!isDynamic())
        return false;
    dynamicTable()->remove(keyOf(name));
    return true;
}

// Looks at the own table alone, so a property inherited from a prototype gives false although a
// read would find it. The isDynamic() test comes first so that a sealed object is not asked for a
// table.
bool ScriptObject::hasAtomProperty(Atom name)
{
    return isDynamic() && dynamicTable()->contains(keyOf(name));
}

bool ScriptObject::getAtomPropertyIsEnumerable(Atom name)
{
    return isDynamic() && dynamicTable()->isKeyEnumerable(keyOf(name));
}

bool ScriptObject::deleteMultinameProperty(const Multiname* name)
{
    if (!isDynamic() || !name->isValidDynamicName())
        return false;
    return deleteAtomProperty(name->getName()->toAtom());
}

bool ScriptObject::hasMultinameProperty(const Multiname* name)
{
    if (!isDynamic() || !name->isValidDynamicName())
        return false;
    return hasAtomProperty(name->getName()->toAtom());
}

bool ScriptObject::deleteUintProperty(uint32_t index)
{
    if (index >= kIntegerKeyLimit)
        return deleteAtomProperty(core()->uintToString(index)->toAtom());
    if (!isDynamic())
        return false;
    dynamicTable()->remove(integerToAtom(static_cast<int32_t>(index)));
    return true;
}

bool ScriptObject::hasUintProperty(uint32_t index)
{
    if (index >= kIntegerKeyLimit)
        return hasAtomProperty(core()->uintToString(index)->toAtom());
    return isDynamic() && dynamicTable()->contains(integerToAtom(static_cast<int32_t>(index)));
}

// ---- Enumeration of the own table

int32_t ScriptObject::nextNameIndex(int32_t index)
{
    // Zero tells the enumerating loop that nothing is left, so a sealed object has no dynamic
    // names to visit.
    return isDynamic() ? dynamicTable()->nextEnumIndex(index) : 0;
}

Atom ScriptObject::nextName(int32_t index)
{
    if (!isDynamic())
        return kNullStringAtom;
    const Atom key = dynamicTable()->keyAtEnumIndex(index);
    // Atoms are compared as raw numbers here: zero and other values up to kUndefinedAtom are not
    // names, and they yield the null string.
    return key <= kUndefinedAtom ? kNullStringAtom : key;
}

Atom ScriptObject::nextValue(int32_t index)
{
    if (!isDynamic())
        return kUndefinedAtom;
    AtomHashtable* table = dynamicTable();
    // The key is checked before the value is fetched. A position without a usable key gives the
    // null string atom, whereas a sealed object gives undefined.
    if (table->keyAtEnumIndex(index) <= kUndefinedAtom)
        return kNullStringAtom;
    return table->valueAtEnumIndex(index);
}

// ---- Conversion to a primitive

Atom ScriptObject::callConversion(String* methodName)
{
    AvmCore* c = core();
    Toplevel* t = toplevel();
    const Multiname name(c->publicNamespaceForCurrentApi(), methodName);
    const uint32_t binding = c->findBinding(traits(), &name, t);
    // The receiver sits in argv[0] and is not counted, hence an argument count of 0 with an array
    // of one.
    Atom argv[1] = {toAtom()};
    return t->callPropertyWithBinding(toAtom(), &name, 0, argv, vtable, binding);
}

// Tries valueOf first. If it returns 7, that is the result and toString is not called; if it
// returns an object, toString gets its turn, and a second object raises the TypeError.
Atom ScriptObject::defaultValueNumberHint()
{
    AvmCore* c = core();
    // A null object result carries the object tag: it is no primitive.
    Atom result = callConversion(c->kvalueOf);
    if (!isObjectAtom(result))
        return result;
    result = callConversion(c->ktoString);
    if (!isObjectAtom(result))
        return result;
    toplevel()->throwTypeErrorArgs2(kConvertToPrimitiveError, c->typeNameForError(traits()), nullptr);
}

// The reverse order of the number hint, with the primitive turned into a string. A null object
// result counts as an object here too and moves on to the next method.
String* ScriptObject::defaultValueStringHint()
{
    AvmCore* c = core();
    Atom result = callConversion(c->ktoString);
    if (!isObjectAtom(result))
        return c->atomToString(result);
    result = callConversion(c->kvalueOf);
    if (!isObjectAtom(result))
        return c->atomToString(result);
    toplevel()->throwTypeErrorArgs2(kConvertToPrimitiveError, c->typeNameForError(traits()), nullptr);
}

// ---- Calls and construction

Atom ScriptObject::call(int32_t, Atom*)
{
    AvmCore* c = core();
    const Multiname value(c->publicNamespaceForActiveApi(), c->kvalue);
    toplevel()->throwTypeErrorArgs2(kCallOfNonFunctionError, c->multinameToString(&value), nullptr);
}

Atom ScriptObject::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(kConstructOfNonFunctionError);
}

// The property is read first, so a sealed object without it raises the read error before the
// callable test is reached.
Atom ScriptObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    const Atom function = getMultinameProperty(name);
    if (!isNonNullObject(function))
        toplevel()->throwTypeErrorArgs2(kCallOfNonFunctionError, core()->multinameToString(name), nullptr);
    // Overwrites the receiver slot with this object. argv must therefore have room for one atom
    // even when argc is 0.
    argv[0] = toAtom();
    return atomToObject(function)->call(argc, argv);
}

Atom ScriptObject::constructProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    const Atom ctor = getMultinameProperty(name);
    // The receiver slot is written before the test below, so the caller's argv[0] has changed even
    // when this throws.
    argv[0] = toAtom();
    if (!isNonNullObject(ctor))
        toplevel()->throwTypeError(kConstructOfNonFunctionError);
    return atomToObject(ctor)->construct(argc, argv);
}

Atom ScriptObject::getDescendants(const Multiname*)
{
    toplevel()->throwTypeErrorArgs2(kDescendentsError, core()->typeNameForError(traits()), nullptr);
}

Atom ScriptObject::applyTypeArgs(int32_t, Atom*)
{
    toplevel()->throwTypeError(kTypeAppOfNonParamTypeError);
}

}  // namespace tolvane
