/*
 * Walks an ABC block once from front to back and fills a PoolObject from it. The cursor m_pos is
 * shared by the phases, which must run in block order: constants, methods, metadata, instances,
 * classes, scripts and bodies. Later phases refer to earlier entries by index, and the parse
 * helpers check such indexes against the pool's counts. Names, method signatures and metadata are
 * mostly checked and stepped over, with their positions kept for decoding later. Broken input ends
 * in raise, which throws a VerifyError and does not come back.
 */
#include "vm/abc/AbcParser.h"

#include "vm/compiled/CompiledBlockBinding.h"

#include "vm/abc/BuiltinTraits.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QCache.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/numbers/DoubleFormatting.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/tables/BitSet.h"
#include "vm/values/strings/String.h"
#include "vm/objects/AbcVarint.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tolvane {

namespace {

// A variable-length integer carries seven bits per byte, lowest group first; the top bit says that
// another byte follows.
constexpr uint32_t kVarintPayloadBits = 7;
constexpr uint8_t kVarintMore = 0x80;
// Code units of the private use area that mark API versions.
constexpr uint32_t kPrivateUseFirst = 0xE000;
constexpr uint32_t kPrivateUseLast = 0xF8FF;

}  // namespace

AbcParser::AbcParser(AvmCore* core, ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
                     const NativeInitializer* natives)
    : m_core(core),
      m_code(code),
      m_toplevel(toplevel),
      m_domain(domain),
      m_natives(natives),
      m_abcStart(code->data()),
      m_abcEnd(code->data() + code->length()),
      m_pos(code->data() + kHeaderBytes)
{
    // A debug check only. The caller must have tested the length, because the header bytes are
    // read next in any build.
    assert(code->length() >= kHeaderBytes);
    const uint8_t* header = m_abcStart;
    m_version = uint32_t{header[0]} | uint32_t{header[1]} << 8 | uint32_t{header[2]} << 16 | uint32_t{header[3]} << 24;
}

// ---- Errors and reading

void AbcParser::raise(int32_t id) const
{
    // Callers rely on this not returning: they go on to use an index or value as checked, with no
    // return after the call.
    raiseVerifyError(m_core, m_toplevel, id);
}

void AbcParser::raise(int32_t id, uint32_t arg1) const
{
    raiseVerifyError(m_core, m_toplevel, id, errorArgument(m_core, arg1));
}

void AbcParser::raise(int32_t id, uint32_t arg1, uint32_t arg2) const
{
    raiseVerifyError(m_core, m_toplevel, id, errorArgument(m_core, arg1), errorArgument(m_core, arg2));
}

void AbcParser::checkCursor() const
{
    // Demands at least one unread byte; standing exactly at the end already counts as corrupt.
    if (m_pos < m_abcStart || m_pos >= m_abcEnd)
        raise(kCorruptABCError);
}

void AbcParser::checkRemaining(uint64_t count) const
{
    // Compared in 64 bits. The cursor must not have passed the end, or the negative difference
    // would turn into a huge unsigned number and the test would pass.
    if (static_cast<uint64_t>(m_abcEnd - m_pos) < count)
        raise(kCorruptABCError);
}

uint8_t AbcParser::readByte()
{
    checkCursor();
    return *m_pos++;
}

uint32_t AbcParser::readVarint()
{
    // Each byte is checked against the end before it is read: a field whose
    // continuation bytes would lie past the block is corrupt.
    uint32_t result = 0;
    // Bytes 0x96 0x01 give 0x16 | 1 << 7 = 150. The loop also stops after kMaxVarintBytes when the
    // last byte still has its continuation bit set.
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        checkCursor();
        const uint8_t byte = *m_pos++;
        result |= uint32_t{byte & 0x7Fu} << (kVarintPayloadBits * i);
        if (!(byte & kVarintMore))
            break;
    }
    return result;
}

uint32_t AbcParser::readU30()
{
    const uint32_t value = readVarint();
    // For indexes and counts, which must stay below kU30Limit. readU32 skips this test for
    // constants that may use the full 32 bits.
    if (value >= kU30Limit)
        raise(kCorruptABCError);
    return value;
}

uint32_t AbcParser::readU32()
{
    return readVarint();
}

uint32_t AbcParser::readCount()
{
    checkCursor();
    const uint32_t count = readU30();
    // An entry takes at least one byte, so a count above the bytes left cannot be true. Refusing
    // it here keeps a false count from sizing a huge table: 1000 entries with 10 bytes left end in
    // an error.
    checkRemaining(count);
    return count;
}

// ---- The parse listing

bool AbcParser::isVerbose() const
{
    // Reads the flags from the pool, so it may be called only once parseCpool has created the pool
    // and copied them.
    return m_pool->verboseFlags() & kVerboseParse;
}

PrintWriter& AbcParser::writeEntryLine(ptrdiff_t offset, const char* label, uint32_t index, uint8_t kind)
{
    // Starts a listing line such as "    12:cpool_int[3]=" plus the kind name, and returns the
    // writer so that the caller can append the value.
    PrintWriter& out = m_core->console;
    out.writeCString("    ").writeInt(static_cast<int32_t>(offset)).writeChar(':').writeCString(label);
    out.writeInt(static_cast<int32_t>(index)).writeCString("]=").writeCString(PoolObject::constantKindName(kind));
    return out.writeChar(' ');
}

PrintWriter& AbcParser::writeNumber(PrintWriter& out, double value)
{
    const DoubleText text = formatDouble(value, kFormatShortest, 15);
    if (text.empty())
        return out.writeCString("(null)");
    out.write(text.chars(), text.length());
    return out;
}

// ---- The phases

PoolObject* AbcParser::parse(uint32_t apiMask)
{
    // New definitions invalidate cached lookups.
    m_core->bindingsCache->flush();
    m_core->metadataCache->flush();
    // The constant pool comes first, because everything after it names strings, namespaces and
    // types by index.
    parseCpool(apiMask);
    parseMethodInfos();
    parseMetadataInfos();
    // The first block of a core is its builtin block: it has no Class type
    // yet, and its types are bound by name between the phases.
    const bool binding = !m_core->builtinTraits[kBuiltinClass - 1];
    // A null result leaves the error to the caller; the loader reports it as a corrupt block.
    if (!parseInstanceInfos())
        return nullptr;
    BuiltinTraits* builtins = nullptr;
    if (binding) {
        // The builtin types are bound in two steps: instance types as soon as the instances exist
        // and before the classes are parsed, class types once the classes are there too.
        builtins = BuiltinTraits::create(m_core->gc);
        m_core->builtinTypes = builtins;
        builtins->initInstanceTypes(m_pool);
        builtins->registerVoid(m_pool);
    }
    parseClassInfos();
    if (builtins)
        builtins->initClassTypes(m_pool);
    if (!parseScriptInfos())
        return nullptr;
    parseMethodBodies();
    // Has to wait until the builtin types are bound. parseMethodInfo gives compiled methods the
    // general invoker for the time being.
    chooseCompiledInvokers();
    return m_pool;
}

void AbcParser::parseCpool(uint32_t apiMask)
{
    m_pool = PoolObject::create(m_core, m_code, m_pos, apiMask);
    m_pool->setDomain(m_domain);
    if (m_natives) {
        // Must be settled before the namespaces are read, since parseNamespace picks its default
        // API mask by isBuiltin.
        m_pool->setBuiltin(m_natives->hasNativeTables());
        m_pool->setAotInfo(m_natives->compiledInfo);
        claimCompiledBlock(m_pool);
    }
    checkCursor();
    // Copied before the first isVerbose call, which looks at the pool and not at the core's
    // settings.
    m_pool->setVerboseFlags(m_core->settings.verboseFlags);

    // In this and the following tables entry 0 is implied and not stored in the block. A count of
    // 3 is followed by two entries, and counts of 0 and 1 both by none.
    uint32_t count = readCount();
    m_pool->setIntCount(count);
    const uint8_t* first = m_pos;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_pos;
        // Read as 32 unsigned bits and reinterpreted, so 0xFFFFFFFF becomes -1.
        const auto value = static_cast<int32_t>(readU32());
        m_pool->addInt(value);
        if (isVerbose())
            writeEntryLine(entry - first, "cpool_int[", i, PoolObject::kConstInt).writeInt(value).writeChar('\n');
    }

    count = readCount();
    m_pool->setUIntCount(count);
    first = m_pos;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_pos;
        const uint32_t value = readU32();
        m_pool->addUInt(value);
        // Printed by way of a double, which holds every 32-bit unsigned value exactly, so values
        // above 0x7FFFFFFF do not come out negative.
        if (isVerbose())
            writeNumber(writeEntryLine(entry - first, "cpool_uint[", i, PoolObject::kConstUInt), value).writeChar('\n');
    }

    count = readCount();
    m_pool->setDoubleCount(count);
    first = m_pos;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_pos;
        checkRemaining(sizeof(double));
        // Little-endian IEEE 754, as on this host.
        uint64_t bits = 0;
        for (size_t b = 0; b < sizeof(double); ++b)
            bits |= uint64_t{m_pos[b]} << (8 * b);
        m_pos += sizeof(double);
        double value;
        // The bytes in the block need not be aligned for a double, so they are gathered into an
        // integer first and the bit pattern is copied over.
        std::memcpy(&value, &bits, sizeof value);
        m_pool->addDouble(value);
        if (isVerbose())
            writeNumber(writeEntryLine(entry - first, "cpool_double[", i, PoolObject::kConstDouble), value)
                .writeChar('\n');
    }

    // The order is that of the block and also of the dependencies: namespaces name strings, sets
    // name namespaces, and multinames name strings, namespaces and sets.
    parseStrings(readCount());
    parseNamespaces(readCount(), apiMask);
    parseNamespaceSets(readCount());
    parseMultinames(readCount());
    // Done after the whole table is read, because a type application may refer to an entry further
    // on.
    checkTypeApplications();
}

void AbcParser::parseStrings(uint32_t count)
{
    m_pool->createStringTable(count);
    const uint8_t* sectionStart = m_pos;
    // The section stays empty until the loop has checked the strings; its real end is set after
    // the loop.
    m_pool->setStringSection(sectionStart, sectionStart);
    for (uint32_t i = 1; i < count; ++i) {
        // The position is that of the length prefix, not of the first character. No String is
        // built in this pass.
        m_pool->setStringPosition(i, m_pos);
        checkCursor();
        const uint8_t* lengthPos = m_pos;
        uint32_t length = 0;
        bool bad = false;
        // The length prefix, decoded inline: every byte checked, and the
        // string's bytes must end strictly before the end of the block.
        for (int b = 0; b < kMaxVarintBytes; ++b) {
            if (m_pos >= m_abcEnd) {
                bad = true;
                break;
            }
            const uint8_t byte = *m_pos++;
            length |= uint32_t{byte & 0x7Fu} << (kVarintPayloadBits * b);
            if (!(byte & kVarintMore))
                break;
        }
        // Strictly before the end, because at least the namespace count must follow: a string of 5
        // bytes with exactly 5 left is refused.
        if (!bad && (length >= kU30Limit || static_cast<uint64_t>(m_abcEnd - m_pos) <= length))
            bad = true;
        // The table is filled only up to this entry, so it is dropped before the error leaves. The
        // cursor goes back to the length prefix of the bad string.
        if (bad) {
            m_pos = lengthPos;
            m_pool->discardStringTable();
            raise(kCorruptABCError);
        }
        if (isVerbose()) {
            writeEntryLine(lengthPos - sectionStart, "cpool_string[", i, PoolObject::kConstUtf8)
                .write(m_pos, static_cast<int32_t>(length));
            m_core->console.writeChar('\n');
        }
        m_pos += length;
    }
    m_pool->setStringSection(sectionStart, m_pos);
}

String* AbcParser::readUriRef()
{
    const uint32_t index = readU30();
    // Index 0 stands for the empty string here, while parseStringRef gives null for it.
    if (index == 0)
        return m_core->kEmptyString;
    if (index >= m_pool->stringCount())
        raise(kCpoolIndexRangeError, index, m_pool->stringCount());
    return m_pool->getString(index);
}

void AbcParser::parseNamespaces(uint32_t count, uint32_t apiMask)
{
    m_pool->setNamespaceCount(count);
    const uint8_t* first = m_pos;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_pos;
        const uint8_t kind = readByte();
        Namespace* ns = parseNamespace(i, kind, apiMask);
        m_pool->addNamespace(ns);
        if (isVerbose())
            writeEntryLine(entry - first, "cpool_ns[", i, kind).writeNullableString(ns->getURI()).writeChar('\n');
    }
}

Namespace* AbcParser::parseNamespace(uint32_t index, uint8_t kind, uint32_t apiMask)
{
    Namespace::Kind nsKind;
    switch (kind) {
    case PoolObject::kConstPrivateNs: {
        checkCursor();
        // Two private entries with the same URI therefore stay different namespaces, even within
        // one block.
        String* uri = readUriRef();
        // Private to this block: a namespace of its own, never interned.
        return Namespace::create(m_core->gc, kNullStringAtom, uri, Namespace::kPrivate, 0);
    }
    case PoolObject::kConstNamespace:
    case PoolObject::kConstPackageNs:
        // Plain and package namespaces both become public, so equal URIs can meet in the interned
        // namespace whichever kind was written.
        nsKind = Namespace::kPublic;
        break;
    case PoolObject::kConstPackageInternalNs:
        nsKind = Namespace::kPackageInternal;
        break;
    case PoolObject::kConstProtectedNs:
        nsKind = Namespace::kProtected;
        break;
    case PoolObject::kConstExplicitNs:
        nsKind = Namespace::kExplicit;
        break;
    case PoolObject::kConstStaticProtectedNs:
        nsKind = Namespace::kStaticProtected;
        break;
    default:
        // Leaves the function, so nsKind is set on every path that goes on below the switch.
        raise(kCpoolEntryWrongTypeError, index);
    }
    checkCursor();
    const uint32_t uriIndex = readU30();
    // No URI at all: the name is undefined instead of a string, and the API mask is 0.
    if (uriIndex == 0)
        return m_core->internNamespace(m_core->newNamespace(m_core->kundefined, nsKind, 0));
    if (uriIndex >= m_pool->stringCount())
        raise(kCpoolIndexRangeError, uriIndex, m_pool->stringCount());
    String* uri = m_pool->getString(uriIndex);

    // A last code unit from U+E000 + first up to U+E000 + first + count
    // (inclusive) names the API version of the URI.
    uint32_t mask = m_pool->isBuiltin() ? m_core->activeApiVersion : apiMask;
    if (uri->length() > 0) {
        const uint32_t last = uri->charCodeAt(uri->length() - 1);
        const uint32_t firstMark = kPrivateUseFirst + static_cast<uint32_t>(m_core->apiVersionFirst);
        const uint32_t lastMark = firstMark + static_cast<uint32_t>(m_core->apiVersionCount);
        // With apiVersionFirst 10 and apiVersionCount 5 the marks run from U+E00A to U+E00F, and
        // U+E00C gives the mask 1 << 2 = 4. The bound of 32 keeps the shift within the mask's
        // width.
        if (last >= firstMark && last <= lastMark && last - firstMark < 32)
            mask = uint32_t{1} << (last - firstMark);
        // A wider test than the one above: a trailing private-use unit outside the version range
        // is stripped as well, but the default mask stays.
        if (last >= kPrivateUseFirst && last <= kPrivateUseLast)
            uri = m_core->stripApiMark(uri);
    }
    return m_core->internNamespace(m_core->newNamespace(uri, nsKind, mask));
}

void AbcParser::parseNamespaceSets(uint32_t count)
{
    m_pool->setNamespaceSetCount(count);
    const uint8_t* first = m_pos;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_pos;
        const uint32_t members = readCount();
        NamespaceSet* set = NamespaceSet::create(m_core->gc, members);
        for (uint32_t k = 0; k < members; ++k) {
            Namespace* ns = parseNsRef();
            // Index 0 gives null, which a namespace entry of a multiname may be but a member of a
            // set may not.
            if (!ns)
                raise(kIllegalNamespaceError);
            set->setNsAt(k, ns);
        }
        m_pool->addNamespaceSet(set);
        if (isVerbose())
            set->print(writeEntryLine(entry - first, "cpool_ns_set[", i, PoolObject::kConstNamespaceSet)).writeChar('\n');
    }
}

uint32_t AbcParser::readMultinameRef(uint32_t count, bool zeroAllowed)
{
    checkCursor();
    const uint32_t index = readU30();
    // Checked against the full count of the table and not against the entries read so far, so
    // references to later entries pass.
    if ((index == 0 && !zeroAllowed) || index >= count)
        raise(kCpoolIndexRangeError, index, count);
    return index;
}

void AbcParser::parseMultinames(uint32_t count)
{
    m_pool->setMultinameCapacity(count);
    // A placeholder for the implied entry 0, so that offsets and indexes line up.
    if (count)
        m_pool->addMultinameOffset(0);
    // Steps over a namespace-set index after checking it. Unlike a single namespace reference, it
    // may not be 0.
    auto readSetIndex = [this]() {
        checkCursor();
        const uint32_t index = readU30();
        if (index == 0 || index >= m_pool->namespaceSetCount())
            raise(kCpoolIndexRangeError, index, m_pool->namespaceSetCount());
    };
    for (uint32_t i = 1; i < count; ++i) {
        // Only the offset from the pool start is kept; parseMultiname decodes the entry from there
        // when it is needed.
        m_pool->addMultinameOffset(static_cast<uint32_t>(m_pos - m_pool->cpoolStart()));
        const uint8_t kind = readByte();
        switch (kind) {
        case PoolObject::kConstQname:
        case PoolObject::kConstQnameA:
            // The results are dropped on purpose. This pass checks the indexes and finds where the
            // entry ends. The order of the reads is the layout of the entry: for a QName the
            // namespace comes first, then the name.
            parseNsRef();
            parseStringRef();
            break;
        case PoolObject::kConstRTQname:
        case PoolObject::kConstRTQnameA:
            parseStringRef();
            break;
        case PoolObject::kConstRTQnameL:
        case PoolObject::kConstRTQnameLA:
            // Name and namespace are both supplied at run time, so the kind byte is the whole
            // entry.
            break;
        case PoolObject::kConstMultiname:
        case PoolObject::kConstMultinameA:
            parseStringRef();
            readSetIndex();
            break;
        case PoolObject::kConstMultinameL:
        case PoolObject::kConstMultinameLA:
            readSetIndex();
            break;
        case PoolObject::kConstTypeName: {
            readMultinameRef(count, /*zeroAllowed=*/false);
            checkCursor();
            // Exactly one type parameter is accepted, and typeApplicationParam depends on that
            // when it steps over this field.
            if (readU30() != 1)
                raise(kCorruptABCError);
            // A parameter of 0 is allowed and ends the chain that checkTypeApplications follows.
            readMultinameRef(count, /*zeroAllowed=*/true);
            break;
        }
        default:
            raise(kCpoolEntryWrongTypeError, i);
        }
    }
    if (!isVerbose())
        return;
    // The lines come after the pass: a type application may name entries
    // that follow it. Offsets count from the pool base.
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t offset = m_pool->multinameOffset(i);
        Multiname m;
        m_pool->parseMultiname(i, m);
        m.print(writeEntryLine(offset, "cpool_mn[", i, m_pool->cpoolStart()[offset])).writeChar('\n');
    }
}

uint8_t AbcParser::multinameKind(uint32_t index) const
{
    // The index must not be 0: the placeholder offset would yield the first byte of the pool
    // instead of a kind.
    return m_pool->cpoolStart()[m_pool->multinameOffset(index)];
}

uint32_t AbcParser::typeApplicationParam(uint32_t index) const
{
    // Kind, base, parameter count (always 1), parameter: every field was
    // checked when the entry was read.
    const uint8_t* p = m_pool->cpoolStart() + m_pool->multinameOffset(index) + 1;
    for (int field = 0; field < 2; ++field)
        while (*p++ & kVarintMore) {
        }
    // Decoded through a pointer of its own, because readVarint would move the parse cursor, which
    // has already passed the table.
    uint32_t value = 0;
    for (int b = 0; b < kMaxVarintBytes; ++b) {
        const uint8_t byte = *p++;
        value |= uint32_t{byte & 0x7Fu} << (kVarintPayloadBits * b);
        if (!(byte & kVarintMore))
            break;
    }
    return value;
}

void AbcParser::checkTypeApplications()
{
    const uint32_t count = m_pool->multinameCount();
    BitSet seen;
    for (uint32_t i = 1; i < count; ++i) {
        if (multinameKind(i) != PoolObject::kConstTypeName)
            continue;
        const uint8_t* p = m_pool->cpoolStart() + m_pool->multinameOffset(i) + 1;
        uint32_t base = 0;
        for (int b = 0; b < kMaxVarintBytes; ++b) {
            const uint8_t byte = *p++;
            base |= uint32_t{byte & 0x7Fu} << (kVarintPayloadBits * b);
            if (!(byte & kVarintMore))
                break;
        }
        // The base of a type application must be a plain name and not another application; nesting
        // is possible through the parameter alone.
        if (multinameKind(base) == PoolObject::kConstTypeName)
            raise(kCorruptABCError);
        // Follow the parameters: a chain that comes back to an index it
        // passed is a cycle.
        seen.clear();
        // If entry 5 has parameter 7 and entry 7 has parameter 5, the walk from 5 marks 7, then 5,
        // and then meets 7 again and raises. The starting entry is not marked up front, so a cycle
        // through it is found one step later.
        for (uint32_t param = typeApplicationParam(i); param != 0;) {
            seen.set(static_cast<int32_t>(param));
            // A plain name ends the chain, and its bytes must not be read as a type application.
            if (multinameKind(param) != PoolObject::kConstTypeName)
                break;
            const uint32_t next = typeApplicationParam(param);
            if (seen.get(static_cast<int32_t>(next)))
                raise(kCorruptABCError);
            param = next;
        }
    }
}

// ---- Pool references

Namespace* AbcParser::parseNsRef()
{
    checkCursor();
    const uint32_t index = readU30();
    // Null means that no namespace was given; the caller decides whether that is allowed.
    if (index == 0)
        return nullptr;
    if (index >= m_pool->namespaceCount())
        raise(kCpoolIndexRangeError, index, m_pool->namespaceCount());
    return m_pool->namespaceAt(index);
}

String* AbcParser::parseStringRef()
{
    checkCursor();
    const uint32_t index = readU30();
    // Null for index 0 keeps an absent name apart from an empty string.
    if (index == 0)
        return nullptr;
    if (index >= m_pool->stringCount())
        raise(kCpoolIndexRangeError, index, m_pool->stringCount());
    return m_pool->getString(index);
}

void AbcParser::parseTypeName(Multiname& out)
{
    checkCursor();
    const uint32_t index = readU30();
    // Index 0 is the untyped "*". It is built by hand in the public namespace of the pool's API
    // mask.
    if (index == 0) {
        out.setName(m_core->kAsterisk);
        out.setNamespace(m_core->publicNamespaceForApiBits(m_pool->apiMask()));
        // Clears what the caller's Multiname may still carry, so that the name does not look as if
        // parts of it were missing until run time.
        out.setFlags(out.flags() & ~uint32_t{Multiname::kRuntimeNamespace | Multiname::kRuntimeName});
        return;
    }
    if (index >= m_pool->multinameCount())
        raise(kCpoolIndexRangeError, index, m_pool->multinameCount());
    m_pool->parseMultiname(index, out);
}

uint32_t AbcParser::resolveQName(Multiname& out)
{
    checkCursor();
    const uint32_t index = readU30();
    if (index == 0 || index >= m_pool->multinameCount())
        raise(kCpoolIndexRangeError, index, m_pool->multinameCount());
    m_pool->parseMultiname(index, out);
    // Needs a name plus a namespace, or a namespace set where the entry has one; entries that left
    // either at index 0 fail here, not in parseMultinames.
    const bool named = out.getName() && (out.isNsset() ? out.getNsset() != nullptr : out.getNamespace() != nullptr);
    // Attributes and names completed at run time are refused. A name with a namespace set passes
    // only in a builtin pool.
    if (!named || out.isAttr() || out.isRuntime() || !(out.isQName() || m_pool->isBuiltin()))
        raise(kCpoolEntryWrongTypeError, index);
    return index;
}

// ---- Methods

void AbcParser::parseMethodInfos()
{
    checkCursor();
    m_methodCount = readU30();
    if (isVerbose())
        m_core->console.writeCString("method_count=").writeInt(static_cast<int32_t>(m_methodCount)).writeChar('\n');
    // Asks for at least one byte even when there are no methods, because the metadata count comes
    // next.
    checkRemaining(std::max<uint32_t>(m_methodCount, 1));
    m_pool->setMethodCapacity(m_methodCount);
    if (m_core->debugger)
        m_pool->createDebuggerRecords(m_methodCount);
    // Set up before the loop, since parseMethodInfo stores names by method index.
    if (m_core->settings.methodNames)
        m_pool->enableMethodNames(m_methodCount);
    const uint8_t* first = m_pos;
    for (uint32_t i = 0; i < m_methodCount; ++i)
        parseMethodInfo(i, first);
}

void AbcParser::parseMethodInfo(uint32_t index, const uint8_t* first)
{
    // MethodInfo keeps this position. The types read below are checked and printed but not stored,
    // so the signature is built from these bytes later.
    const uint8_t* infoPos = m_pos;
    checkCursor();
    const uint32_t paramCount = readU30();
    Multiname type;
    parseTypeName(type);
    PrintWriter& out = m_core->console;
    if (isVerbose()) {
        out.writeCString("    ").writeInt(static_cast<int32_t>(infoPos - first)).writeCString(":method[");
        out.writeInt(static_cast<int32_t>(index)).writeCString("]\n");
        type.print(out.writeCString("        returnType=")).writeChar('\n');
        out.writeCString("        param_count=").writeInt(static_cast<int32_t>(paramCount)).writeChar('\n');
    }
    for (uint32_t p = 0; p < paramCount; ++p) {
        Multiname paramType;
        parseTypeName(paramType);
        if (isVerbose()) {
            out.writeCString("            paramType[").writeInt(static_cast<int32_t>(p + 1)).writeCString("]=");
            paramType.print(out).writeChar('\n');
        }
    }
    checkCursor();
    const uint32_t nameIndex = readU30();
    const uint8_t flags = readByte();
    if (isVerbose()) {
        out.writeCString("        name_index=").writeInt(static_cast<int32_t>(nameIndex));
        // An index beyond the string table raises no error here; the test keeps the listing from
        // looking it up.
        if (nameIndex != 0 && nameIndex < m_pool->stringCount())
            out.writeCString(" \"").writeString(m_pool->getString(nameIndex)).writeChar('"');
        out.writeCString("\n        flags=").writeInt(flags).writeChar('\n');
    }

    const NativeMethodEntry* native = nullptr;
    AotMethodCode compiled = nullptr;
    if (flags & MethodInfo::kNative) {
        // Native code is found by the method's index in the block, so the native tables must
        // follow the block's method order.
        native = m_natives ? m_natives->nativeMethod(index) : nullptr;
        if (!native) {
            // With verifyAll a native method without an entry is let through. It gets no handler,
            // and the pool is marked builtin.
            if (!m_core->settings.verifyAll)
                raise(kIllegalNativeMethodError);
            m_pool->setBuiltin(true);
        }
    } else if (m_natives) {
        // May be null; the method is then created with neither native nor compiled code.
        compiled = m_natives->compiledMethod(index);
    }

    uint32_t optionCount = 0;
    if (flags & MethodInfo::kHasOptional) {
        checkCursor();
        optionCount = readU30();
    }

    // Created between the option count and the option values. It reads nothing from the cursor, so
    // the walk goes on undisturbed.
    MethodInfo* method = MethodInfo::create(m_core->gc, m_pool, infoPos, static_cast<int32_t>(index), flags);
    if (native) {
        method->setNativeInfo(native->handler, native->adjustment, reinterpret_cast<void*>(native->thunk));
    } else if (compiled) {
        // The Number invoker needs the core's Number type, which the builtin
        // block binds only after this phase; every method of a block loaded
        // before it gets the general invoker.
        method->setCompiled(compiled, MethodInfo::CompiledInvoker::kGeneral);
    }
    if (m_core->settings.methodNames)
        m_pool->setMethodName(index, static_cast<int32_t>(nameIndex));

    if (flags & MethodInfo::kHasOptional) {
        for (uint32_t k = 0; k < optionCount; ++k) {
            checkCursor();
            // The index of the default value is stepped over without a range check.
            readU30();
            readByte();  // the value's kind: checked when the signature is built
        }
        // The optional parameters are some of the declared ones: with 2 parameters an option count
        // of 3 is corrupt, and so is the flag with a count of 0. A false count cannot run away in
        // the loop above, since its reads check the end of the block.
        if (optionCount == 0 || optionCount > paramCount)
            raise(kCorruptABCError);
    }
    if (flags & MethodInfo::kHasParamNames) {
        // There is no count of its own for the names: one index follows per parameter.
        for (uint32_t p = 0; p < paramCount; ++p) {
            checkCursor();
            readU30();
        }
    }
    // Added last and in index order, so the pool's method count covers only methods that were read
    // in full.
    m_pool->addMethod(method);
}

MethodInfo* AbcParser::resolveMethodInfo(uint32_t index)
{
    // Two different errors: an index beyond the declared count, and one within it whose method is
    // not in the pool at this moment.
    if (index >= m_methodCount)
        raise(kMethodInfoExceedsCountError, index, m_methodCount);
    if (index >= m_pool->methodCount() || !m_pool->methodAt(index))
        raise(kMethodInfoOrderError, index);
    return m_pool->methodAt(index);
}

// ---- Metadata

void AbcParser::parseMetadataInfos()
{
    checkCursor();
    const uint32_t count = readU30();
    PrintWriter& out = m_core->console;
    if (isVerbose())
        out.writeCString("metadata_count=").writeInt(static_cast<int32_t>(count)).writeChar('\n');
    // An entry takes at least two bytes, so this is a loose bound, but it still stops a false
    // count before the tables are sized.
    checkRemaining(count);
    m_pool->setMetadataCount(count);
    m_metaNames.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        // The position of the entry is kept in place of its items, which this loop does not store.
        m_pool->addMetadataPos(m_pos);
        checkCursor();
        const uint32_t nameIndex = readU30();
        if (nameIndex == 0 || nameIndex >= m_pool->stringCount())
            raise(kCpoolIndexRangeError, nameIndex, m_pool->stringCount());
        // The names are held by metadata index in step with the positions above, so a later phase
        // can look one up without decoding the entry again.
        m_metaNames[i] = m_pool->getString(nameIndex);
        if (isVerbose())
            out.writeCString("    ").writeNullableString(m_metaNames[i]);
        checkCursor();
        const uint32_t items = readU30();
        if (items > 0 && isVerbose())
            out.writeChar('(');
        // A false item count ends in an error at the end of the block, as both reads check the
        // cursor. Keys and values are not compared with the string count here.
        for (uint32_t k = 0; k < items; ++k) {
            checkCursor();
            const uint32_t key = readU30();
            checkCursor();
            const uint32_t value = readU30();
            // Comes after both reads, because the cursor has to pass the pair whether or not it is
            // listed.
            if (!isVerbose())
                continue;
            if (k > 0)
                out.writeChar(' ');
            out.writeInt(static_cast<int32_t>(key)).writeChar(',').writeInt(static_cast<int32_t>(value));
        }
        if (isVerbose())
            out.writeCString(items > 0 ? ")\n" : "\n");
    }
}

}  // namespace tolvane
