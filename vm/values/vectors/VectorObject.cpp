/*
 * Implements dense vectors whose elements are int32_t, uint32_t or double values, or counted
 * Atoms. A property name is first sorted into element index, number that is no index, or plain
 * name; indices go on to getUintProperty and setUintProperty. A write extends the length if
 * needed, converts the value, then stores it after a fresh look at length and block, because
 * conversion can run script that changes both. Code that moves Atoms as raw memory keeps their
 * reference counts, and the defaults past the length, right by hand.
 */
#include "vm/values/vectors/VectorObject.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringNumbers.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/vectors/VectorClass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane {

using Krgc::GC;

// ---- Names and indices

bool VectorBaseObject::getVectorIndex(Atom name, uint32_t& index, bool& isNumber)
{
    // Set apart from the result so that callers can tell a number that is no index, such as "1.5",
    // from a plain name.
    isNumber = false;
    if (isIntegerAtom(name)) {
        const int32_t value = integerAtomValue(name);
        // A negative integer Atom leaves isNumber false, unlike the string "-1", which reaches the
        // parse below and sets it.
        if (value < 0)
            return false;
        index = static_cast<uint32_t>(value);
        isNumber = true;
        return true;
    }
    if (!isStringAtom(name) || atomIsNull(name))
        return false;
    String* text = static_cast<String*>(atomPointer(name));
    if (text->parseArrayIndex(index)) {
        isNumber = true;
        return true;
    }
    if (text->length() == 0)
        return false;
    const uint16_t first = text->charCodeAt(0);
    if (first != '-' && (first < '0' || first > '9'))
        return false;
    double number = 0;
    if (!stringToDouble(text, &number, true, true))
        number = stringToIntegerRadix(text, 0, true);
    if (std::isnan(number))
        return false;
    isNumber = true;
    // Tested before the cast, since converting an out-of-range double to int32_t is undefined.
    // "-0" passes, as -0 compares equal to 0, and becomes index 0.
    if (!(number >= 0 && number <= INT32_MAX))
        return false;
    const auto truncated = static_cast<int32_t>(number);
    // The round trip rejects fractions: 2.5 truncates to 2, which differs from 2.5.
    if (static_cast<double>(truncated) != number)
        return false;
    index = static_cast<uint32_t>(truncated);
    return true;
}

bool VectorBaseObject::vectorIndexRules() const
{
    return core()->hasCompatibilityFlag(kCompatVectorIndexRules);
}

namespace {

// Whether the text of a string name starts with a minus sign.
bool startsWithMinus(Atom name)
{
    if (!isStringAtom(name) || atomIsNull(name))
        return false;
    const String* text = static_cast<const String*>(atomPointer(name));
    return text->length() != 0 && text->charCodeAt(0) == '-';
}

}  // namespace

// A number that is no index raises the range error under the index rules and the sealed error
// without them. The exception is a string with a leading minus sign, which without the rules is
// looked up on the prototypes like a plain name.
Atom VectorBaseObject::getAtomPropertyVirtual(Atom name)
{
    uint32_t index = 0;
    bool isNumber = false;
    if (getVectorIndex(name, index, isNumber))
        return getUintProperty(index);
    if (isNumber) {
        if (vectorIndexRules())
            throwNameRange(name);
        if (!startsWithMinus(name))
            throwForAtomName(kReadSealedError, name, traits());
    }
    // A name the prototypes lack reads undefined.
    ScriptObject* prototypes = delegate;
    if (!prototypes || !prototypes->hasAtomProperty(name))
        return kUndefinedAtom;
    return getAtomPropertyFromProtoChain(name, prototypes, traits());
}

void VectorBaseObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t index = 0;
    bool isNumber = false;
    if (getVectorIndex(name, index, isNumber)) {
        setUintProperty(index, value);
        return;
    }
    if (isNumber && vectorIndexRules())
        throwNameRange(name);
    throwForAtomName(kWriteSealedError, name, traits());
}

bool VectorBaseObject::hasAtomProperty(Atom name)
{
    uint32_t index = 0;
    bool isNumber = false;
    if (getVectorIndex(name, index, isNumber))
        return index < m_length;
    if (isNumber && (vectorIndexRules() || !startsWithMinus(name)))
        return false;
    return ScriptObject::hasAtomProperty(name);
}

// Positions are one-based so that 0 can mean both start and end: with length 3 the calls go 0, 1,
// 2, 3, 0. The unsigned cast turns a negative index into a huge one, which ends the walk.
int32_t VectorBaseObject::nextNameIndex(int32_t index)
{
    return static_cast<uint32_t>(index) < m_length ? index + 1 : 0;
}

Atom VectorBaseObject::nextName(int32_t index)
{
    if (index < 1 || static_cast<uint32_t>(index) > m_length)
        return kNullStringAtom;
    return core()->uintToAtom(static_cast<uint32_t>(index - 1));
}

Atom VectorBaseObject::nextValue(int32_t index)
{
    if (index < 1 || static_cast<uint32_t>(index) > m_length)
        return kUndefinedAtom;
    return getUintProperty(static_cast<uint32_t>(index - 1));
}

// ---- Errors

void VectorBaseObject::throwIndexRange(uint32_t index) const
{
    AvmCore* c = core();
    toplevel()->throwRangeErrorArgs2(kVectorIndexOutOfRangeError, c->uintToString(index), c->uintToString(m_length));
}

void VectorBaseObject::throwNameRange(Atom name) const
{
    AvmCore* c = core();
    toplevel()->throwRangeErrorArgs2(kVectorIndexOutOfRangeError, c->atomToString(name), c->uintToString(m_length));
}

void VectorBaseObject::throwFixed() const
{
    toplevel()->throwRangeError(kVectorFixedError);
}

// ---- Natives of every element type

uint32_t VectorBaseObject::push(const Atom* values, uint32_t count)
{
    checkNotFixed();
    // Reserves room once for the whole batch. The sum is formed in 64 bits and capped at
    // UINT32_MAX, which exceeds every kMaxCapacity, so an oversized total raises the range error
    // instead of wrapping to a small number.
    ensureCapacity(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_length} + count, UINT32_MAX)), false);
    for (uint32_t i = 0; i < count; ++i)
        setUintProperty(m_length, values[i]);
    return m_length;
}

void VectorBaseObject::setLength(uint32_t newLength)
{
    checkNotFixed();
    ensureCapacity(newLength, true);
    if (newLength < m_length)
        clearSlots(newLength, m_length);
    m_length = newLength;
}

// ---- Element conversions

int32_t VectorElement<int32_t>::fromAtom(AvmCore* core, Atom value)
{
    return core->atomToInt32(value);
}

Atom VectorElement<int32_t>::toAtom(AvmCore* core, int32_t value)
{
    return core->intToAtom(value);
}

uint32_t VectorElement<uint32_t>::fromAtom(AvmCore* core, Atom value)
{
    // The cast keeps the 32 bits, so a converted -1 is stored as 4294967295.
    return static_cast<uint32_t>(core->atomToInt32(value));
}

Atom VectorElement<uint32_t>::toAtom(AvmCore* core, uint32_t value)
{
    return core->uintToAtom(value);
}

double VectorElement<double>::fromAtom(AvmCore* core, Atom value)
{
    return core->atomToNumber(value);
}

Atom VectorElement<double>::toAtom(AvmCore* core, double value)
{
    return core->doubleToAtom(value);
}

// ---- The element block

namespace {

template <class T>
T defaultElement()
{
    if constexpr (std::is_same_v<T, Atom>)
        return kNullObjectAtom;
    else
        return T{};
}

}  // namespace

// Atoms below m_length are released before the block is freed. An ObjectVectorObject has already
// released them and set m_length to 0 when this runs, so nothing is released twice.
template <class T>
TypedVectorObject<T>::~TypedVectorObject()
{
    T* block = m_elements;
    if constexpr (kHoldsAtoms) {
        if (block)
            releaseAtomArray(block, m_length);
    }
    m_length = 0;
    m_capacity = 0;
    m_fixed = false;
    if (block) {
        m_elements = nullptr;
        GC::freeObject(block);
    }
}

template <class T>
uint64_t TypedVectorObject<T>::bytesUsed() const
{
    return ScriptObject::bytesUsed() + uint64_t{m_capacity} * sizeof(T);
}

// Grows by moving to a new block and returns at once when the present one is large enough. The
// size and memory errors come before any member changes.
template <class T>
void TypedVectorObject<T>::ensureCapacity(uint32_t minimum, bool exact)
{
    if (m_capacity >= minimum)
        return;
    if (minimum > kMaxCapacity)
        toplevel()->throwRangeErrorArgs2(kVectorIndexOutOfRangeError, core()->uintToString(minimum),
                                         core()->uintToString(m_length));
    // Inexact growth adds a quarter: minimum 10 asks for 10 + 2 = 12 slots, while minimum 3 gets
    // just 3. The cap below can cut the surplus but not the minimum, which was checked above.
    const uint64_t wanted = exact ? minimum : uint64_t{minimum} + minimum / 4;
    const auto capacity = static_cast<uint32_t>(std::min<uint64_t>(wanted, kMaxCapacity));
    GC* gc = GC::GetGC(this);
    const int flags = kHoldsAtoms ? GC::kContainsPointers | GC::kCanFail : GC::kCanFail;
    T* block = static_cast<T*>(gc->alloc(size_t{capacity} * sizeof(T), flags));
    if (!block)
        toplevel()->throwError(kOutOfMemoryError);
    T* old = m_elements;
    if (m_length != 0)
        std::memcpy(block, old, size_t{m_length} * sizeof(T));
    for (uint32_t i = m_length; i < capacity; ++i)
        block[i] = defaultElement<T>();
    if (old) {
        // The references moved to the new block with their counts.
        if constexpr (kHoldsAtoms)
            std::fill(old, old + m_length, kNullObjectAtom);
        GC::freeObject(old);
    }
    m_elements = block;
    m_capacity = capacity;
}

// A plain fill with no barrier and no count change, so for Atoms it fits slots whose contents were
// already moved or released.
template <class T>
void TypedVectorObject<T>::resetSlots(uint32_t from, uint32_t to)
{
    T* block = m_elements;
    std::fill(block + from, block + to, defaultElement<T>());
}

template <class T>
void TypedVectorObject<T>::clearSlots(uint32_t from, uint32_t to)
{
    if constexpr (kHoldsAtoms) {
        T* block = m_elements;
        GC* gc = GC::GetGC(this);
        for (uint32_t i = from; i < to; ++i)
            writeBarrierAtom(gc, block, &block[i], kNullObjectAtom);
    } else {
        resetSlots(from, to);
    }
}

template <class T>
T TypedVectorObject<T>::convert(Atom value)
{
    if constexpr (kHoldsAtoms)
        return value;
    else
        return VectorElement<T>::fromAtom(core(), value);
}

template <class T>
void TypedVectorObject<T>::storeAt(uint32_t index, T value)
{
    // Conversion may have run script code that replaced the block or cut
    // the vector: the slot is taken now, and a slot past the length stays
    // at its default.
    if (index >= m_length)
        return;
    T* block = m_elements;
    if constexpr (kHoldsAtoms)
        writeBarrierAtom(GC::GetGC(this), block, &block[index], value);
    else
        block[index] = value;
}

template <class T>
Atom TypedVectorObject<T>::getUintProperty(uint32_t index)
{
    if (index >= m_length)
        throwIndexRange(index);
    if constexpr (kHoldsAtoms)
        return m_elements.value()[index];
    else
        return VectorElement<T>::toAtom(core(), m_elements.value()[index]);
}

// Growth is by one slot at the end: at length 5, index 5 is accepted and index 6 raises. The new
// slot needs no initialising, since everything past the length already holds the default.
template <class T>
void TypedVectorObject<T>::appendSlot(uint32_t index)
{
    if (index > m_length || m_fixed)
        throwIndexRange(index);
    ensureCapacity(index + 1, false);
    m_length = index + 1;
}

// The range and fixed checks and the longer length come before the conversion, so script run by
// convert already sees the new slot with its default.
template <class T>
void TypedVectorObject<T>::setUintProperty(uint32_t index, Atom value)
{
    if (index >= m_length)
        appendSlot(index);
    storeAt(index, convert(value));
}

template <class T>
void TypedVectorObject<T>::set_length(uint32_t newLength)
{
    if constexpr (kHoldsAtoms) {
        // An object vector accepts its present length even when fixed; a fixed vector of numbers
        // raises for any length.
        if (newLength == m_length)
            return;
    }
    checkNotFixed();
    ensureCapacity(newLength, true);
    if (newLength < m_length)
        clearSlots(newLength, m_length);
    m_length = newLength;
}

template <class T>
T TypedVectorObject<T>::pop()
{
    checkNotFixed();
    if (m_length == 0) {
        // An empty object vector answers undefined, not the null default. The fixed check has
        // already run, so a fixed vector raises even when empty.
        if constexpr (kHoldsAtoms)
            return kUndefinedAtom;
        else
            return T{};
    }
    const T value = m_elements.value()[m_length - 1];
    // The caller's copy keeps an object alive through the collector's
    // stack scan; the slot gives up its count.
    clearSlots(m_length - 1, m_length);
    --m_length;
    return value;
}

template <class T>
uint32_t TypedVectorObject<T>::unshift(const Atom* values, uint32_t count)
{
    // With no values the fixed check is skipped, whereas push raises on a fixed vector even then.
    if (count == 0)
        return m_length;
    checkNotFixed();
    const uint64_t total = uint64_t{m_length} + count;
    ensureCapacity(static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)), false);
    T* block = m_elements;
    // The memmove below shifts counted Atoms without per-slot barriers, so the barrier is applied
    // to the whole block first.
    if constexpr (kHoldsAtoms)
        GC::GetGC(this)->barrierOnContainer(block);
    std::memmove(block + count, block, size_t{m_length} * sizeof(T));
    // The first slots still hold stale copies: [a, b] shifted by one is [a, a, b]. They are
    // overwritten without a release, because the reference now belongs to the moved copy and
    // storeAt would otherwise give it up.
    resetSlots(0, count);
    // The length rises before the stores because storeAt ignores an index at or past it.
    m_length += count;
    for (uint32_t i = 0; i < count; ++i)
        storeAt(i, convert(values[i]));
    return m_length;
}

template <class T>
Atom TypedVectorObject<T>::_reverse()
{
    if (m_length >= 2)
        std::reverse(m_elements.value(), m_elements.value() + m_length);
    return toAtom();
}

template <class T>
void TypedVectorObject<T>::_spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount,
                                         Atom source, int32_t offset)
{
    const int64_t delta = int64_t{insertCount} - int64_t{deleteCount};
    // A fixed object vector may still replace elements one for one; a fixed vector of numbers
    // refuses every splice, even with delta 0.
    if (m_fixed && (!kHoldsAtoms || delta != 0))
        throwFixed();
    if (uint64_t{insertPoint} + deleteCount > m_length || offset < 0)
        toplevel()->throwRangeErrorArgs2(kVectorIndexOutOfRangeError,
                                         core()->doubleToString(double(insertPoint) + double(deleteCount)),
                                         core()->uintToString(m_length));
    const uint64_t newLength = uint64_t{m_length} + delta;
    if (newLength > kMaxCapacity)
        toplevel()->throwRangeErrorArgs2(kVectorIndexOutOfRangeError, core()->doubleToString(double(newLength)),
                                         core()->uintToString(m_length));
    ensureCapacity(static_cast<uint32_t>(newLength), false);
    T* block = m_elements;
    const uint32_t tail = insertPoint + deleteCount;
    if constexpr (kHoldsAtoms)
        GC::GetGC(this)->barrierOnContainer(block);
    // Shrinking, with length 5, insertPoint 1, insertCount 1 and deleteCount 3: delta is -2 and
    // tail is 4. Slots 2 and 3 are released, slot 4 moves to slot 2, and slots 3 and 4 are reset
    // without a release, as their references were moved or given up.
    if (delta < 0) {
        if constexpr (kHoldsAtoms)
            releaseAtomArray(block + insertPoint + insertCount, static_cast<size_t>(-delta));
        std::memmove(block + insertPoint + insertCount, block + tail, size_t{m_length - tail} * sizeof(T));
        resetSlots(static_cast<uint32_t>(newLength), m_length);
    } else if (delta > 0) {
        // Growing, with length 4, insertPoint 1, insertCount 3 and deleteCount 1: delta is 2 and
        // tail is 2. Slots 2 and 3 move to 4 and 5, and the gap is reset so that the stores below
        // do not release the moved elements.
        std::memmove(block + tail + delta, block + tail, size_t{m_length - tail} * sizeof(T));
        resetSlots(tail, static_cast<uint32_t>(tail + delta));
    }
    m_length = static_cast<uint32_t>(newLength);
    if (insertCount == 0)
        return;
    // The replaced elements [insertPoint, insertPoint + deleteCount) that
    // stay in place are overwritten below.
    if (atomIsOfType(source, traits())) {
        auto* from = static_cast<TypedVectorObject<T>*>(atomToObject(source));
        // A source of this vector's type that is long enough is read straight from its block. A
        // shorter one takes the general path, where reading past its end raises the range error.
        if (uint64_t{from->m_length} >= uint64_t(offset) + insertCount) {
            if constexpr (kHoldsAtoms) {
                for (uint32_t i = 0; i < insertCount; ++i)
                    storeAt(insertPoint + i, convert(from->m_elements.value()[uint32_t(offset) + i]));
            } else {
                std::memmove(m_elements.value() + insertPoint, from->m_elements.value() + offset,
                             size_t{insertCount} * sizeof(T));
            }
            return;
        }
    }
    if (!isNonNullObject(source))
        return;
    ScriptObject* from = atomToObject(source);
    for (uint32_t i = 0; i < insertCount; ++i)
        storeAt(insertPoint + i, convert(from->getUintProperty(uint32_t(offset) + i)));
}

template <class T>
VectorBaseObject* TypedVectorObject<T>::genericFilter(ScriptObject* callback, Atom receiver)
{
    VectorBaseObject* result = newSameTypeVector(0);
    if (!callback || m_length == 0)
        return result;
    AvmCore* c = core();
    // The count is taken before the first call: elements the callback appends are not visited, and
    // if it shortens the vector, the next read past the end raises the range error.
    const uint32_t n = m_length;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Atom element = getUintProperty(i);
        Atom argv[4] = {receiver, element, c->uintToAtom(i), toAtom()};
        // The answer must be the true Atom itself; another value that script would treat as true
        // drops the element.
        if (callback->call(3, argv) == kTrueAtom)
            result->setUintProperty(kept++, element);
    }
    return result;
}

template <class T>
VectorBaseObject* TypedVectorObject<T>::genericMap(ScriptObject* callback, Atom receiver)
{
    // The result starts at full length with default elements, and a null callback returns it in
    // that state.
    VectorBaseObject* result = newSameTypeVector(m_length);
    if (!callback || m_length == 0)
        return result;
    AvmCore* c = core();
    const uint32_t n = m_length;
    for (uint32_t i = 0; i < n; ++i) {
        const Atom element = getUintProperty(i);
        Atom argv[4] = {receiver, element, c->uintToAtom(i), toAtom()};
        result->setUintProperty(i, callback->call(3, argv));
    }
    return result;
}

template <class T>
void TypedVectorObject<T>::fillFromObject(Atom source)
{
    Toplevel* t = toplevel();
    if (!isNonNullObject(source))
        t->throwTypeErrorArgs2(kCheckTypeFailedError, core()->formatAtom(source), core()->typeNameForError(traits()));
    const uint32_t count = getLengthProperty(t, source);
    if (count > kMaxCapacity)
        t->throwRangeErrorArgs2(kVectorIndexOutOfRangeError, core()->uintToString(count),
                                core()->uintToString(m_length));
    ScriptObject* from = atomToObject(source);
    // Nothing is reserved for the claimed count; the vector grows as elements arrive. Each i is
    // then the current length, which relies on the vector starting empty.
    for (uint32_t i = 0; i < count; ++i)
        setUintProperty(i, from->getUintProperty(i));
}

// The template bodies are in this file and the header declares these instantiations extern, so a
// further element type needs a line in both places.
template class TypedVectorObject<int32_t>;
template class TypedVectorObject<uint32_t>;
template class TypedVectorObject<double>;
template class TypedVectorObject<Atom>;

// ---- The concrete classes

VectorBaseObject* IntVectorObject::newSameTypeVector(uint32_t length)
{
    return IntVectorClass::of(toplevel())->newVector(length);
}

VectorBaseObject* UIntVectorObject::newSameTypeVector(uint32_t length)
{
    return UIntVectorClass::of(toplevel())->newVector(length);
}

VectorBaseObject* DoubleVectorObject::newSameTypeVector(uint32_t length)
{
    return DoubleVectorClass::of(toplevel())->newVector(length);
}

ObjectVectorObject::ObjectVectorObject(VTable* ivtable, ScriptObject* delegate, ClassClosure* elementType)
    : TypedVectorObject(ivtable, delegate)
{
    m_elementType = elementType;
}

ObjectVectorObject::~ObjectVectorObject()
{
    // The stored elements are released before the element type (which the
    // member's own destructor releases); the base frees the block.
    if (Atom* block = m_elements)
        releaseAtomArray(block, m_length);
    m_length = 0;
}

VectorBaseObject* ObjectVectorObject::newSameTypeVector(uint32_t length)
{
    return VectorClass::of(toplevel())->newVector(m_elementType, length);
}

Atom ObjectVectorObject::get_type() const
{
    ClassClosure* type = m_elementType;
    return type ? type->toAtom() : kNullObjectAtom;
}

// Elements already stored are not coerced again; the new type applies to later writes. An object
// passed here must be a ClassClosure, as the cast does not check it.
void ObjectVectorObject::set_type(Atom type)
{
    m_elementType = isNonNullObject(type) ? static_cast<ClassClosure*>(atomToObject(type)) : nullptr;
}

// Without an element type, or with a class that has no instance traits, the value is stored
// unchanged.
Atom ObjectVectorObject::convert(Atom value)
{
    ClassClosure* type = m_elementType;
    if (!type)
        return value;
    Traits* instances = type->ivtable() ? static_cast<Traits*>(type->ivtable()->traits) : nullptr;
    if (!instances)
        return value;
    return toplevel()->coerce(value, instances);
}

}  // namespace tolvane
