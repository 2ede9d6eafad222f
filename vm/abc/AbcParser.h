// The reader of one ABC block: lives on the loader's stack for one load and
// builds the block's PoolObject phase by phase, its cursor running through
// the block once in the order of the format.
//
// Phases: the constant pools, the method signatures (validated, decoded
// later from the bytes), the metadata, the instances, classes and scripts
// with their trait lists, and the method bodies. The first block a core
// loads is its builtin block: its types are bound by name between the
// phases (BuiltinTraits).
//
// Every read is bounded: the cursor stays inside [abcStart, abcEnd], every
// byte of a variable-length field is checked before it is read, and counts
// are compared with the bytes left; a read that would pass the end raises
// VerifyError 1107.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane {

class AvmCore;
class Domain;
class MethodInfo;
class Multiname;
class Namespace;
class PoolObject;
class PrintWriter;
class ScriptBuffer;
class String;
class Toplevel;
class Traits;
struct NativeInitializer;

class AbcParser {
public:
    // Values of 2^30 or more are refused by readU30.
    static constexpr uint32_t kU30Limit = uint32_t{1} << 30;
    // The size of the version word that precedes the constant pools.
    static constexpr uint32_t kHeaderBytes = 4;

    // The cursor starts after the version word; the block has at least
    // kHeaderBytes bytes.
    AbcParser(AvmCore* core, ScriptBuffer* code, Toplevel* toplevel, Domain* domain, const NativeInitializer* natives);

    // Flushes the lookup caches and runs the phases held here; answers the
    // pool.
    PoolObject* parse(uint32_t apiMask);

    void parseCpool(uint32_t apiMask);
    void parseMethodInfos();
    void parseMetadataInfos();
    bool parseInstanceInfos();
    void parseClassInfos();
    bool parseScriptInfos();
    void parseMethodBodies();
    // One trait list at the cursor and the Traits that owns it.
    Traits* parseTraits(uint16_t nativeSize, uint16_t slotsOffset, Traits* base, Namespace* ns, String* name,
                        MethodInfo* script, const uint8_t* pos, uint8_t kind, Namespace* protectedNs, bool isFinal);

    // The method of an index: VerifyError 1027 beyond the method count, 1046
    // when its record does not exist yet.
    MethodInfo* resolveMethodInfo(uint32_t index);

    // Readers of pool references at the cursor.
    Namespace* parseNsRef();
    String* parseStringRef();
    // A type reference: 0 is the any type ("*" in the pool's public
    // namespace).
    void parseTypeName(Multiname& out);
    // A definition's name: a qualified name (or a namespace set in a builtin
    // pool). Answers the index.
    uint32_t resolveQName(Multiname& out);

    PoolObject* pool() const { return m_pool; }
    const uint8_t* position() const { return m_pos; }
    const uint8_t* abcStart() const { return m_abcStart; }
    const uint8_t* abcEnd() const { return m_abcEnd; }
    uint32_t version() const { return m_version; }
    // The name of metadata entry index.
    String* metadataName(uint32_t index) const { return m_metaNames.at(index); }

    // ---- Checked reading at the cursor

    // VerifyError 1107 unless the cursor lies inside the block.
    void checkCursor() const;
    // VerifyError 1107 unless at least count bytes remain.
    void checkRemaining(uint64_t count) const;
    uint8_t readByte();
    // An unsigned 30-bit value; 2^30 or more raises VerifyError 1107.
    uint32_t readU30();
    // The int and uint entries: five bytes at most, no range check, no sign
    // extension.
    uint32_t readU32();

private:
    [[noreturn]] void raise(int32_t id) const;
    [[noreturn]] void raise(int32_t id, uint32_t arg1) const;
    [[noreturn]] void raise(int32_t id, uint32_t arg1, uint32_t arg2) const;

    uint32_t readVarint();
    // The cpool table readers.
    uint32_t readCount();
    void parseStrings(uint32_t count);
    void parseNamespaces(uint32_t count, uint32_t apiMask);
    Namespace* parseNamespace(uint32_t index, uint8_t kind, uint32_t apiMask);
    void parseNamespaceSets(uint32_t count);
    void parseMultinames(uint32_t count);
    // A string index of a namespace entry, range-checked.
    String* readUriRef();
    // A multiname index field that must be below the multiname count; 0 is
    // allowed when zeroAllowed.
    uint32_t readMultinameRef(uint32_t count, bool zeroAllowed);
    void checkTypeApplications();
    uint8_t multinameKind(uint32_t index) const;
    uint32_t typeApplicationParam(uint32_t index) const;
    // The method's declared types and options, validated.
    void parseMethodInfo(uint32_t index, const uint8_t* first);
    // Enters a script's definition of name; a class trait's instance type
    // also goes to the domain's named types.
    void registerScriptName(const Multiname& name, MethodInfo* script, Traits* classInstance);
    // The activation Traits of a method body at the cursor (its trait count).
    Traits* parseActivation(MethodInfo* method);
    // Compiled methods whose declared return type is Number are entered
    // through the Number invoker.
    void chooseCompiledInvokers();
    // The parse listing (verbose "parse"): the start of a constant-pool
    // line ("    ", the offset, ":", the label, the index, "]=", the kind's
    // name and a space), and a number as the listing prints it.
    bool isVerbose() const;
    PrintWriter& writeEntryLine(ptrdiff_t offset, const char* label, uint32_t index, uint8_t kind);
    static PrintWriter& writeNumber(PrintWriter& out, double value);
    void raiseAlreadyBound(MethodInfo* method);

    AvmCore* m_core;
    ScriptBuffer* m_code;
    Toplevel* m_toplevel;
    Domain* m_domain;
    const NativeInitializer* m_natives;
    PoolObject* m_pool = nullptr;
    const uint8_t* m_abcStart;
    const uint8_t* m_abcEnd;
    const uint8_t* m_pos;
    uint32_t m_version;
    uint32_t m_methodCount = 0;
    uint32_t m_classCount = 0;
    // The instance Traits by class index.
    std::vector<Traits*> m_instances;
    // Pool strings: interned, and kept by the pool's string table.
    std::vector<String*> m_metaNames;
};

}  // namespace tolvane
