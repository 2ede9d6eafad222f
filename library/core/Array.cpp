// The compiled methods of Array: the generic join, the constructor, the AS3
// methods and the functions of Array.prototype. The AS3 methods pass their
// Array receiver to the class's private statics; the prototype functions pass
// `this` whatever it is, so they work on any object with a length and
// indexed properties. join, push and unshift on other objects and
// toLocaleString are written out here. The class initialiser (the constants
// and the twenty prototype functions) is generated.
#include "library/core/CoreBodies.h"

#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/ErrorIds.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::builtin {

namespace {

// The class object carries the shared implementations, such as _splice and _sort, that most
// methods below call. If it cannot be found, the null-receiver error is raised here.
ArrayClass* arrayClassOf(MethodEnv* env)
{
    auto* cls = static_cast<ArrayClass*>(builtinClassOf(env, Array::kClassIndex));
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return cls;
}

// The AS3 methods call this before they use self, so a null receiver becomes a script error
// instead of a null dereference.
ArrayObject* checkedArrayReceiver(MethodEnv* env, ArrayObject* self)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self;
}

// `this` of a prototype function coerced to Array: TypeError 1034 for a
// value of another type, the null-receiver error for null and undefined.
ArrayObject* coercedReceiver(MethodEnv* env, Atom self)
{
    return checkedArrayReceiver(env, coerceToBuiltin<ArrayObject>(env, kBuiltinArray, self));
}

// The template of an indexed access: the public namespace, the name given
// at run time.
Multiname indexTemplate(MethodEnv* env)
{
    return Multiname(coreOf(env)->publicNamespaceForCurrentApi(), nullptr);
}

// A late-bound read by index, which is why the join below works on any object with a length and
// not only on arrays.
Atom readIndex(MethodEnv* env, Atom object, uint32_t index)
{
    const Multiname templ = indexTemplate(env);
    return aotGetIndexedPropertyUint(env, &templ, index, object);
}

// The index is a double because push and unshift compute positions in double arithmetic, where a
// sum of two 32-bit values is exact and cannot wrap.
void writeIndex(MethodEnv* env, Atom object, double index, Atom value)
{
    aotSetIndexedPropertyNumberFixed(env, index, object, value);
}

// object.length = value, late-bound through the binding of object's type.
void writeLength(MethodEnv* env, Atom object, uint32_t value)
{
    AvmCore* core = coreOf(env);
    const Multiname name(core->publicNamespaceForCurrentApi(), core->klength);
    Toplevel* toplevel = env->toplevel();
    toplevel->setProperty(object, &name, core->uintToAtom(value), toplevel->vtableOfAtom(object));
}

// ECMAScript ToInt32 of an untyped value, through the core's conversion.
int32_t toInt32(MethodEnv* env, Atom value)
{
    return intOf(env, value);
}

// Join and toLocaleString print such elements as nothing, and deleteIndex refuses them as
// receivers.
bool isNullOrUndefined(Atom value)
{
    return atomIsNull(value) || isUndefinedAtom(value);
}

// Deletes the property index of object (unshift uses it where the index moved from is absent):
// an object's own indexed delete below 2^31; above, and on a primitive, the
// late-bound delete of the index's name, which a primitive refuses with
// ReferenceError 1120.
void deleteIndex(MethodEnv* env, Atom object, double index)
{
    AvmCore* core = coreOf(env);
    // The index is also needed as a name, for example "5" for 5: the error message and the delete
    // at or above 2^31 both work by name.
    const Multiname name(core->publicNamespaceForCurrentApi(), stringOf(env, atomOf(env, index)));
    if (!isNonNullObject(object)) {
        if (isNullOrUndefined(object))
            throwNullReceiverError(env->toplevel());
        env->toplevel()->throwReferenceErrorForNameOn(kDeleteSealedError, &name,
                                                      env->toplevel()->vtableOfAtom(object)->traits);
    }
    ScriptObject* receiver = atomToObject(object);
    // The cast to uint32_t is exact in this branch, as the callers pass whole, non-negative
    // indices.
    if (index < 2147483648.0)
        receiver->deleteUintProperty(static_cast<uint32_t>(index));
    else
        receiver->deleteMultinameProperty(&name);
}

// Error.throwError(RangeError, 1005, d): the single numeric argument of the
// constructor is no array length.
[[noreturn]] void throwNotALength(MethodEnv* env, Atom d)
{
    Toplevel* toplevel = env->toplevel();
    auto* error = static_cast<ErrorClass*>(toplevel->errorClass());
    ClassClosure* rangeError = toplevel->rangeErrorClass();
    const Atom rest[] = {d};
    Error::throwError(error, rangeError, kArrayIndexNotIntegerError, rest, 1, nullptr,
                      directCallEnv(Error::staticMethod::throwError));
    // throwError never returns.
    throwNullReceiverError(toplevel);
}

::tolvane::String* joinOf(MethodEnv* env, Atom o, Atom sep)
{
    return Array::_join(arrayClassOf(env), o, sep, directCallEnv(Array::staticMethod::_join));
}

// The rest Array of a call, made when the caller passed none.
ArrayObject* restArrayOf(MethodEnv* env, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray)
{
    // A caller may pass the extra arguments as raw atoms, as an array or both. An existing array
    // is reused, so a new one is allocated only when needed.
    return restArray ? restArray : arrayClassOf(env)->newArrayFromValues(restAtoms, restCount);
}

}  // namespace

// ---- The class

::tolvane::String* Array::_join(ArrayClass* self, Atom o, Atom sep, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    // Only an undefined separator means a comma; any other value is converted to a string. This
    // happens once, before the elements are read.
    const Atom separator = isUndefinedAtom(sep) ? nameOf(env, ",")->toAtom() : stringOf(env, sep)->toAtom();
    // Starting from a string makes each add a concatenation: joining 1 and 2 gives 1,2 and never a
    // numeric sum.
    Atom out = core->kEmptyString->toAtom();
    // The length is read once. If converting an element runs script that changes the object, the
    // loop still covers the original count.
    const uint32_t n = getLengthProperty(env->toplevel(), o);
    for (uint32_t i = 0; i < n; ++i) {
        const Atom element = readIndex(env, o, i);
        // A null or undefined element adds no text but keeps its separator, so [1, null, 3] joins
        // to 1,,3.
        if (!isNullOrUndefined(element))
            out = core->add(out, element);
        if (uint64_t{i} + 1 < n)
            out = core->add(out, separator);
    }
    return stringOf(env, out);
}

Atom Array::iinit(ArrayObject* self, const Atom* restAtoms, uint32_t restCount, ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runObjectConstructor(self->toAtom());
    // One numeric argument is a length, anything else is a list of elements: 3 makes an array of
    // length 3, while the string "3" makes an array with one element.
    if (restCount == 1 && (isIntegerAtom(restAtoms[0]) || isDoubleAtom(restAtoms[0]))) {
        const double d = numberOf(env, restAtoms[0]);
        // ToUint32 has the bits of ToInt32.
        const auto u = static_cast<uint32_t>(intOf(env, restAtoms[0]));
        // Comparing the converted value with the original finds numbers that are no length: 3.5
        // becomes 3, -1 becomes 4294967295, and NaN becomes 0, none equal to the argument.
        // 4294967295 itself converts back exactly and is accepted.
        if (static_cast<double>(u) != d)
            throwNotALength(env, restAtoms[0]);
        self->set_length(u);
        return kUndefinedAtom;
    }
    self->set_length(restCount);
    const Multiname templ = indexTemplate(env);
    // The elements come from the raw atoms; the rest array parameter is unnamed and not used.
    for (uint32_t i = 0; i < restCount; ++i)
        aotSetIndexedPropertyUint(env, &templ, i, self->toAtom(), restAtoms[i]);
    return kUndefinedAtom;
}

// ---- AS3 methods

::tolvane::String* Array::join(ArrayObject* self, Atom sep, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return joinOf(env, self->toAtom(), sep);
}

ArrayObject* Array::reverse(ArrayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    // The shared _reverse returns an untyped value because the prototype function may pass it any
    // object. Here the result has to be an Array, so it is coerced.
    return coercedReceiver(env, arrayClassOf(env)->_reverse(self->toAtom()));
}

ArrayObject* Array::concat(ArrayObject* self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_concat(self->toAtom(), restArrayOf(env, restAtoms, restCount, restArray));
}

Atom Array::shift(ArrayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_shift(self->toAtom());
}

ArrayObject* Array::slice(ArrayObject* self, Atom A, Atom B, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    // Both bounds are converted to numbers in this call but not adjusted; negative or oversized
    // values are handed on as they are.
    return arrayClassOf(env)->_slice(self->toAtom(), numberOf(env, A), numberOf(env, B));
}

Atom Array::splice(ArrayObject* self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,
                   MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    // A call without arguments returns undefined and changes nothing, which differs from a call
    // that removes no elements.
    if (restCount == 0)
        return kUndefinedAtom;
    return atomOf(env, arrayClassOf(env)->_splice(self->toAtom(), restArrayOf(env, restAtoms, restCount, restArray)));
}

Atom Array::sort(ArrayObject* self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_sort(self->toAtom(), restArrayOf(env, restAtoms, restCount, restArray));
}

// Only the two named arguments are used; extra ones are accepted and ignored.
Atom Array::sortOn(ArrayObject* self, Atom names, Atom options, const Atom*, uint32_t, ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_sortOn(self->toAtom(), names, options);
}

int32_t Array::indexOf(ArrayObject* self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    // fromIndex goes through ToInt32, so 2.7 starts at 2 and NaN starts at 0.
    return arrayClassOf(env)->_indexOf(self->toAtom(), searchElement, toInt32(env, fromIndex));
}

int32_t Array::lastIndexOf(ArrayObject* self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_lastIndexOf(self->toAtom(), searchElement, toInt32(env, fromIndex));
}

// This and the four callback methods after it check only the receiver. The callback and thisObject
// are passed on untouched, so a null callback is not caught here.
bool Array::every(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_every(self->toAtom(), callback, thisObject);
}

ArrayObject* Array::filter(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_filter(self->toAtom(), callback, thisObject);
}

void Array::forEach(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    arrayClassOf(env)->_forEach(self->toAtom(), callback, thisObject);
}

ArrayObject* Array::map(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_map(self->toAtom(), callback, thisObject);
}

bool Array::some(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedArrayReceiver(env, self);
    return arrayClassOf(env)->_some(self->toAtom(), callback, thisObject);
}

// ---- Array.prototype

::tolvane::String* Array::prototype::join(Atom self, Atom sep, MethodEnv* env)
{
    CompiledFrame frame(env);
    // No coercion to Array, unlike toString below: any object with a length and indexed properties
    // can be joined.
    return joinOf(env, self, sep);
}

Atom Array::prototype::pop(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_pop(self);
}

::tolvane::String* Array::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The receiver must be an Array, so calling this function on another kind of object raises an
    // error instead of joining its elements.
    ArrayObject* array = coercedReceiver(env, self);
    return joinOf(env, array->toAtom(), nameOf(env, ",")->toAtom());
}

::tolvane::String* Array::prototype::toLocaleString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    ArrayObject* array = coercedReceiver(env, self);
    AvmCore* core = coreOf(env);
    // The method is looked up by name on each element at run time, so an element's own
    // toLocaleString is the one called.
    const Multiname method(core->publicNamespaceForCurrentApi(), nameOf(env, "toLocaleString"));
    Atom out = core->kEmptyString->toAtom();
    const uint32_t n = array->get_length();
    for (uint32_t i = 0; i < n; ++i) {
        const Atom x = readIndex(env, array->toAtom(), i);
        // Null and undefined elements are skipped before the call, as they have no methods; their
        // commas remain.
        if (!isNullOrUndefined(x))
            out = core->add(out, callProperty(env, &method, x));
        if (uint64_t{i} + 1 < n)
            out = core->add(out, nameOf(env, ",")->toAtom());
    }
    return stringOf(env, out);
}

uint32_t Array::prototype::push(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    // Works on any object: with a length of 2, pushing two values writes indices 2 and 3 and then
    // sets the length to 4.
    uint32_t len = getLengthProperty(env->toplevel(), self);
    // The new length is checked before the first write: past 2^32 - 1 it
    // raises RangeError 1005 instead of wrapping to a small length.
    ArrayObject::checkNewLength(env->toplevel(), uint64_t{len} + restCount);
    for (uint32_t i = 0; i < restCount; ++i)
        writeIndex(env, self, static_cast<double>(len) + i, restAtoms[i]);
    len += restCount;
    // A plain object does not update its length when an index is written, so it is set explicitly,
    // after the elements.
    writeLength(env, self, len);
    return len;
}

Atom Array::prototype::reverse(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    // Returned uncoerced, because the receiver need not be an Array.
    return arrayClassOf(env)->_reverse(self);
}

ArrayObject* Array::prototype::concat(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,
                                      MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_concat(self, restArrayOf(env, restAtoms, restCount, restArray));
}

Atom Array::prototype::shift(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_shift(self);
}

ArrayObject* Array::prototype::slice(Atom self, Atom A, Atom B, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_slice(self, numberOf(env, A), numberOf(env, B));
}

uint32_t Array::prototype::unshift(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,
                                   MethodEnv* env)
{
    CompiledFrame frame(env);
    ArrayClass* cls = arrayClassOf(env);
    // Arrays go to the class's own implementation; the loop below serves other objects, one
    // property at a time.
    if (ArrayClass::isArray(env->toplevel(), self))
        return cls->_unshift(self, restArrayOf(env, restAtoms, restCount, restArray));
    const uint32_t len = getLengthProperty(env->toplevel(), self);
    Toplevel* toplevel = env->toplevel();
    ArrayObject::checkNewLength(toplevel, uint64_t{len} + restCount);
    // Moves from the highest index down, so no value is overwritten before it has been moved. With
    // a, b and one new value x, b goes from 1 to 2, a from 0 to 1, and x is then written to 0.
    for (uint32_t k = len; k > 0; --k) {
        const uint32_t from = k - 1;
        const double to = static_cast<double>(from) + restCount;
        // A gap has to stay a gap after the move. Where the source index is absent, the target is
        // deleted; otherwise it would keep the old value stored there.
        if (toplevel->inOperator(coreOf(env)->uintToAtom(from), self) == kTrueAtom)
            writeIndex(env, self, to, readIndex(env, self, from));
        else
            deleteIndex(env, self, to);
    }
    for (uint32_t j = 0; j < restCount; ++j)
        writeIndex(env, self, j, restAtoms[j]);
    // This sum cannot wrap, because checkNewLength has already refused totals past the 32-bit
    // limit.
    const uint32_t newLength = len + restCount;
    writeLength(env, self, newLength);
    return newLength;
}

Atom Array::prototype::splice(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,
                              MethodEnv* env)
{
    CompiledFrame frame(env);
    if (restCount == 0)
        return kUndefinedAtom;
    ArrayObject* removed = arrayClassOf(env)->_splice(self, restArrayOf(env, restAtoms, restCount, restArray));
    // A null result is turned into the script null here, since toAtom must not be called on a null
    // pointer.
    return removed ? removed->toAtom() : kNullObjectAtom;
}

Atom Array::prototype::sort(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,
                            MethodEnv* env)
{
    CompiledFrame frame(env);
    // Like the functions after it, this passes the receiver on without coercing it to Array; only
    // the class lookup can fail before the shared implementation runs.
    return arrayClassOf(env)->_sort(self, restArrayOf(env, restAtoms, restCount, restArray));
}

Atom Array::prototype::sortOn(Atom self, Atom names, Atom options, const Atom*, uint32_t, ArrayObject*,
                              MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_sortOn(self, names, options);
}

int32_t Array::prototype::indexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The start index is converted before the search begins, so any script run by that conversion
    // has finished by then.
    return arrayClassOf(env)->_indexOf(self, searchElement, toInt32(env, fromIndex));
}

int32_t Array::prototype::lastIndexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_lastIndexOf(self, searchElement, toInt32(env, fromIndex));
}

bool Array::prototype::every(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_every(self, callback, thisObject);
}

ArrayObject* Array::prototype::filter(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_filter(self, callback, thisObject);
}

void Array::prototype::forEach(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    arrayClassOf(env)->_forEach(self, callback, thisObject);
}

ArrayObject* Array::prototype::map(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_map(self, callback, thisObject);
}

bool Array::prototype::some(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    return arrayClassOf(env)->_some(self, callback, thisObject);
}

}  // namespace tolvane::aot::builtin
