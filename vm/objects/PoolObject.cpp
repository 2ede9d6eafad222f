/*
 * Keeps the tables of one parsed ABC block and turns their entries into runtime values on demand.
 * The count setters reserve room and add the implicit entry 0, so they must run before entries are
 * appended. After that, getString replaces a byte position by an interned String on first use,
 * parseMultiname decodes the raw bytes at each call, and integers too wide for an Atom get a
 * cached box. Qualified names, method names and metadata lookups are built on these decoders.
 */
#include "vm/objects/PoolObject.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/CompiledBlockBinding.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/AbcVarint.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

#include <cassert>
#include <cstring>
#include <iterator>

namespace tolvane {

namespace {

// The parse listing's label of each constant kind, indexed by kind.
constexpr const char* kConstantKindNames[] = {
    "const-0", "utf8", "const-2", "int", "uint", "private", "double", "qname", "namespace", "multiname",
    "false", "true", "null", "@qname", "@multiname", "rtqname", "@rtqname", "rtqnamelate", "@rtqnamelate",
    "", "", "namespaceset", "namespace", "internal", "protected", "explicit", "staticprotected",
    "multinamelate", "@multinamelate", "typename",
};

}  // namespace

// The table's positions must follow the ConstantKind numbering. It has 30 entries, so
// kConstTypeName (0x1D, 29) is the last with a label, and a kind of 30 or more gives the empty
// string.
const char* PoolObject::constantKindName(uint32_t kind)
{
    return kind < std::size(kConstantKindNames) ? kConstantKindNames[kind] : "";
}

PoolObject::PoolObject(AvmCore* core, ScriptBuffer* code, const uint8_t* cpoolStart, uint32_t apiMask)
    : m_core(core),
      m_doubles(core->gc),
      m_namespaces(core->gc),
      m_nsSets(core->gc),
      m_intAtoms(core->gc),
      m_uintAtoms(core->gc),
      m_cpoolStart(cpoolStart),
      m_classes(core->gc),
      m_scripts(core->gc),
      m_methods(core->gc),
      m_apiMask(apiMask)
{
    Krgc::GC* gc = core->gc;
    m_namedTraits = QualifiedNameTable::create(gc);
    m_cachedTraits = QualifiedNameTable::create(gc);
    m_namedScripts = QualifiedNameTable::create(gc);
    m_cachedScripts = QualifiedNameTable::create(gc);
    m_code = code;
    // The version word lies just before the constant pools: minor in the
    // low half, major in the high half, both little-endian.
    const uint8_t* header = cpoolStart - 4;
    // The bytes 10 00 2E 00 give 0x002E0010, which is minor 16 and major 46. Each byte is widened
    // to unsigned first, so the shift by 24 cannot run into a sign bit.
    m_version = uint32_t{header[0]} | uint32_t{header[1]} << 8 | uint32_t{header[2]} << 16 | uint32_t{header[3]} << 24;
    core->addLivePool(this);
    core->loadedApiVersions |= apiMask;
}

PoolObject* PoolObject::create(AvmCore* core, ScriptBuffer* code, const uint8_t* cpoolStart, uint32_t apiMask)
{
    // The pool must be scanned: m_stringTable and m_debuggerRecords are plain pointers to
    // collector memory held in its fields.
    return new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        PoolObject(core, code, cpoolStart, apiMask);
}

PoolObject::~PoolObject()
{
    releaseCompiledBlock(this);
    // The compiled block's table of script Traits is the block's, not the
    // pool's: a pool that goes takes its own entries out, so that the table
    // never points at dead Traits and the block's next pool fills it afresh.
    if (m_aotInfo && m_aotInfo->scriptTraits) {
        // Has to run before m_scripts is destroyed, because its Traits tell which entries are this
        // pool's. An entry that holds other Traits does not match and stays.
        for (uint32_t i = 0; i < m_scripts.length(); ++i) {
            if (m_aotInfo->scriptTraits[i] == m_scripts.get(i))
                m_aotInfo->scriptTraits[i] = nullptr;
        }
    }
    m_ints.destroy();
    m_uints.destroy();
    m_doubles.destroy();
    m_namespaces.destroy();
    m_nsSets.destroy();
    m_intAtoms.destroy();
    m_uintAtoms.destroy();
    m_multinameOffsets.destroy();
    m_metadataPositions.destroy();
    m_classes.destroy();
    m_scripts.destroy();
    delete m_lazyStorageRoot;
    m_lazyStorageRoot = nullptr;
    m_methods.destroy();
    m_methodNames.destroy();
    m_debuggerRecords = nullptr;
    m_debuggerRecordCount = 0;
    // The strings of the table stay: interned pool strings outlive it.
    m_stringTable = nullptr;
    m_stringStart = m_stringEnd = nullptr;
    m_namedTraits = nullptr;
    m_cachedTraits = nullptr;
    m_namedScripts = nullptr;
    m_cachedScripts = nullptr;
    m_code = nullptr;
    m_domain = nullptr;
}

// ---- Counts and tables the loader fills

void PoolObject::setIntCount(uint32_t count)
{
    // The count includes entry 0, added here as the value 0. With a count of 3, two addInt calls
    // remain, for indexes 1 and 2; a count of 0 leaves the list empty.
    m_intCount = count;
    m_ints.ensureCapacity(count);
    if (count)
        m_ints.add(0);
}

void PoolObject::setUIntCount(uint32_t count)
{
    m_uintCount = count;
    m_uints.ensureCapacity(count);
    if (count)
        m_uints.add(0);
}

void PoolObject::setDoubleCount(uint32_t count)
{
    // Entry 0 is a null box, so doubleAt must not be called with index 0: it dereferences the
    // entry.
    m_doubleCount = count;
    m_doubles.ensureCapacity(count);
    if (count)
        m_doubles.add(nullptr);
}

void PoolObject::setNamespaceCount(uint32_t count)
{
    m_namespaceCount = count;
    m_namespaces.ensureCapacity(count);
    if (count)
        m_namespaces.add(nullptr);
}

void PoolObject::setNamespaceSetCount(uint32_t count)
{
    m_nsSetCount = count;
    m_nsSets.ensureCapacity(count);
    if (count)
        m_nsSets.add(nullptr);
}

void PoolObject::addDouble(double value)
{
    // A box holds no pointers and is written at once, so it is allocated neither scanned nor
    // zeroed.
    auto* box = static_cast<double*>(m_core->gc->alloc(sizeof(double), 0));
    *box = value;
    m_doubles.add(box);
}

Atom PoolObject::doubleAtomAt(uint32_t index) const
{
    // The Atom points at the pool's own box rather than a copy, so the box must keep its value
    // once it has been handed out.
    return pointerToAtom(m_doubles.get(index), kDoubleType);
}

void PoolObject::createStringTable(uint32_t count)
{
    // Word 0 has to exist even for a count of 0, since index 0 stands for the empty string;
    // stringCount() is then 1.
    m_stringCount = count ? count : 1;
    m_stringTable = static_cast<uintptr_t*>(
        m_core->gc->alloc(size_t{m_stringCount} * sizeof(uintptr_t), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    Krgc::GC::writeBarrierCountedInObject(m_core->gc, m_stringTable, &m_stringTable[0],
                                          reinterpret_cast<uintptr_t>(m_core->kEmptyString));
}

void PoolObject::setStringPosition(uint32_t index, const uint8_t* lengthPos) const
{
    // Index 0 is excluded because it holds a counted String, and the plain store below would
    // overwrite it without releasing the reference.
    assert(index > 0 && index < m_stringCount);
    // A position is no heap pointer: no barrier.
    m_stringTable[index] = reinterpret_cast<uintptr_t>(lengthPos);
}

// The bounds must be set before a position is first read through getString. While both are null,
// isStringPosition is false for every word, and a byte position would be returned as if it were a
// String pointer.
void PoolObject::setStringSection(const uint8_t* start, const uint8_t* end)
{
    m_stringStart = start;
    m_stringEnd = end;
}

void PoolObject::discardStringTable()
{
    // With the bounds null and the words zero, getString returns null for every index in range, 0
    // included. The string count is kept, so index checks against it still pass.
    m_stringStart = m_stringEnd = nullptr;
    if (m_stringTable)
        std::memset(m_stringTable, 0, size_t{m_stringCount} * sizeof(uintptr_t));
}

void PoolObject::setMethodCapacity(uint32_t count)
{
    m_methods.ensureCapacity(count);
}

void PoolObject::createDebuggerRecords(uint32_t methodCount)
{
    Krgc::GC* gc = m_core->gc;
    // For no methods one word is allocated, but the recorded count stays 0, so debuggerRecord
    // answers null for every index.
    auto* records = static_cast<DebuggerMethodInfo**>(
        gc->alloc(size_t{methodCount ? methodCount : 1} * sizeof(DebuggerMethodInfo*),
                  Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    Krgc::GC::writeBarrierInObject(gc, this, &m_debuggerRecords, records);
    m_debuggerRecordCount = methodCount;
}

void PoolObject::setDebuggerRecord(uint32_t methodIndex, DebuggerMethodInfo* record)
{
    assert(methodIndex < m_debuggerRecordCount);
    // The barrier names the array as the container, not the pool, because the array is the block
    // being written into.
    Krgc::GC::writeBarrierInObject(m_core->gc, m_debuggerRecords, &m_debuggerRecords[methodIndex], record);
}

void PoolObject::setMethodName(uint32_t methodIndex, int32_t word)
{
    // Methods may be named in any order. Setting index 4 first makes five entries, and 0 to 3 hold
    // the word 0, which methodNameString reads as no name.
    while (m_methodNames.length() <= methodIndex)
        m_methodNames.add(0);
    m_methodNames.data()[methodIndex] = word;
}

void PoolObject::setMetadataCount(uint32_t count)
{
    // Unlike the constant pool setters, this adds no entry of its own.
    m_metadataCount = count;
    m_metadataPositions.ensureCapacity(count);
}

// ---- Strings

String* PoolObject::getString(uint32_t index)
{
    assert(index < m_stringCount);
    const uintptr_t word = m_stringTable[index];
    if (!isStringPosition(word))
        return reinterpret_cast<String*>(word);
    // Reading the length moves pos to the first text byte: the entry 03 61 62 63 gives length 3
    // and then "abc".
    const uint8_t* pos = reinterpret_cast<const uint8_t*>(word);
    const uint32_t length = readVarintTrusted(pos);
    // Lenient decoding never fails; pure ASCII refers to the ABC bytes in
    // place, which the pool keeps alive through its code buffer.
    String* created = m_core->decodeUtf8ToString(pos, static_cast<int32_t>(length), String::kAutoWidth,
                                                 /*isConstant=*/true, /*strict=*/false);
    // Interning may give back an earlier String with the same text. That one goes into the table,
    // so names can be compared by pointer, as hasMetadataNamed does.
    String* string = m_core->internString(created);
    // The table's counted reference keeps the string out of the zero-count
    // table for the pool's whole life. The position is no counted value:
    // it is cleared first, so that the counted store releases nothing.
    m_stringTable[index] = 0;
    Krgc::GC::writeBarrierCountedInObject(m_core->gc, m_stringTable, &m_stringTable[index],
                                          reinterpret_cast<uintptr_t>(string));
    return string;
}

// ---- Multinames

void PoolObject::parseMultiname(uint32_t index, Multiname& m)
{
    parseMultiname(m_cpoolStart + m_multinameOffsets.get(index), m);
}

void PoolObject::parseMultiname(const uint8_t* pos, Multiname& m)
{
    const uint8_t kind = *pos++;
    // Name index 0 becomes a null name, not the empty string that getString(0) would give.
    auto nameAt = [this](uint32_t index) { return index ? getString(index) : nullptr; };
    auto clear = [&m](uint32_t flags) { m.setFlags(m.flags() & ~flags); };
    auto set = [&m](uint32_t flags) { m.setFlags(m.flags() | flags); };
    auto setAttr = [&m](bool on) { m.setFlag(Multiname::kAttribute, on); };

    switch (kind) {
    case kConstQname:
    case kConstQnameA: {
        const uint32_t nsIndex = readVarintTrusted(pos);
        const uint32_t nameIndex = readVarintTrusted(pos);
        m.setNamespace(nsIndex ? namespaceAt(nsIndex) : nullptr);
        m.setName(nameAt(nameIndex));
        // The record may have held another kind before, so each case clears the flags it does not
        // want as well as setting its own.
        clear(Multiname::kNamespaceSet | Multiname::kRuntimeNamespace | Multiname::kRuntimeName);
        set(Multiname::kQualified);
        setAttr(kind == kConstQnameA);
        return;
    }
    case kConstRTQname:
    case kConstRTQnameA:
        m.setName(nameAt(readVarintTrusted(pos)));
        m.setNamespace(nullptr);
        set(Multiname::kRuntimeNamespace | Multiname::kQualified);
        clear(Multiname::kRuntimeName | Multiname::kNamespaceSet);
        setAttr(kind == kConstRTQnameA);
        return;
    case kConstRTQnameL:
    case kConstRTQnameLA:
        // Name and namespace both arrive at run time, so this entry is its kind byte alone.
        m.setName(nullptr);
        m.setNamespace(nullptr);
        set(Multiname::kRuntimeName | Multiname::kRuntimeNamespace | Multiname::kQualified);
        clear(Multiname::kNamespaceSet);
        setAttr(kind == kConstRTQnameLA);
        return;
    case kConstMultiname:
    case kConstMultinameA: {
        // The name index comes first here, whereas a qualified name has its namespace index first;
        // swapping the reads would mix up the two tables.
        const uint32_t nameIndex = readVarintTrusted(pos);
        const uint32_t setIndex = readVarintTrusted(pos);
        m.setName(nameAt(nameIndex));
        m.setNsset(namespaceSetAt(setIndex));
        clear(Multiname::kRuntimeName | Multiname::kRuntimeNamespace);
        setAttr(kind == kConstMultinameA);
        return;
    }
    case kConstMultinameL:
    case kConstMultinameLA:
        m.setName(nullptr);
        m.setNsset(namespaceSetAt(readVarintTrusted(pos)));
        set(Multiname::kRuntimeName);
        clear(Multiname::kRuntimeNamespace);
        setAttr(kind == kConstMultinameLA);
        return;
    case kConstTypeName: {
        // The base is itself a multiname index, decoded by the recursive call into the same
        // record. The parameter is kept as an index and is not decoded here. The count between
        // them must still be read, to move pos on to the parameter.
        const uint32_t base = readVarintTrusted(pos);
        readVarintTrusted(pos);  // the parameter count: always 1, and only the first is kept
        const uint32_t param = readVarintTrusted(pos);
        parseMultiname(base, m);
        m.setTypeParameter(param);
        return;
    }
    default:
        // An unknown kind leaves m as it was, so a record passed in cleared stays without a name
        // and readQualifiedName does not accept it.
        return;
    }
}

void PoolObject::readQualifiedName(uint32_t index, Multiname& m, Toplevel* toplevel)
{
    // Valid indexes run from 1 to multinameCount() - 1. Without a toplevel the index is not
    // checked, so the caller must already know that it is in range.
    if (toplevel && (index == 0 || index >= multinameCount()))
        raiseVerifyError(m_core, toplevel, kCpoolIndexRangeError, errorArgument(m_core, index),
                         errorArgument(m_core, multinameCount()));
    parseMultiname(index, m);
    // A single binding needs a name and a namespace known now, and no attribute. A name with a
    // namespace set could match several bindings, so it is accepted only in a builtin pool, and
    // only when the set is not null.
    const bool single = !m.isAttr() && !m.isRuntime() && m.getName()
                        && (m.isNsset() ? m.getNsset() != nullptr : m.getNamespace() != nullptr)
                        && (m.isQName() || m_isBuiltin);
    if (!single && toplevel)
        raiseVerifyError(m_core, toplevel, kCpoolEntryWrongTypeError, errorArgument(m_core, index));
}

// ---- Method names and metadata

String* PoolObject::methodNameString(uint32_t methodIndex)
{
    if (!m_core->settings.methodNames || methodIndex >= m_methodNames.length())
        return nullptr;
    const int32_t word = m_methodNames.get(methodIndex);
    // The sign tells the two forms apart: 12 is string entry 12, -7 is multiname entry 7, and 0
    // means no name. A string index past the table also gives null.
    if (word >= 0)
        return word >= 1 && static_cast<uint32_t>(word) < m_stringCount ? getString(static_cast<uint32_t>(word))
                                                                          : nullptr;
    Multiname m;
    // Negating in 64 bits keeps the lowest 32-bit value from overflowing.
    parseMultiname(static_cast<uint32_t>(-static_cast<int64_t>(word)), m);
    Namespace* ns = nullptr;
    if (m.isNsset()) {
        // Of a namespace set only the first member can qualify the name; an empty set leaves it
        // unqualified.
        if (m.getNsset() && m.getNsset()->count())
            ns = m.getNsset()->nsAt(0);
    } else {
        ns = m.getNamespace();
    }
    // The namespace-qualified form: the URI and "::" only for a public
    // namespace with a non-empty URI.
    String* name = m.getName() ? m.getName() : m_core->kEmptyString;
    // A method "run" in the public namespace "a.b" becomes "a.b::run"; in a private or internal
    // namespace it stays "run".
    if (ns && ns->isPublic() && ns->getURI() && ns->getURI()->length() > 0) {
        String* prefix = String::concat(ns->getURI(), m_core->newStringFromLatin1("::", 2, String::kWidth8, true));
        return String::concat(prefix, name);
    }
    return String::concat(m_core->kEmptyString, name);
}

bool PoolObject::hasMetadataNamed(const uint8_t* listPos, const String* name)
{
    const uint8_t* pos = listPos;
    const uint32_t count = readVarintTrusted(pos);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t metadataIndex = readVarintTrusted(pos);
        // References beyond the table and null entries are passed over, so they count as not
        // matching.
        if (metadataIndex >= m_metadataPositions.length())
            continue;
        const uint8_t* entry = m_metadataPositions.get(metadataIndex);
        if (!entry)
            continue;
        // This advances the local copy of the position; the table keeps pointing at the start of
        // the entry.
        const uint32_t nameIndex = readVarintTrusted(entry);
        // The match is by pointer, so a name that was not interned would not be found even with
        // equal text.
        if (nameIndex > 0 && nameIndex < m_stringCount && getString(nameIndex) == name)
            return true;
    }
    return false;
}

// ---- Constant Atoms

Atom PoolObject::intConstantAtom(uint32_t index)
{
    return constantAtom(m_ints.get(index), m_intAtoms, index, m_intCount);
}

Atom PoolObject::uintConstantAtom(uint32_t index)
{
    return constantAtom(m_uints.get(index), m_uintAtoms, index, m_uintCount);
}

// The value comes as 64 bits so that int and uint constants share this path unchanged: the uint
// 4294967295 stays positive. In the 29-bit signed range 268435455 becomes an integer Atom, while
// 268435456 needs a box.
Atom PoolObject::constantAtom(int64_t value, List<double*, LIST_GCObjects>& cache, uint32_t index, uint32_t count)
{
    if (fitsIntegerAtom(value))
        return integerToAtom(static_cast<int32_t>(value));
    // The cache grows to the full pool count at the first value that needs a box, so a pool of
    // small constants leaves it empty. The index must be below count, or the slot would not exist.
    while (cache.length() < count)
        cache.add(nullptr);
    // Later requests for the same index share the first box.
    if (double* box = cache.get(index))
        return pointerToAtom(box, kDoubleType);
    auto* box = static_cast<double*>(m_core->gc->alloc(sizeof(double), 0));
    *box = static_cast<double>(value);
    // The slot already exists as null, so the box is stored in place, with a barrier on the list's
    // storage that holds it.
    Krgc::GC::writeBarrierInObject(m_core->gc, cache.data(), &cache.data()[index], box);
    return pointerToAtom(box, kDoubleType);
}

}  // namespace tolvane
