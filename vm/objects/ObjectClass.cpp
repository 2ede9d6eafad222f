/*
 * Implements the class objects of Object and Namespace and the natives behind Object.prototype's
 * methods. Each constructor enters its object in the toplevel, where _isPrototypeOf later finds
 * the namespace class's prototype. The natives take a raw Atom and branch on its tag, since the
 * value may be a primitive, null or undefined. In call and construct the first argument is
 * argv[1], and argc does not count argv[0].
 */
#include "vm/objects/ObjectClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomWriteBarrier.h"

namespace tolvane {

namespace {

// Neither undefined nor any null.
constexpr bool isDefinedValue(Atom a)
{
    // Relies on the Atom encoding: undefined and the nulls are the lowest values, so one
    // comparison covers them together.
    return a > kUndefinedAtom;
}

}  // namespace

// ---- Object

ObjectClass::ObjectClass(VTable* cvtable) : ClassClosure(cvtable)
{
    toplevel()->objectClass = this;
    // The prototype is still null here, so Object.prototype has no delegate.
    setPrototype(newScriptObjectInstance());
}

ObjectClass* ObjectClass::create(VTable* cvtable)
{
    return createSized<ObjectClass>(cvtable);
}

Atom ObjectClass::call(int32_t argc, Atom* argv)
{
    if (argc >= 1 && isDefinedValue(argv[1]))
        return argv[1];
    // construct repeats the test, fails it in the same way and makes the empty object.
    return construct(argc, argv);
}

Atom ObjectClass::construct(int32_t argc, Atom* argv)
{
    if (argc >= 1 && isDefinedValue(argv[1]))
        return argv[1];
    return newScriptObjectInstance()->toAtom();
}

// Gives a non-null result for a null name too; the natives below call methods on it without a
// test.
String* ObjectClass::internedName(String* name)
{
    AvmCore* c = core();
    return name ? c->internString(name) : c->nullString;
}

String* ObjectClass::_toString(Atom value)
{
    if (isNonNullObject(value))
        return atomToObject(value)->typeTagString();
    AvmCore* c = core();
    Traits* t = toplevel()->traitsOfAtom(value);
    String* text = c->concatStringsOrNull(c->newStringFromConstantCString("[object "), t->name());
    return c->concatStringsOrNull(text, c->charStrings[']']);
}

bool ObjectClass::_hasOwnProperty(Atom value, String* name)
{
    name = internedName(name);
    // A null string or null namespace still carries its type tag, so the tag tests alone would
    // accept it. With atomIsNull such values, like undefined, answer false before their Traits are
    // asked for.
    const bool object = isNonNullObject(value);
    const bool primitive = (isStringAtom(value) || isNamespaceAtom(value) || isBooleanAtom(value)
                            || isIntegerAtom(value) || isDoubleAtom(value))
                           && !atomIsNull(value);
    if (!object && !primitive)
        return false;
    Toplevel* top = toplevel();
    const Multiname qualified(core()->publicNamespaceForCurrentApi(), name);
    if (top->getBinding(top->traitsOfAtom(value), &qualified))
        return true;
    // Only an object has dynamic properties to search, and the test must come first because
    // atomToObject needs an object Atom.
    return object && atomToObject(value)->hasAtomProperty(name->toAtom());
}

bool ObjectClass::_propertyIsEnumerable(Atom value, String* name)
{
    name = internedName(name);
    if (isNonNullObject(value))
        return atomToObject(value)->getAtomPropertyIsEnumerable(name->toAtom());
    if (isNamespaceAtom(value) && !atomIsNull(value))
        return name->equalsLatin1("uri") || name->equalsLatin1("prefix");
    return false;
}

void ObjectClass::_setPropertyIsEnumerable(Atom value, String* name, bool enumerable)
{
    name = internedName(name);
    if (isNonNullObject(value)) {
        atomToObject(value)->setAtomPropertyIsEnumerable(name->toAtom(), enumerable);
        return;
    }
    const Multiname errorName(core()->publicNamespaceForActiveApi(), name);
    toplevel()->throwReferenceErrorForNameOn(kWriteSealedError, &errorName, traits());
}

bool ObjectClass::_isPrototypeOf(Atom value, Atom candidate)
{
    // Null and undefined have no chain; with them gone, an object Atom below can be dereferenced.
    if (atomIsNull(candidate) || isUndefinedAtom(candidate))
        return false;
    Toplevel* top = toplevel();
    ScriptObject* chain;
    // An object's walk starts at its delegate, so it is not its own prototype. For the number 5 it
    // starts at Number's prototype itself, which therefore matches.
    if (isObjectAtom(candidate))
        chain = atomToObject(candidate)->getDelegate();
    else if (isStringAtom(candidate))
        chain = top->stringClass->prototypePtr();
    else if (isBooleanAtom(candidate))
        chain = top->booleanClass->prototypePtr();
    else if (isIntegerAtom(candidate) || isDoubleAtom(candidate))
        chain = top->numberClass->prototypePtr();
    else
        chain = top->namespaceClass->prototypePtr();
    for (; chain; chain = chain->getDelegate()) {
        // Comparing Atoms compares identity, so a value that is a primitive matches nothing on the
        // chain.
        if (chain->toAtom() == value)
            return true;
    }
    return false;
}

// ---- Namespace

NamespaceClass::NamespaceClass(VTable* cvtable) : ClassClosure(cvtable)
{
    toplevel()->namespaceClass = this;
    installPlainPrototype();
}

NamespaceClass::~NamespaceClass()
{
    // The word is the class's length slot: the class initialiser stores an
    // integer Atom there, which is no object to release.
    releaseAtom(reserved);
    reserved = kNullObjectAtom;
}

NamespaceClass* NamespaceClass::create(VTable* cvtable)
{
    return createSized<NamespaceClass>(cvtable);
}

Atom NamespaceClass::call(int32_t argc, Atom* argv)
{
    // Exactly one argument is required: a namespace followed by a second argument goes to
    // construct and is read as a prefix.
    if (argc == 1 && isNamespaceAtom(argv[1]) && !atomIsNull(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

Atom NamespaceClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* c = core();
    Namespace* ns;
    if (argc == 0) {
        ns = c->newNamespaceFromAtom(c->emptyString->toAtom(), Namespace::kPublic);
    } else if (argc == 1) {
        ns = c->newNamespaceFromAtom(argv[1], Namespace::kPublic);
    } else {
        // Both values become strings before the check: prefix "p" with URI "" throws, while ""
        // with "" passes. The maker below is given the original Atoms, not these strings.
        String* prefix = c->atomToString(argv[1]);
        String* uri = c->atomToString(argv[2]);
        if (!prefix->isEmpty() && uri->isEmpty())
            toplevel()->throwTypeErrorArgs2(kIllegalPrefixError, prefix, nullptr);
        ns = c->newNamespaceFromPrefixAndUri(argv[1], argv[2], Namespace::kPublic);
        // The maker refuses the same pair on its own reading of the values.
        if (!ns)
            toplevel()->throwTypeErrorArgs2(kIllegalPrefixError, prefix, nullptr);
    }
    // A null from the two-argument maker has already thrown, so ns is set here.
    return ns->toAtom();
}

}  // namespace tolvane
