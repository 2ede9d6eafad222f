// The instances of Vector.<T>: dense, typed arrays. VectorBaseObject keeps
// the length, the capacity and the fixed flag and turns property names into
// element indices; TypedVectorObject<T> owns the element block of its element
// type, its growth and the natives common to every element type; the four
// concrete classes are the instance classes of Vector.<int>, Vector.<uint>,
// Vector.<Number> and every other Vector.<T> (Vector.<*> included).
//
// Invariants: length <= capacity; typed blocks are unscanned and hold zero
// bits from length to capacity; the block of an object vector is scanned,
// holds counted Atoms below length and null (the Atom 1) from length to
// capacity. Object-vector elements are Atom-sized (8 bytes on this host),
// so ObjectVectorObject stores Atoms, not 32-bit words.
//
// A vector never gains a dynamic property.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ClassClosure;
class Toplevel;

// The errors the vector natives raise themselves.
enum VectorErrorId : int32_t {
    kVectorIndexOutOfRangeError = 1125,
    kVectorFixedError = 1126,
};

class VectorBaseObject : public ScriptObject {
public:
    VectorBaseObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) { useClassReads(); }

    // ---- Overrides of the script object
    Atom getAtomPropertyVirtual(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    bool hasUintProperty(uint32_t index) override { return index < m_length; }
    // Enumeration visits the indices 1 to length; names are numbers.
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    // ---- Added operations
    // Room for at least minimum elements: exactly minimum, or a quarter more
    // when not exact. A minimum beyond the largest capacity raises RangeError
    // 1125 (minimum, length) and leaves the vector as it was.
    virtual void ensureCapacity(uint32_t minimum, bool exact) = 0;
    // A new, non-fixed vector of the receiver's own class with length
    // default elements.
    virtual VectorBaseObject* newSameTypeVector(uint32_t length) = 0;

    // ---- Natives
    uint32_t get_length() const { return m_length; }
    bool get_fixed() const { return m_fixed; }
    void set_fixed(bool fixed) { m_fixed = fixed; }
    // push: each value appended through the element write (converted or
    // coerced); RangeError 1126 on a fixed vector, also with no value.
    uint32_t push(const Atom* values, uint32_t count);

    // For natives that fill every element afterwards: RangeError 1126 when
    // fixed, else exact growth and the new length; slots past a smaller
    // length are reset to their default.
    void setLength(uint32_t newLength);

    uint32_t capacity() const { return m_capacity; }

    // Classifies a property name. A non-negative integer Atom or a canonical
    // array index string is an index (isNumber set). Another string starting
    // with "-" or a digit that converts to a number sets isNumber, and is an
    // index when that number is a non-negative signed 32-bit integer. All
    // else is a plain name.
    static bool getVectorIndex(Atom name, uint32_t& index, bool& isNumber);

protected:
    // RangeError 1125 with the index and the length as unsigned decimal.
    [[noreturn]] void throwIndexRange(uint32_t index) const;
    // RangeError 1125 with the name's text and the length.
    [[noreturn]] void throwNameRange(Atom name) const;
    // RangeError 1126.
    [[noreturn]] void throwFixed() const;
    void checkNotFixed() const
    {
        if (m_fixed)
            throwFixed();
    }
    // Resets the slots [from, to) to the default, without releasing what
    // they held.
    virtual void resetSlots(uint32_t from, uint32_t to) = 0;
    // Shrinking: the slots [from, to) become the default, releasing what
    // they held.
    virtual void clearSlots(uint32_t from, uint32_t to) = 0;
    bool vectorIndexRules() const;

    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
    bool m_fixed = false;
};

// The element conversions of one element type.
template <class T>
struct VectorElement;

template <>
struct VectorElement<int32_t> {
    static constexpr uint32_t kMaxCapacity = (uint32_t{1} << 30) - 1;
    static int32_t fromAtom(AvmCore* core, Atom value);
    static Atom toAtom(AvmCore* core, int32_t value);
};
template <>
struct VectorElement<uint32_t> {
    static constexpr uint32_t kMaxCapacity = (uint32_t{1} << 30) - 1;
    static uint32_t fromAtom(AvmCore* core, Atom value);
    static Atom toAtom(AvmCore* core, uint32_t value);
};
template <>
struct VectorElement<double> {
    static constexpr uint32_t kMaxCapacity = (uint32_t{1} << 29) - 1;
    static double fromAtom(AvmCore* core, Atom value);
    static Atom toAtom(AvmCore* core, double value);
};
template <>
struct VectorElement<Atom> {
    // 8-byte slots: the collector's 32-bit object-size limit also bounds
    // the block.
    static constexpr uint32_t kMaxCapacity = (uint32_t{1} << 29) - 1;
};

class FunctionObject;

template <class T>
class TypedVectorObject : public VectorBaseObject {
public:
    static constexpr bool kHoldsAtoms = std::is_same_v<T, Atom>;
    static constexpr uint32_t kMaxCapacity = VectorElement<T>::kMaxCapacity;

    TypedVectorObject(VTable* ivtable, ScriptObject* delegate) : VectorBaseObject(ivtable, delegate) {}
    ~TypedVectorObject() override;

    uint64_t bytesUsed() const override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    void ensureCapacity(uint32_t minimum, bool exact) override;

    // The element access of compiled code that knows the element type: the
    // range rules of getUintProperty and setUintProperty without the Atom
    // conversions.
    T getElement(uint32_t index)
    {
        if (index >= m_length)
            throwIndexRange(index);
        return m_elements.value()[index];
    }
    void setElement(uint32_t index, T value)
    {
        if (index >= m_length)
            appendSlot(index);
        storeAt(index, value);
    }

    // ---- Natives shared by the four classes
    // The length setter.
    void set_length(uint32_t newLength);
    // The last element (removed); the default on an empty vector.
    T pop();
    uint32_t unshift(const Atom* values, uint32_t count);
    Atom _reverse();
    // Replaces deleteCount elements at insertPoint by insertCount elements
    // of source from offset. RangeError 1125 when insertPoint + deleteCount
    // passes the length or offset is negative, before anything changes.
    void _spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source, int32_t offset);
    // The kept elements (callback answered the true Atom) in a new vector of
    // the same type; the callback's answers converted in map's.
    VectorBaseObject* genericFilter(ScriptObject* callback, Atom receiver);
    VectorBaseObject* genericMap(ScriptObject* callback, Atom receiver);
    // The natives _filter and _map: the same, as Atoms.
    Atom _filter(ScriptObject* callback, Atom receiver) { return genericFilter(callback, receiver)->toAtom(); }
    Atom _map(ScriptObject* callback, Atom receiver) { return genericMap(callback, receiver)->toAtom(); }

    // Fills this new, empty, non-fixed vector from an array-like object:
    // TypeError 1034 for a value that is no object; the "length" read once;
    // each element read and stored in turn. A count beyond the largest
    // capacity raises RangeError 1125 before any element is read.
    void fillFromObject(Atom source);

protected:
    void resetSlots(uint32_t from, uint32_t to) override;
    void clearSlots(uint32_t from, uint32_t to) override;
    // The value converted to the element type (may run script code).
    virtual T convert(Atom value);
    // Stores a converted value at index (< length).
    void storeAt(uint32_t index, T value);
    // Makes index (>= length) a new default slot at the end: RangeError 1125
    // past the end or on a fixed vector.
    void appendSlot(uint32_t index);

    Krgc::WriteBarrier<T*> m_elements;
};

extern template class TypedVectorObject<int32_t>;
extern template class TypedVectorObject<uint32_t>;
extern template class TypedVectorObject<double>;
extern template class TypedVectorObject<Atom>;

class IntVectorObject final : public TypedVectorObject<int32_t> {
public:
    using TypedVectorObject::TypedVectorObject;
    VectorBaseObject* newSameTypeVector(uint32_t length) override;
};

class UIntVectorObject final : public TypedVectorObject<uint32_t> {
public:
    using TypedVectorObject::TypedVectorObject;
    VectorBaseObject* newSameTypeVector(uint32_t length) override;
};

class DoubleVectorObject final : public TypedVectorObject<double> {
public:
    using TypedVectorObject::TypedVectorObject;
    VectorBaseObject* newSameTypeVector(uint32_t length) override;
};

class ObjectVectorObject final : public TypedVectorObject<Atom> {
public:
    ObjectVectorObject(VTable* ivtable, ScriptObject* delegate, ClassClosure* elementType);
    ~ObjectVectorObject() override;

    VectorBaseObject* newSameTypeVector(uint32_t length) override;

    Atom get_type() const;
    void set_type(Atom type);
    ClassClosure* elementType() const { return m_elementType; }

protected:
    Atom convert(Atom value) override;

private:
    Krgc::WriteBarrierRC<ClassClosure*> m_elementType;
};

}  // namespace tolvane
