#include "vm/values/arrays/ArrayObject.h"

#include "vm/values/arrays/ArrayClass.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>

namespace tolvane {

using Krgc::GC;

namespace {

// Indexes below this are the table's integer keys; larger ones are names.
constexpr uint32_t kArrayIntegerKeyLimit = uint32_t{1} << 28;

// Whether the table holds any pair in use, including pairs marked as not
// enumerable.
bool tableHasLivePair(const AtomHashtable* table)
{
    if (!table->hasArray())
        return false;
    const Atom* atoms = table->atoms();
    for (uint32_t i = 0; i < table->capacity(); i += 2) {
        if (atoms[i] != 0 && atoms[i] != AtomHashtable::kDeletedAtom)
            return true;
    }
    return false;
}

}  // namespace

uint32_t ArrayObject::s_denseItemLimit = ArrayObject::kDenseItemLimit;

ArrayObject::ArrayObject(VTable* ivtable, ScriptObject* prototype, uint32_t capacity)
    : ScriptObject(ivtable, prototype)
{
    useClassReads();
    m_dense.init(GC::GetGC(this), capacity);
    m_lowSparseIndex = 0;
    m_length = 0;
}

ArrayObject::~ArrayObject()
{
    m_lowSparseIndex = 0;
    m_length = 0;
    m_dense.destroy();
}

uint64_t ArrayObject::bytesUsed() const
{
    const void* buffer = m_dense.buffer();
    return ScriptObject::bytesUsed() + (buffer ? GC::Size(buffer) : 0);
}

PrintWriter& ArrayObject::printDiagnostic(PrintWriter& out) const
{
    char hex[2 * sizeof(Atom) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, toAtom());
    return out.writeCString("[]@").writeCString(hex);
}

// ---- Names

bool ArrayObject::isArrayIndexName(Atom name, uint32_t& index)
{
    if (isIntegerAtom(name)) {
        const int32_t value = integerAtomValue(name);
        if (value < 0)
            return false;
        index = static_cast<uint32_t>(value);
        return true;
    }
    if (!isStringAtom(name) || atomIsNull(name))
        return false;
    return static_cast<String*>(atomPointer(name))->parseArrayIndex(index);
}

bool ArrayObject::isLengthName(Atom name) const
{
    // Names reaching here are interned: one String per text.
    return isStringAtom(name) && name == core()->klength->toAtom();
}

// ---- The table by index

Atom ArrayObject::tableGet(uint32_t index)
{
    if (index < kArrayIntegerKeyLimit)
        return ScriptObject::getUintProperty(index);
    return getPlainAtomProperty(core()->uintToString(index)->toAtom());
}

void ArrayObject::tableSet(uint32_t index, Atom value)
{
    if (index < kArrayIntegerKeyLimit) {
        ScriptObject::setUintProperty(index, value);
        return;
    }
    ScriptObject::setAtomProperty(core()->uintToString(index)->toAtom(), value);
}

void ArrayObject::tableDelete(uint32_t index)
{
    if (index < kArrayIntegerKeyLimit) {
        ScriptObject::deleteUintProperty(index);
        return;
    }
    ScriptObject::deleteAtomProperty(core()->uintToString(index)->toAtom());
}

bool ArrayObject::tableHas(uint32_t index)
{
    if (index < kArrayIntegerKeyLimit)
        return ScriptObject::hasUintProperty(index);
    return ScriptObject::hasAtomProperty(core()->uintToString(index)->toAtom());
}

// ---- Reads

bool ArrayObject::isDenseName(Atom name, uint32_t& index)
{
    return isDynamic() && m_dense.length() != 0 && isArrayIndexName(name, index) && index < m_dense.length();
}

Atom ArrayObject::getAtomPropertyVirtual(Atom name)
{
    uint32_t index;
    if (isDenseName(name, index))
        return m_dense.get(index);
    if (isDynamic() && isLengthName(name))
        return core()->uintToAtom(getLength());
    return getPlainAtomProperty(name);
}

bool ArrayObject::hasAtomProperty(Atom name)
{
    uint32_t index;
    return isDenseName(name, index) || ScriptObject::hasAtomProperty(name);
}

bool ArrayObject::getAtomPropertyIsEnumerable(Atom name)
{
    uint32_t index;
    return isDenseName(name, index) || ScriptObject::getAtomPropertyIsEnumerable(name);
}

Atom ArrayObject::getUintProperty(uint32_t index)
{
    if (isDynamic() && index < m_dense.length())
        return m_dense.get(index);
    return ScriptObject::getUintProperty(index);
}

bool ArrayObject::hasUintProperty(uint32_t index)
{
    if (isDynamic() && index < m_dense.length())
        return true;
    return ScriptObject::hasUintProperty(index);
}

Atom ArrayObject::getIntPropertyOutOfLine(int32_t index)
{
    if (index >= 0)
        return ArrayObject::getUintProperty(static_cast<uint32_t>(index));
    return getAtomProperty(core()->internIntString(index)->toAtom());
}

void ArrayObject::setIntPropertyOutOfLine(int32_t index, Atom value)
{
    if (index >= 0) {
        setUintProperty(static_cast<uint32_t>(index), value);
        return;
    }
    setAtomProperty(core()->internIntString(index)->toAtom(), value);
}

Atom ArrayObject::readElement(uint32_t index)
{
    if (isDynamic() && index < m_dense.length())
        return m_dense.get(index);
    return ScriptObject::getUintProperty(index);
}

// ---- Writes

void ArrayObject::checkDenseRoom(uint64_t extra)
{
    if (uint64_t{m_dense.length()} + extra >= s_denseItemLimit)
        toplevel()->throwError(kOutOfMemoryError);
}

void ArrayObject::appendDense(Atom value)
{
    checkDenseRoom(1);
    m_dense.add(value);
}

void ArrayObject::appendDenseValues(const Atom* values, uint32_t count)
{
    assert(isFullyDense());
    checkDenseRoom(count);
    m_dense.insertValues(m_dense.length(), values, count);
    m_length = m_dense.length();
}

void ArrayObject::appendDenseFrom(const AtomList& source)
{
    assert(isFullyDense() && &source != &m_dense);
    checkDenseRoom(source.length());
    m_dense.spliceFromList(m_dense.length(), source.length(), 0, source, 0);
    m_length = m_dense.length();
}

void ArrayObject::spliceDense(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const AtomList& source,
                              uint32_t sourceOffset)
{
    assert(isFullyDense() && uint64_t{start} + deleteCount <= m_length);
    if (insertCount > deleteCount)
        checkDenseRoom(insertCount - deleteCount);
    m_dense.spliceFromList(start, insertCount, deleteCount, source, sourceOffset);
    m_length = m_dense.length();
}

void ArrayObject::setAtomProperty(Atom name, Atom value)
{
    if (!isDynamic()) {
        ScriptObject::setAtomProperty(name, value);
        return;
    }
    uint32_t index;
    if (isArrayIndexName(name, index)) {
        setUintProperty(index, value);
        return;
    }
    if (isLengthName(name)) {
        setLength(static_cast<uint32_t>(core()->atomToInt32(value)));
        return;
    }
    ScriptObject::setAtomProperty(name, value);
}

void ArrayObject::setUintProperty(uint32_t index, Atom value)
{
    // 4294967295 names an ordinary property: the length stays as it is.
    if (!isDynamic() || index == kMaxLength) {
        tableSet(index, value);
        return;
    }
    const uint32_t n = m_dense.length();
    if (n != 0 && index == n) {
        appendDense(value);
        if (m_length < m_dense.length())
            m_length = m_dense.length();
        absorbSparseEntries();
        return;
    }
    if (index < n) {
        m_dense.set(index, value);
        return;
    }
    if (n == 0 && index == 0) {
        appendDense(value);
        if (m_length == 0)
            m_length = 1;
        else
            absorbSparseEntries();
        return;
    }
    // A sparse element. The table is written first: a sealed store raises
    // before the length moves.
    tableSet(index, value);
    if (m_length <= index)
        m_length = index + 1;
    if (m_lowSparseIndex == 0 || m_lowSparseIndex > index)
        m_lowSparseIndex = index;
}

void ArrayObject::absorbSparseEntries()
{
    if (m_lowSparseIndex == 0 || m_lowSparseIndex != m_dense.length())
        return;
    while (m_lowSparseIndex != 0 && m_lowSparseIndex == m_dense.length()) {
        const uint32_t index = m_lowSparseIndex;
        appendDense(tableGet(index));
        tableDelete(index);
        updateLowSparseIndex();
    }
    AtomHashtable* table = dynamicTable();
    if (tableHasLivePair(table))
        return;
    // Nothing left: the table starts again at its smallest size.
    GC* gc = GC::GetGC(this);
    table->destroy();
    table->initCapacity(gc, 2);
    table->setDontEnumSupport();
}

void ArrayObject::updateLowSparseIndex()
{
    if (uint64_t{m_lowSparseIndex} + 1 == m_length) {
        m_lowSparseIndex = 0;
        return;
    }
    if (tableHas(m_lowSparseIndex + 1)) {
        ++m_lowSparseIndex;
        return;
    }
    scanLowSparseIndex();
}

void ArrayObject::scanLowSparseIndex()
{
    m_lowSparseIndex = 0;
    AtomHashtable* table = dynamicTable();
    for (int32_t i = table->nextEnumIndex(0); i != 0; i = table->nextEnumIndex(i)) {
        uint32_t index;
        if (isArrayIndexName(table->keyAtEnumIndex(i), index) && (m_lowSparseIndex == 0 || m_lowSparseIndex > index))
            m_lowSparseIndex = index;
    }
}

// ---- Deletes

bool ArrayObject::deleteUintProperty(uint32_t index)
{
    if (!isDynamic())
        return ScriptObject::deleteUintProperty(index);
    const uint32_t n = m_dense.length();
    if (index < n && index == n - 1) {
        m_dense.removeAt(index);
    } else if (index < n) {
        // The elements above the gap move to the table at their own indices.
        for (uint32_t k = index + 1; k < n; ++k)
            tableSet(k, m_dense.get(k));
        m_dense.spliceFromArray(index, 0, n - index, nullptr);
        m_lowSparseIndex = index + 1;
        return true;
    } else {
        tableDelete(index);
    }
    if (m_lowSparseIndex == index)
        updateLowSparseIndex();
    return true;
}

bool ArrayObject::deleteAtomProperty(Atom name)
{
    uint32_t index;
    const bool isIndex = isArrayIndexName(name, index);
    if (isDynamic() && isIndex && index < m_dense.length())
        return deleteUintProperty(index);
    const bool result = ScriptObject::deleteAtomProperty(name);
    if (isDynamic() && isIndex && index == m_lowSparseIndex)
        updateLowSparseIndex();
    return result;
}

// ---- Length

void ArrayObject::setLength(uint32_t newLength)
{
    if (!isDynamic())
        return;
    if (getLength() > newLength) {
        const uint32_t n = m_dense.length();
        if (n > newLength)
            m_dense.spliceFromArray(newLength, 0, n - newLength, nullptr);
        // Removal leaves deleted markers: the walk goes on over them.
        AtomHashtable* table = dynamicTable();
        for (int32_t i = table->nextEnumIndex(0); i != 0; i = table->nextEnumIndex(i)) {
            const Atom key = table->keyAtEnumIndex(i);
            uint32_t index;
            if (isArrayIndexName(key, index) && index >= newLength)
                table->remove(key);
        }
        if (m_lowSparseIndex >= newLength)
            scanLowSparseIndex();
    }
    m_length = newLength;
}

// ---- Enumeration

int32_t ArrayObject::nextNameIndex(int32_t index)
{
    if (!isDynamic())
        return ScriptObject::nextNameIndex(index);
    const int32_t n = static_cast<int32_t>(m_dense.length());
    if (index < n)
        return index + 1;
    const int32_t next = dynamicTable()->nextEnumIndex(index - n);
    return next ? next + n : 0;
}

Atom ArrayObject::nextName(int32_t index)
{
    if (!isDynamic())
        return ScriptObject::nextName(index);
    const int32_t n = static_cast<int32_t>(m_dense.length());
    if (index <= n)
        return integerToAtom(index - 1);
    const Atom key = dynamicTable()->keyAtEnumIndex(index - n);
    return key <= kUndefinedAtom ? kNullStringAtom : key;
}

Atom ArrayObject::nextValue(int32_t index)
{
    if (!isDynamic())
        return ScriptObject::nextValue(index);
    const int32_t n = static_cast<int32_t>(m_dense.length());
    // Walks start at 1; a position before the first has no value.
    if (index < 1)
        return kUndefinedAtom;
    if (index <= n)
        return m_dense.get(static_cast<uint32_t>(index - 1));
    return ScriptObject::nextValue(index - n);
}

// ---- push, pop, unshift

void ArrayObject::checkNewLength(Toplevel* toplevel, uint64_t newLength)
{
    if (newLength <= kMaxLength)
        return;
    toplevel->throwRangeErrorArgs1(kArrayIndexNotIntegerError,
                                   toplevel->core()->doubleToString(static_cast<double>(newLength)));
}

uint32_t ArrayObject::push(const Atom* values, uint32_t count)
{
    // A fully dense array appends to its dense part, which grows by doubling
    // (amortised constant time); the length is the field itself.
    if (isFullyDense()) [[likely]] {
        checkNewLength(toplevel(), uint64_t{m_length} + count);
        checkDenseRoom(count);
        m_length = m_dense.appendValues(values, count);
        return m_length;
    }
    checkNewLength(toplevel(), uint64_t{getLength()} + count);
    for (uint32_t i = 0; i < count; ++i)
        setUintProperty(getLength(), values[i]);
    return m_length;
}

Atom ArrayObject::pop()
{
    if (isFullyDense()) {
        if (m_length == 0)
            return kUndefinedAtom;
        --m_length;
        return m_dense.removeAt(m_dense.length() - 1);
    }
    const uint32_t length = getLength();
    if (length == 0)
        return kUndefinedAtom;
    const Atom value = readElement(length - 1);
    setLength(length - 1);
    return value;
}

uint32_t ArrayObject::unshift(const Atom* values, uint32_t count)
{
    if (count == 0)
        return getLength();
    checkNewLength(toplevel(), uint64_t{getLength()} + count);
    if (isFullyDense()) {
        checkDenseRoom(count);
        m_dense.insertValues(0, values, count);
        m_length += count;
        return getLength();
    }
    const uint32_t length = getLength();
    for (uint32_t k = length; k-- > 0;)
        setUintProperty(k + count, readElement(k));
    for (uint32_t i = 0; i < count; ++i)
        setUintProperty(i, values[i]);
    setLength(length + count);
    return getLength();
}

}  // namespace tolvane
