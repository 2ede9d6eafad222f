// The in-memory form of one parsed ABC block: its constant pools, method,
// class, script and metadata tables, the name tables through which the
// definitions of the block are found, and the values derived from pool
// entries on first use.
//
// The ABC bytes are not copied: strings are decoded (and interned) when first
// asked for, multinames each time they are parsed. The loader checked every
// index and every byte these decoders read, so they read without checks.
//
// Every pool list counts from index 1: entry 0 is the format's implicit
// entry, and each count includes it.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/values/tables/List.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {
class GCRoot;
}

namespace tolvane {

class AvmCore;
class DebuggerMethodInfo;
class Domain;
class MethodInfo;
class Multiname;
class Namespace;
class NamespaceSet;
class QualifiedNameTable;
class ScriptBuffer;
class String;
class Toplevel;
class Traits;
struct AotAbcInfo;

class PoolObject : public Krgc::GCFinalizedObject {
public:
    // Constant kinds of the format (pool entries, default values,
    // namespaces and multinames share one numbering).
    enum ConstantKind : uint8_t {
        kConstUndefined = 0x00,
        kConstUtf8 = 0x01,
        kConstInt = 0x03,
        kConstUInt = 0x04,
        kConstPrivateNs = 0x05,
        kConstDouble = 0x06,
        kConstQname = 0x07,
        kConstNamespace = 0x08,
        kConstMultiname = 0x09,
        kConstFalse = 0x0A,
        kConstTrue = 0x0B,
        kConstNull = 0x0C,
        kConstQnameA = 0x0D,
        kConstMultinameA = 0x0E,
        kConstRTQname = 0x0F,
        kConstRTQnameA = 0x10,
        kConstRTQnameL = 0x11,
        kConstRTQnameLA = 0x12,
        kConstNamespaceSet = 0x15,
        kConstPackageNs = 0x16,
        kConstPackageInternalNs = 0x17,
        kConstProtectedNs = 0x18,
        kConstExplicitNs = 0x19,
        kConstStaticProtectedNs = 0x1A,
        kConstMultinameL = 0x1B,
        kConstMultinameLA = 0x1C,
        kConstTypeName = 0x1D,
    };
    // The label each kind prints under in the parse listing; empty for the
    // kinds without one.
    static const char* constantKindName(uint32_t kind);

    // code holds the ABC bytes and is kept alive; cpoolStart is the first
    // byte after the version word. The version word is read from the four
    // bytes before it.
    PoolObject(AvmCore* core, ScriptBuffer* code, const uint8_t* cpoolStart, uint32_t apiMask);
    ~PoolObject() override;

    static PoolObject* create(AvmCore* core, ScriptBuffer* code, const uint8_t* cpoolStart, uint32_t apiMask);

    // ---- Derived values

    // The String of entry index (< stringCount()), created and interned on
    // first use; entry 0 is the empty string.
    String* getString(uint32_t index);
    // Decodes the multiname entry whose kind byte is at pos into m; fields a
    // kind does not mention keep their values, so pass a cleared record.
    void parseMultiname(const uint8_t* pos, Multiname& m);
    // The same for a multiname index (< multinameCount()).
    void parseMultiname(uint32_t index, Multiname& m);
    // Reads multiname index and requires it to name a single binding. With
    // a toplevel, an index out of range raises VerifyError 1032 and a wrong
    // entry 1033; without one m is left as parsed.
    void readQualifiedName(uint32_t index, Multiname& m, Toplevel* toplevel);
    // The Traits the multiname of index names as a type; null for the any
    // type (index 0). With a toplevel: 1032 for a bad index, ReferenceError
    // 1008 for an ambiguous name, 1014 for an unknown one, 1022 for void
    // unless allowVoid. Without one nothing is raised and a missing class
    // gives null (after the "class not found: " console line).
    Traits* resolveTypeByIndex(uint32_t index, Toplevel* toplevel, bool allowVoid);
    // The ABC reader's name for resolveTypeByIndex.
    Traits* resolveTypeName(uint32_t index, Toplevel* toplevel, bool allowVoid)
    {
        return resolveTypeByIndex(index, toplevel, allowVoid);
    }
    // The Traits of Vector applied to element (null when base is not the
    // generic Vector): a prebuilt specialisation, one found by name, or a new
    // one entered into the element pool's domain.
    Traits* instantiateVectorType(Toplevel* toplevel, Traits* base, Traits* element);
    // The default value of index and kind, checked against the declared
    // type: VerifyError 1032, 1102 or 1107 with a toplevel, undefined
    // without one.
    Atom defaultValueAtom(Toplevel* toplevel, uint32_t index, uint8_t kind, const Traits* declared);
    // The display name of a method from the pool's method-name list, or
    // null.
    String* methodNameString(uint32_t methodIndex);
    // Whether the list of metadata references at listPos holds an entry
    // named name (interned).
    bool hasMetadataNamed(const uint8_t* listPos, const String* name);
    // The value of an optional parameter's or slot's default of an int or
    // uint constant: an integer Atom when it fits, else a box cached per
    // index. index must be below the pool's count.
    Atom intConstantAtom(uint32_t index);
    Atom uintConstantAtom(uint32_t index);

    // ---- Entries

    int32_t intAt(uint32_t index) const { return m_ints.get(index); }
    uint32_t uintAt(uint32_t index) const { return m_uints.get(index); }
    double doubleAt(uint32_t index) const { return *m_doubles.get(index); }
    Atom doubleAtomAt(uint32_t index) const;
    // Null for index 0.
    Namespace* namespaceAt(uint32_t index) const { return m_namespaces.get(index); }
    NamespaceSet* namespaceSetAt(uint32_t index) const { return m_nsSets.get(index); }
    uint32_t multinameOffset(uint32_t index) const { return m_multinameOffsets.get(index); }
    const uint8_t* metadataPos(uint32_t index) const { return m_metadataPositions.get(index); }
    MethodInfo* methodAt(uint32_t index) const { return m_methods.get(index); }
    // The class-side Traits of class index, null before it is read.
    Traits* classAt(uint32_t index) const { return index < m_classes.length() ? m_classes.get(index) : nullptr; }
    Traits* scriptAt(uint32_t index) const { return index < m_scripts.length() ? m_scripts.get(index) : nullptr; }
    uint32_t classCount() const { return m_classes.length(); }
    uint32_t scriptCount() const { return m_scripts.length(); }
    // The raw word of the string table: a position or a String.
    uintptr_t stringTableWord(uint32_t index) const { return m_stringTable[index]; }
    // The bytes of the string entries: a word of the string table that lies
    // there is a position, and a String made from an entry refers to them.
    const uint8_t* stringSectionStart() const { return m_stringStart; }
    size_t stringSectionBytes() const { return static_cast<size_t>(m_stringEnd - m_stringStart); }

    // ---- Counts

    uint32_t intCount() const { return m_intCount; }
    uint32_t uintCount() const { return m_uintCount; }
    uint32_t doubleCount() const { return m_doubleCount; }
    uint32_t stringCount() const { return m_stringCount; }
    uint32_t namespaceCount() const { return m_namespaceCount; }
    uint32_t namespaceSetCount() const { return m_nsSetCount; }
    uint32_t multinameCount() const { return m_multinameOffsets.length(); }
    uint32_t metadataCount() const { return m_metadataCount; }
    uint32_t methodCount() const { return m_methods.length(); }

    // ---- Identity and settings

    AvmCore* core() const { return m_core; }
    // Minor version in the low half, major in the high half.
    uint32_t version() const { return m_version; }
    uint32_t apiMask() const { return m_apiMask; }
    uint32_t verboseFlags() const { return m_verboseFlags; }
    bool isBuiltin() const { return m_isBuiltin; }
    const AotAbcInfo* aotInfo() const { return m_aotInfo; }
    Domain* domain() const { return m_domain; }
    ScriptBuffer* code() const { return m_code; }
    const uint8_t* cpoolStart() const { return m_cpoolStart; }

    QualifiedNameTable* namedTraits() const { return m_namedTraits; }
    QualifiedNameTable* cachedTraits() const { return m_cachedTraits; }
    QualifiedNameTable* namedScripts() const { return m_namedScripts; }
    QualifiedNameTable* cachedScripts() const { return m_cachedScripts; }

    // ---- Filled by the ABC loader

    void setDomain(Domain* domain) { m_domain = domain; }
    void setBuiltin(bool builtin) { m_isBuiltin = builtin; }
    void setAotInfo(const AotAbcInfo* info) { m_aotInfo = info; }
    // The root over the compiled block's lazy-value storage, made by the
    // first environment of the pool and deleted with the pool.
    Krgc::GCRoot* lazyStorageRoot() const { return m_lazyStorageRoot; }
    void setLazyStorageRoot(Krgc::GCRoot* root) { m_lazyStorageRoot = root; }
    void setVerboseFlags(uint32_t flags) { m_verboseFlags = flags; }

    void setIntCount(uint32_t count);
    void setUIntCount(uint32_t count);
    void setDoubleCount(uint32_t count);
    void setNamespaceCount(uint32_t count);
    void setNamespaceSetCount(uint32_t count);
    void addInt(int32_t value) { m_ints.add(value); }
    void addUInt(uint32_t value) { m_uints.add(value); }
    void addDouble(double value);
    void addNamespace(Namespace* ns) { m_namespaces.add(ns); }
    void addNamespaceSet(NamespaceSet* set) { m_nsSets.add(set); }
    void setMultinameCapacity(uint32_t count) { m_multinameOffsets.ensureCapacity(count); }
    void addMultinameOffset(uint32_t offset) { m_multinameOffsets.add(offset); }

    // The string table of max(count, 1) words, word 0 the empty string and
    // the others null until setStringPosition.
    void createStringTable(uint32_t count);
    void setStringPosition(uint32_t index, const uint8_t* lengthPos) const;
    // The bounds of the string entries' bytes; a word of the table is a
    // position exactly when it lies in [start, end).
    void setStringSection(const uint8_t* start, const uint8_t* end);
    // Forgets the section and zeroes the table (a corrupt string pool).
    void discardStringTable();

    void setMethodCapacity(uint32_t count);
    void addMethod(MethodInfo* method) { m_methods.add(method); }
    void enableMethodNames(uint32_t count) { m_methodNames.ensureCapacity(count); }
    void setMethodName(uint32_t methodIndex, int32_t word);
    uint32_t methodNameCount() const { return m_methodNames.length(); }
    int32_t methodNameWord(uint32_t methodIndex) const { return m_methodNames.get(methodIndex); }

    // The debugger's records by method index: made with one null entry per
    // method while a debugger is attached when the block is read, else none.
    void createDebuggerRecords(uint32_t methodCount);
    uint32_t debuggerRecordCount() const { return m_debuggerRecordCount; }
    DebuggerMethodInfo* debuggerRecord(uint32_t methodIndex) const
    {
        return methodIndex < m_debuggerRecordCount ? m_debuggerRecords[methodIndex] : nullptr;
    }
    void setDebuggerRecord(uint32_t methodIndex, DebuggerMethodInfo* record);

    // Sizes the class and script lists (entries null until set).
    void setClassCount(uint32_t count);
    void setClassAt(uint32_t index, Traits* traits);
    void setScriptCount(uint32_t count);
    void setScriptAt(uint32_t index, Traits* traits);

    void setMetadataCount(uint32_t count);
    void addMetadataPos(const uint8_t* pos) { m_metadataPositions.add(pos); }

private:
    bool isStringPosition(uintptr_t word) const
    {
        const auto* pos = reinterpret_cast<const uint8_t*>(word);
        return pos >= m_stringStart && pos < m_stringEnd;
    }
    // An integer Atom for a value in the 29-bit range, else a box from
    // cache (filled on first use).
    Atom constantAtom(int64_t value, List<double*, LIST_GCObjects>& cache, uint32_t index, uint32_t count);

    AvmCore* m_core;
    List<int32_t> m_ints;
    List<uint32_t> m_uints;
    List<double*, LIST_GCObjects> m_doubles;
    List<Namespace*, LIST_RCObjects> m_namespaces;
    List<NamespaceSet*, LIST_GCObjects> m_nsSets;
    List<double*, LIST_GCObjects> m_intAtoms;
    List<double*, LIST_GCObjects> m_uintAtoms;
    List<uint32_t> m_multinameOffsets;
    List<const uint8_t*> m_metadataPositions;
    Krgc::WriteBarrier<Domain*> m_domain;
    uint32_t m_metadataCount = 0;
    uint32_t m_intCount = 0;
    uint32_t m_uintCount = 0;
    uint32_t m_doubleCount = 0;
    uint32_t m_stringCount = 0;
    uint32_t m_namespaceCount = 0;
    uint32_t m_nsSetCount = 0;
    uint32_t m_version;
    Krgc::WriteBarrier<QualifiedNameTable*> m_namedTraits;
    Krgc::WriteBarrier<QualifiedNameTable*> m_cachedTraits;
    Krgc::WriteBarrier<QualifiedNameTable*> m_namedScripts;
    Krgc::WriteBarrier<QualifiedNameTable*> m_cachedScripts;
    Krgc::WriteBarrier<ScriptBuffer*> m_code;
    const uint8_t* m_cpoolStart;
    const uint8_t* m_stringStart = nullptr;
    const uint8_t* m_stringEnd = nullptr;
    // Collector memory, scanned: positions and counted Strings.
    uintptr_t* m_stringTable = nullptr;
    List<Traits*, LIST_GCObjects> m_classes;
    List<Traits*, LIST_GCObjects> m_scripts;
    List<MethodInfo*, LIST_GCObjects> m_methods;
    List<int32_t> m_methodNames;
    // Collector memory, scanned.
    DebuggerMethodInfo** m_debuggerRecords = nullptr;
    uint32_t m_debuggerRecordCount = 0;
    uint32_t m_apiMask;
    uint32_t m_verboseFlags = 0;
    bool m_isBuiltin = false;
    const AotAbcInfo* m_aotInfo = nullptr;
    Krgc::GCRoot* m_lazyStorageRoot = nullptr;
};

}  // namespace tolvane
