// The generic bodies of Array's static natives: they walk any object with a
// length and indexed elements through its indexed operations and write the
// length back by name; a fully dense Array receiver takes its dense list
// directly. Result Arrays are pre-sized at most to what the receiver holds
// and grow from there, so a script-chosen length never sizes an allocation.
#include "vm/values/arrays/ArrayClass.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/core/ErrorIds.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayObject.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// The receiver when it is a non-null object, else null.
ScriptObject* objectReceiver(Atom o)
{
    return isObjectAtom(o) && o != kNullObjectAtom ? atomToObject(o) : nullptr;
}

bool genericIsNullOrUndefined(Atom value)
{
    return value == kUndefinedAtom || value == kNullObjectAtom || (isObjectAtom(value) && atomToObject(value) == nullptr);
}

// The receiver as a fully dense Array, else null.
ArrayObject* fullyDenseArray(Toplevel* toplevel, Atom o)
{
    if (!ArrayClass::isArray(toplevel, o))
        return nullptr;
    ArrayObject* array = static_cast<ArrayObject*>(atomToObject(o));
    return array->isFullyDense() ? array : nullptr;
}

// The index as a value: the integer Atom below 2^28, else a double.
Atom indexValue(AvmCore* core, uint32_t index)
{
    return core->uintToAtom(index);
}

// The late-bound write of the public "length" of the receiver.
void setLengthProperty(Toplevel* toplevel, ScriptObject* object, double length)
{
    AvmCore* core = toplevel->core();
    const Multiname name(core->publicNamespaceForCurrentApi(), core->klength);
    const uint32_t binding = toplevel->getBinding(object->traits(), &name);
    toplevel->setPropertyWithBinding(object->toAtom(), &name, core->doubleToAtom(length), object->vtable, binding);
}

// A start or end argument of slice against the length.
uint32_t sliceIndex(double value, uint32_t length)
{
    const double d = length;
    if (value < 0) {
        const double sum = d + value;
        return sum < 0 ? 0 : static_cast<uint32_t>(std::trunc(sum));
    }
    if (value > d)
        return length;
    if (std::isnan(value))
        return 0;
    return static_cast<uint32_t>(std::trunc(value));
}

// A splice argument as a number: NaN gives 0, the infinities stay, other
// values are truncated toward zero.
double spliceNumber(AvmCore* core, Atom value)
{
    const double d = isIntegerAtom(value) ? integerAtomValue(value) : core->atomToNumber(value);
    if (std::isnan(d))
        return 0;
    return std::trunc(d);
}

// What a fully dense Array receiver or an Array argument lets a result be
// pre-sized to: its dense count; other receivers give nothing ahead.
uint32_t heldCount(Toplevel* toplevel, Atom o)
{
    return ArrayClass::isArray(toplevel, o) ? static_cast<ArrayObject*>(atomToObject(o))->denseCount() : 0;
}

// Appends a value at the end of an Array built by these bodies.
void appendValue(ArrayObject* result, Atom value)
{
    if (result->isFullyDense())
        result->appendDenseValues(&value, 1);
    else
        result->setUintProperty(result->getLength(), value);
}

enum class CallbackKind { kEvery, kSome, kForEach, kMap, kFilter };

// The callback family's walk; answers true or false for every and some.
bool walkWithCallback(Toplevel* toplevel, CallbackKind kind, Atom o, ScriptObject* callback, Atom thisObject,
                      ArrayObject* result)
{
    const bool stopValue = kind == CallbackKind::kSome;
    ScriptObject* receiver = objectReceiver(o);
    if (!receiver || !callback)
        return !stopValue;
    if (kind != CallbackKind::kMap && callback->isMethodClosure() && !genericIsNullOrUndefined(thisObject))
        toplevel->throwTypeError(kArrayFilterNonNullObjectError);
    AvmCore* core = toplevel->core();
    const uint32_t length = getLengthProperty(toplevel, o);
    for (uint32_t i = 0; i < length; ++i) {
        const Atom element = receiver->getUintProperty(i);
        Atom argv[4] = {thisObject, element, indexValue(core, i), o};
        const Atom answer = callback->call(3, argv);
        switch (kind) {
        case CallbackKind::kEvery:
        case CallbackKind::kSome:
            if ((answer == kTrueAtom) == stopValue)
                return stopValue;
            break;
        case CallbackKind::kForEach:
            break;
        case CallbackKind::kMap:
            appendValue(result, answer);
            break;
        case CallbackKind::kFilter:
            if (answer == kTrueAtom)
                appendValue(result, element);
            break;
        }
    }
    return !stopValue;
}

}  // namespace

uint32_t getLengthProperty(Toplevel* toplevel, Atom object)
{
    AvmCore* core = toplevel->core();
    const Multiname name(core->publicNamespaceForCurrentApi(), core->klength);
    const Atom length = toplevel->getProperty(object, &name, toplevel->vtableOfAtom(object));
    return static_cast<uint32_t>(core->atomToInt32(length));
}

bool ArrayClass::isArray(Toplevel* toplevel, Atom value)
{
    return objectReceiver(value) && atomIsOfType(value, ArrayClass::of(toplevel)->ivtable()->traits);
}

Atom ArrayClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

namespace {

// pop and shift through the receiver's slots: the last or the first element
// taken, the others moved down for shift, the last slot deleted and the
// length written one less (0 stays 0, written back).
Atom removeGeneric(Toplevel* toplevel, Atom o, bool first)
{
    ScriptObject* receiver = objectReceiver(o);
    if (!receiver)
        return kUndefinedAtom;
    const uint32_t length = getLengthProperty(toplevel, o);
    if (length == 0) {
        setLengthProperty(toplevel, receiver, 0);
        return kUndefinedAtom;
    }
    const Atom value = receiver->getUintProperty(first ? 0 : length - 1);
    for (uint32_t k = 0; first && k + 1 < length; ++k)
        receiver->setUintProperty(k, receiver->getUintProperty(k + 1));
    receiver->deleteUintProperty(length - 1);
    setLengthProperty(toplevel, receiver, length - 1.0);
    return value;
}

}  // namespace

Atom ArrayClass::genericPop(Toplevel* toplevel, Atom o)
{
    if (isArray(toplevel, o))
        return static_cast<ArrayObject*>(atomToObject(o))->pop();
    return removeGeneric(toplevel, o, false);
}

Atom ArrayClass::genericShift(Toplevel* toplevel, Atom o)
{
    if (ArrayObject* array = fullyDenseArray(toplevel, o)) {
        if (array->getLength() == 0)
            return kUndefinedAtom;
        const Atom first = array->dense().removeAt(0);
        array->setDenseLength(array->denseCount());
        return first;
    }
    return removeGeneric(toplevel, o, true);
}

Atom ArrayClass::genericReverse(Toplevel* toplevel, Atom o)
{
    if (ArrayObject* array = fullyDenseArray(toplevel, o)) {
        array->dense().reverse();
        return o;
    }
    ScriptObject* receiver = objectReceiver(o);
    if (!receiver)
        return o;
    const uint32_t length = getLengthProperty(toplevel, o);
    uint32_t i = 0;
    uint32_t j = length == 0 ? 0 : length - 1;
    for (; i < j; ++i, --j) {
        const Atom a = receiver->getUintProperty(i);
        const Atom b = receiver->getUintProperty(j);
        receiver->setUintProperty(i, b);
        receiver->setUintProperty(j, a);
    }
    return o;
}

ArrayObject* ArrayClass::genericConcat(Toplevel* toplevel, Atom o, ArrayObject* args)
{
    ScriptObject* receiver = objectReceiver(o);
    const uint32_t length = receiver ? getLengthProperty(toplevel, o) : 0;
    // Pre-sized to what the receiver and the arguments hold.
    uint64_t capacity = heldCount(toplevel, o);
    const uint32_t argc = args->getLength();
    for (uint32_t k = 0; k < argc; ++k) {
        const Atom value = args->getUintProperty(k);
        capacity += isArray(toplevel, value) ? heldCount(toplevel, value) : 1;
    }
    ArrayObject* result = of(toplevel)->newArray(
        static_cast<uint32_t>(std::min<uint64_t>(capacity, ArrayObject::denseItemLimit() - 1)));
    auto appendArray = [&](ArrayObject* source, uint32_t sourceLength) {
        result->appendDenseFrom(source->dense());
        for (uint32_t i = source->denseCount(); i < sourceLength; ++i)
            appendValue(result, source->getUintProperty(i));
    };
    if (isArray(toplevel, o))
        appendArray(static_cast<ArrayObject*>(receiver), length);
    for (uint32_t k = 0; k < argc; ++k) {
        const Atom value = args->getUintProperty(k);
        if (isArray(toplevel, value)) {
            ArrayObject* source = static_cast<ArrayObject*>(atomToObject(value));
            appendArray(source, source->getLength());
        } else {
            appendValue(result, value);
        }
    }
    return result;
}

ArrayObject* ArrayClass::genericSlice(Toplevel* toplevel, Atom o, double A, double B)
{
    ScriptObject* receiver = objectReceiver(o);
    if (!receiver)
        return nullptr;
    const uint32_t length = getLengthProperty(toplevel, o);
    const uint32_t start = sliceIndex(A, length);
    const uint32_t end = std::max(sliceIndex(B, length), start);
    const uint32_t held = heldCount(toplevel, o);
    ArrayObject* result = of(toplevel)->newArray(held > start ? std::min(end, held) - start : 0);
    for (uint32_t i = 0; start + i < end; ++i)
        appendValue(result, receiver->getUintProperty(start + i));
    return result;
}

ArrayObject* ArrayClass::genericSplice(Toplevel* toplevel, Atom o, ArrayObject* args)
{
    const uint32_t argc = args->getLength();
    ScriptObject* receiver = objectReceiver(o);
    if (argc == 0 || !receiver)
        return nullptr;
    AvmCore* core = toplevel->core();
    const uint32_t length = getLengthProperty(toplevel, o);
    const double relativeStart = spliceNumber(core, args->getUintProperty(0));
    uint32_t start;
    if (relativeStart < 0) {
        const double sum = length + relativeStart;
        start = sum < 0 ? 0 : static_cast<uint32_t>(sum);
    } else {
        start = relativeStart > length ? length : static_cast<uint32_t>(relativeStart);
    }
    uint32_t deleteCount = length - start;
    if (argc >= 2) {
        const double wanted = spliceNumber(core, args->getUintProperty(1));
        const uint32_t count = wanted < 0 ? 0 : static_cast<uint32_t>(doubleToInt32(wanted));
        deleteCount = std::min(deleteCount, count);
    }
    const uint32_t held = heldCount(toplevel, o);
    ArrayObject* result = of(toplevel)->newArray(held > start ? std::min(deleteCount, held - start) : 0);
    for (uint32_t i = 0; i < deleteCount; ++i)
        appendValue(result, receiver->getUintProperty(start + i));

    const uint32_t insertCount = argc > 2 ? argc - 2 : 0;
    const int64_t shift = int64_t{insertCount} - deleteCount;
    // Every move target and the new length lie below 2^32 once this holds;
    // nothing has changed yet when it raises.
    ArrayObject::checkNewLength(toplevel, static_cast<uint64_t>(length + shift));
    ArrayObject* array = fullyDenseArray(toplevel, o);
    if (array && array->getLength() == length && args->isFullyDense()) {
        array->spliceDense(start, insertCount, deleteCount, args->dense(), insertCount == 0 ? 0 : 2);
        return result;
    }
    const uint64_t tail = uint64_t{start} + deleteCount;
    if (shift < 0) {
        for (uint64_t k = tail; k < length; ++k)
            receiver->setUintProperty(static_cast<uint32_t>(k + shift), receiver->getUintProperty(static_cast<uint32_t>(k)));
        for (uint64_t k = length + shift; k < length; ++k)
            receiver->deleteUintProperty(static_cast<uint32_t>(k));
    } else {
        for (uint64_t k = length; k > tail; --k)
            receiver->setUintProperty(static_cast<uint32_t>(k - 1 + shift),
                                      receiver->getUintProperty(static_cast<uint32_t>(k - 1)));
    }
    for (uint32_t i = 0; i < insertCount; ++i)
        receiver->setUintProperty(start + i, args->getUintProperty(i + 2));
    setLengthProperty(toplevel, receiver, static_cast<double>(length + shift));
    return result;
}

uint32_t ArrayClass::genericUnshift(Toplevel* toplevel, Atom o, ArrayObject* args)
{
    // Defined for Array receivers: the compiled library calls it with one.
    if (!isArray(toplevel, o))
        toplevel->throwTypeErrorArgs2(kCheckTypeFailedError, toplevel->core()->formatAtom(o),
                                      toplevel->core()->typeNameForError(of(toplevel)->ivtable()->traits));
    ArrayObject* array = static_cast<ArrayObject*>(atomToObject(o));
    for (uint32_t k = args->getLength(); k > 0; --k) {
        const Atom value = args->getUintProperty(k - 1);
        array->unshift(&value, 1);
    }
    return array->getLength();
}

namespace {

// Where indexOf and lastIndexOf start: a negative fromIndex counts from the
// end (not below 0), another is at most the length.
int64_t searchStart(int32_t fromIndex, uint32_t length)
{
    return fromIndex < 0 ? std::max<int64_t>(int64_t{fromIndex} + length, 0) : std::min<int64_t>(length, fromIndex);
}

// The first index from start on, stepping by step, whose element is strictly
// equal to the searched one; -1 when the walk leaves [0, length).
int32_t findStrictlyEqual(Toplevel* toplevel, ScriptObject* receiver, Atom wanted, int64_t start, uint32_t length,
                      int64_t step)
{
    AvmCore* core = toplevel->core();
    for (int64_t i = start; i >= 0 && i < length; i += step) {
        if (core->strictEquals(receiver->getUintProperty(static_cast<uint32_t>(i)), wanted) == kTrueAtom)
            return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t ArrayClass::genericIndexOf(Toplevel* toplevel, Atom o, Atom wanted, int32_t fromIndex)
{
    ScriptObject* receiver = objectReceiver(o);
    if (!receiver)
        return -1;
    const uint32_t length = getLengthProperty(toplevel, o);
    return findStrictlyEqual(toplevel, receiver, wanted, searchStart(fromIndex, length), length, 1);
}

int32_t ArrayClass::genericLastIndexOf(Toplevel* toplevel, Atom o, Atom wanted, int32_t fromIndex)
{
    ScriptObject* receiver = objectReceiver(o);
    if (!receiver)
        return -1;
    const uint32_t length = getLengthProperty(toplevel, o);
    int64_t start = searchStart(fromIndex, length);
    if (start == length)
        start = int64_t{length} - 1;
    return findStrictlyEqual(toplevel, receiver, wanted, start, length, -1);
}

bool ArrayClass::genericEvery(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject)
{
    return walkWithCallback(toplevel, CallbackKind::kEvery, o, callback, thisObject, nullptr);
}

bool ArrayClass::genericSome(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject)
{
    return walkWithCallback(toplevel, CallbackKind::kSome, o, callback, thisObject, nullptr);
}

void ArrayClass::genericForEach(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject)
{
    walkWithCallback(toplevel, CallbackKind::kForEach, o, callback, thisObject, nullptr);
}

ArrayObject* ArrayClass::genericMap(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject)
{
    ArrayObject* result = of(toplevel)->newArray();
    walkWithCallback(toplevel, CallbackKind::kMap, o, callback, thisObject, result);
    return result;
}

ArrayObject* ArrayClass::genericFilter(Toplevel* toplevel, Atom o, ScriptObject* callback, Atom thisObject)
{
    ArrayObject* result = of(toplevel)->newArray();
    walkWithCallback(toplevel, CallbackKind::kFilter, o, callback, thisObject, result);
    return result;
}

}  // namespace tolvane
