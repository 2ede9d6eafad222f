// An ActionScript Array: a script object that keeps the elements from index 0
// up to the first gap in a dense Atom list, and every other element in its
// dynamic property table under the key the script-object layer gives an index
// (the integer Atom below 2^28, else the interned decimal text). The length is
// a field of its own.
//
// Invariants kept by every operation: each index held in the table is above
// the dense count; m_lowSparseIndex is the smallest of them (0 when there is
// none: index 0 always goes to the dense part); each index held is below
// m_length; the dense count does not exceed m_length.
//
// The overrides ask first whether the instance's Traits give instances a
// dynamic table; without one they behave as the script object does (and
// setLength does nothing). push, pop and unshift test only whether the array
// is fully dense (dense count equal to the length).
#pragma once

#include "vm/objects/ScriptObject.h"
#include "vm/values/tables/ListBuffers.h"
#include "vm/values/tables/ListImpl.h"

#include <cstdint>

namespace tolvane {

class ArrayObject : public ScriptObject {
public:
    // An empty array whose dense part has room for capacity items.
    ArrayObject(VTable* ivtable, ScriptObject* prototype, uint32_t capacity);
    ~ArrayObject() override;

    // ---- Overrides of the script object, in slot order
    uint64_t bytesUsed() const override;
    Atom getAtomPropertyVirtual(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    bool getAtomPropertyIsEnumerable(Atom name) override;
    // Final: the inline element access below reads and writes the dense
    // part without asking them.
    Atom getUintProperty(uint32_t index) final;
    void setUintProperty(uint32_t index, Atom value) final;
    bool deleteUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    // Dense positions first (as numbers), then the table shifted by the
    // dense count.
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    // "[]@" and the object's Atom in lower-case hexadecimal.
    PrintWriter& printDiagnostic(PrintWriter& out) const override;

    // ---- Added operations
    virtual uint32_t getLength() const { return m_length; }
    // Cuts the elements at and above newLength; growing adds no element.
    virtual void setLength(uint32_t newLength);

    // Whether index falls inside the dense part of a dynamic array, where
    // an element is read and replaced in place.
    bool isDenseIndex(uint32_t index) const { return index < m_dense.length() && isDynamic(); }
    // The element read of compiled code's typed Array access: inline from
    // the dense part when the index lies inside it, else the general indexed
    // read (undefined for a hole or beyond the end).
    Atom getUintPropertyFast(uint32_t index)
    {
        if (isDenseIndex(index)) [[likely]]
            return m_dense.get(index);
        return ArrayObject::getUintProperty(index);
    }

    // The element access of compiled code: an index inside the dense part
    // is served inline (no call, so a caller's loop keeps its values in
    // registers); any other goes out of line, where a negative index names
    // the property spelled by its decimal text.
    Atom getIntProperty(int32_t index)
    {
        if (isDenseIndex(static_cast<uint32_t>(index))) [[likely]]
            return m_dense.get(static_cast<uint32_t>(index));
        return getIntPropertyOutOfLine(index);
    }
    void setIntProperty(int32_t index, Atom value)
    {
        if (isDenseIndex(static_cast<uint32_t>(index))) [[likely]] {
            m_dense.set(static_cast<uint32_t>(index), value);
            return;
        }
        setIntPropertyOutOfLine(index, value);
    }

    // The natives behind push, pop and unshift; values are count Atoms.
    uint32_t push(const Atom* values, uint32_t count);
    Atom pop();
    uint32_t unshift(const Atom* values, uint32_t count);

    // Native accessors of the length property.
    uint32_t get_length() const { return getLength(); }
    void set_length(uint32_t newLength) { setLength(newLength); }

    // ---- State, for the creators and the fast paths of the class natives
    AtomList& dense() { return m_dense; }
    const AtomList& dense() const { return m_dense; }
    uint32_t denseCount() const { return m_dense.length(); }
    uint32_t lowSparseIndex() const { return m_lowSparseIndex; }
    bool isFullyDense() const { return m_dense.length() == m_length; }
    // The creators of the class set the length of values they stored.
    void setDenseLength(uint32_t length) { m_length = length; }
    // Appends count values to the dense part of a fully dense array (the
    // length grows with it); Error 1000 when the dense part cannot take them.
    void appendDenseValues(const Atom* values, uint32_t count);
    // The same with every item of another Atom list.
    void appendDenseFrom(const AtomList& source);
    // The fully dense receiver's dense part spliced in place: deleteCount
    // items from start replaced by insertCount values of source from
    // sourceOffset; the length follows.
    void spliceDense(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const AtomList& source,
                     uint32_t sourceOffset);

    // Whether an Atom names an array index (a non-negative integer Atom, or
    // a String spelling canonical decimal text below 4294967295).
    static bool isArrayIndexName(Atom name, uint32_t& index);

    // The largest length; 4294967295 itself is no index but an ordinary
    // property name.
    static constexpr uint32_t kMaxLength = 0xFFFFFFFF;
    // Raises RangeError 1005 ("Array index is not a positive integer"), with
    // the length as its argument, when an operation would take an array's
    // length past kMaxLength: push, unshift and splice compute their new
    // length in 64 bits and check it before they change anything, instead
    // of wrapping it.
    static void checkNewLength(Toplevel* toplevel, uint64_t newLength);

    // The dense part is refused growth to this many items or more: a store,
    // push or unshift that would reach it raises Error 1000 ("The system is
    // out of memory.") and leaves the array unchanged, instead of ending the
    // process at the list's limit. Tests lower it to reach the error.
    static uint32_t denseItemLimit() { return s_denseItemLimit; }
    static void setDenseItemLimit(uint32_t limit) { s_denseItemLimit = limit; }
    static constexpr uint32_t kDenseItemLimit = kMaxListItems;

private:
    Atom getIntPropertyOutOfLine(int32_t index);
    void setIntPropertyOutOfLine(int32_t index, Atom value);
    // Raises Error 1000 when the dense part cannot take extra more items.
    void checkDenseRoom(uint64_t extra);
    // Appends one value to the dense part.
    void appendDense(Atom value);
    void absorbSparseEntries();
    void updateLowSparseIndex();
    // Recomputes m_lowSparseIndex from every index key left in the table.
    void scanLowSparseIndex();
    // The table's operations on an index, never calling back into this
    // class: integer keys below 2^28, interned decimal names above.
    Atom tableGet(uint32_t index);
    void tableSet(uint32_t index, Atom value);
    void tableDelete(uint32_t index);
    bool tableHas(uint32_t index);
    // The element at index as pop and unshift read it: the dense part, else
    // the script object's indexed read (which searches the prototypes).
    Atom readElement(uint32_t index);
    bool isLengthName(Atom name) const;
    // Whether name is an index inside the dense part of a dynamic array.
    bool isDenseName(Atom name, uint32_t& index);

    static uint32_t s_denseItemLimit;

    AtomList m_dense;
    uint32_t m_lowSparseIndex = 0;
    uint32_t m_length = 0;
};

}  // namespace tolvane
