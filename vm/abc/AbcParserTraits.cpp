// The instance, class and script phases of the ABC reader and the trait
// lists that follow each of their entries.
#include "vm/abc/AbcParser.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/TraitReader.h"
#include "vm/objects/BuiltinTraits.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <bit>

namespace tolvane {

namespace {

// These masks test the flags byte of an instance entry. When 0x08 is set, a namespace reference
// follows the byte and must be read before the interface count, or the fields after it are read
// from the wrong place.
constexpr uint8_t kClassSealed = 0x01;
constexpr uint8_t kClassFinal = 0x02;
constexpr uint8_t kClassInterface = 0x04;
constexpr uint8_t kParserClassProtectedNs = 0x08;
constexpr uint32_t kMaxInterfaceCount = 0x0FFFFFFF;
// Default object sizes, used for native size and slot offset alike when no native entry or larger
// ancestor supplies others.
constexpr uint16_t kPlainObjectSize = ObjectLayout::kScriptObjectSize;
constexpr uint16_t kPlainClassSize = ObjectLayout::kClassClosureSize;

// The primary namespace of a definition's name: its namespace, or the first
// member of its set.
Namespace* primaryNamespace(const Multiname& m)
{
    if (!m.isNsset())
        return m.getNamespace();
    const NamespaceSet* set = m.getNsset();
    // An empty set gives null. registerScriptName then registers nothing, and the verbose line
    // prints a null URI.
    return set && set->count() ? set->nsAt(0) : nullptr;
}

void parserWriteUnsigned(PrintWriter& out, uint32_t value)
{
    out.writeInt(static_cast<int32_t>(value));
}

// The table is indexed by the numeric trait kind, so its order is fixed by the file format. A kind
// past its end yields an empty string.
const char* traitKindName(uint8_t kind)
{
    static constexpr const char* kNames[] = {"slot", "method", "getter", "setter", "class", "function", "const"};
    return kind < std::size(kNames) ? kNames[kind] : "";
}

}  // namespace

// Reports a method that already belongs to some traits. The message names that owner, so the
// method must still carry its earlier binding when this is called.
void AbcParser::raiseAlreadyBound(MethodInfo* method)
{
    raiseVerifyError(m_core, m_toplevel, kAlreadyBoundError, m_core->methodInfoToString(method),
                     m_core->typeNameForError(method->declaringTraits()));
}

// Records which script initializer defines a script-level name, so that the name can be traced
// back to its script. For a class trait it also enters the instance traits in the domain's table,
// which is why parseTraits passes classInstance for class traits and null for slots and methods.
void AbcParser::registerScriptName(const Multiname& name, MethodInfo* script, Traits* classInstance)
{
    Namespace* primary = primaryNamespace(name);
    // Without a namespace or a local name there is no key to register under, so the trait is
    // passed over without an error.
    if (!primary || !name.getName())
        return;
    // A namespace with a prefix below 4 is registered exactly as it stands, and a class under it
    // gets no entry in the domain's named traits.
    const bool privateToPool = primary->getPrefix() < 4;
    Namespace* ns = primary;
    if (!privateToPool) {
        // The mask is the union of the compatibility entries of the name's namespaces. The lowest
        // set bit of a member's API bits picks the entry: bits 0x8 give k = 3, so
        // apiCompatibility[3] is merged in if there are more than three versions.
        uint32_t mask = 0;
        auto add = [&](const Namespace* member) {
            const uint32_t bits = member ? member->apiBits() : 0;
            // Zero bits must be skipped: countr_zero would return 32 for them, which is no
            // version's index.
            if (!bits || !m_core->apiCompatibility)
                return;
            const auto k = static_cast<uint32_t>(std::countr_zero(bits));
            if (static_cast<int32_t>(k) < m_core->apiVersionCount)
                mask |= m_core->apiCompatibility[k];
        };
        if (name.isNsset()) {
            for (uint32_t i = 0; i < name.getNsset()->count(); ++i)
                add(name.getNsset()->nsAt(i));
        } else {
            add(primary);
        }
        // From here on the name lives under the namespace the core returns for this mask, so both
        // registrations below have to use ns and not primary.
        ns = m_core->namespaceForApi(primary, mask);
    }
    m_core->domainMgr->defineScript(m_pool, name.getName(), ns, script);
    // The first definition found keeps its place: a class whose name the domain can already
    // resolve is not entered again. The table stores the traits pointer as a plain word.
    if (classInstance && !privateToPool && !m_domain->findNamedDefinition(name.getName(), ns, false))
        Domain::addToTable(m_domain->namedTraits(), name.getName(), ns, reinterpret_cast<uintptr_t>(classInstance));
}

// Reads one trait list, with the cursor at its count, and returns new Traits that own the listed
// methods. For each trait the whole record, metadata included, is consumed first and acted on
// afterwards. The script argument is non-null for script traits alone and turns on name
// registration. pos is the start of the enclosing entry, not of the list, and is stored with the
// Traits.
Traits* AbcParser::parseTraits(uint16_t nativeSize, uint16_t slotsOffset, Traits* base, Namespace* ns, String* name,
                               MethodInfo* script, const uint8_t* pos, uint8_t kind, Namespace* protectedNs,
                               bool isFinal)
{
    checkCursor();
    const uint32_t count = readU30();
    checkRemaining(count);
    // An interface may not have a base class. This is checked here because the base and the kind
    // first meet in this method.
    if (kind == Traits::kInterface && base) {
        Multiname own(ns, name);
        raiseVerifyError(m_core, m_toplevel, kCannotExtendError, m_core->multinameToErrorString(&own),
                         m_core->typeNameForError(base));
    }
    PrintWriter& out = m_core->console;
    if (isVerbose()) {
        out.writeCString("        trait_count=");
        parserWriteUnsigned(out, count);
        out.writeCString("\n");
    }
    // The Traits object has to exist before the loop, because methods are bound to it as they are
    // read.
    Traits* traits = Traits::newTraits(m_pool, base, nativeSize, slotsOffset, pos, static_cast<Traits::Kind>(kind));
    traits->setNames(ns, name);
    traits->setProtectedNamespace(protectedNs);

    for (uint32_t t = 0; t < count; ++t) {
        Multiname traitName;
        const uint32_t nameIndex = resolveQName(traitName);
        const uint8_t tag = readByte();
        // The low four bits are the kind and the rest are attribute bits. A tag of 0x61 is kind 1
        // with 0x60 left for the kTraitAttr masks.
        const uint8_t traitKind = tag & 0x0F;
        uint32_t id = 0;
        uint32_t info = 0;
        uint32_t valueIndex = 0;
        Multiname typeName;
        switch (traitKind) {
        case kTraitSlot:
        case kTraitConst:
            checkCursor();
            id = readU30();
            parseTypeName(typeName);
            checkCursor();
            valueIndex = readU30();
            // The byte giving the value's kind is present just when the value index is non-zero.
            // It is read to move the cursor past it; the value itself is not evaluated in this
            // pass.
            if (valueIndex)
                readByte();
            break;
        case kTraitClass:
        case kTraitMethod:
        case kTraitGetter:
        case kTraitSetter:
            checkCursor();
            // The id is kept for the verbose line. The second number, info, is the class index or
            // method index that the later switch works with.
            id = readU30();
            checkCursor();
            info = readU30();
            break;
        default:
            // The length of an unknown kind cannot be known, so the traits after it could not be
            // located and reading has to stop.
            raise(kUnsupportedTraitsKindError, traitKind);
        }
        bool needsDxns = false;
        std::vector<uint32_t> metadata;
        // Taken before the metadata count is read, so the stored position points at the count and
        // the list can be read again from there.
        const uint8_t* metadataPos = m_pos;
        if (tag & kTraitAttrMetadata) {
            checkCursor();
            const uint32_t items = readU30();
            for (uint32_t k = 0; k < items; ++k) {
                checkCursor();
                const uint32_t index = readU30();
                // The index has to be in range before m_metaNames is indexed with it, and the
                // names must have been loaded at all.
                if (index >= m_pool->metadataCount() || m_metaNames.empty())
                    raise(kCorruptABCError);
                // One matching item is enough, and later items cannot clear the flag. It takes
                // effect further down, on methods, getters and setters.
                needsDxns |= m_metaNames[index] == m_core->kNeedsDxns;
                metadata.push_back(index);
            }
        }
        switch (traitKind) {
        case kTraitSlot:
        case kTraitConst:
            if (script)
                registerScriptName(traitName, script, nullptr);
            break;
        case kTraitClass: {
            if (info >= m_classCount)
                raise(kClassInfoExceedsCountError, info, m_classCount);
            Traits* classTraits = m_pool->classAt(info);
            // parseClassInfos stores a class after reading that class's own trait list. A class
            // trait there can therefore name an earlier class, but not its own class or a later
            // one.
            if (!classTraits)
                raise(kClassInfoOrderError, info);
            if (script)
                registerScriptName(traitName, script, classTraits->itraits());
            if (tag & kTraitAttrMetadata) {
                // Metadata on a script's class trait describes the class itself and goes to the
                // instance traits. In any other list it goes to the class-side traits.
                Traits* holder = script ? classTraits->itraits() : classTraits;
                if (holder)
                    holder->setMetadataPos(metadataPos);
            }
            break;
        }
        default: {
            // Methods, getters and setters arrive here; the first switch has already rejected the
            // kinds that neither switch names.
            MethodInfo* method = resolveMethodInfo(info);
            // The name index is stored negated, so index 12 is recorded as -12. This happens only
            // while the methodNames setting is on.
            if (m_core->settings.methodNames)
                m_pool->setMethodName(info, -static_cast<int32_t>(nameIndex));
            // A refused binding means the file uses the method in a second place, which is treated
            // as corrupt data.
            if (!method->bindToTraits(traits))
                raise(kCorruptABCError);
            if (traitKind == kTraitGetter)
                method->setFlag(MethodInfo::kGetter);
            if (traitKind == kTraitSetter)
                method->setFlag(MethodInfo::kSetter);
            // isFinal makes all methods of the list final whatever their own tags say. Class and
            // script lists pass true; an instance list passes the class's final bit.
            if ((tag & kTraitAttrFinal) || isFinal)
                method->setFlag(MethodInfo::kFinal);
            if (tag & kTraitAttrOverride)
                method->setFlag(MethodInfo::kOverride);
            if (needsDxns)
                method->setFlag(MethodInfo::kNeedsDxns);
            if (script)
                registerScriptName(traitName, script, nullptr);
            break;
        }
        }
        if (isVerbose()) {
            out.writeCString("            ").writeCString(traitKindName(traitKind)).writeCString(" name=");
            Namespace* primary = primaryNamespace(traitName);
            out.writeNullableString(primary ? primary->getURI() : nullptr).writeCString("::");
            out.writeNullableString(traitName.getName());
            if (traitKind == kTraitSlot || traitKind == kTraitConst) {
                out.writeCString(" slot_id=");
                parserWriteUnsigned(out, id);
                out.writeCString(" value_index=");
                parserWriteUnsigned(out, valueIndex);
                typeName.print(out.writeCString(" type="), Multiname::kFullForm);
            } else if (traitKind == kTraitClass) {
                out.writeCString(" slot_id=");
                parserWriteUnsigned(out, id);
                Traits::print(out.writeCString(" type="), m_pool->classAt(info));
            } else {
                out.writeCString(" disp_id=");
                parserWriteUnsigned(out, id);
                out.writeCString(" (ignored) method_index=");
                parserWriteUnsigned(out, info);
                out.writeCString(" attr=").writeCString((tag & kTraitAttrFinal) ? "final" : "virtual");
                if (tag & kTraitAttrOverride)
                    out.writeCString("|override");
            }
            out.writeCString("\n");
            for (uint32_t index : metadata)
                out.writeCString("            [").writeNullableString(m_metaNames[index]).writeCString("]\n");
        }
    }
    if (isFinal)
        traits->setFlag(Traits::kFinal);
    // Bindings are built once the loop has accepted the entire list, and before the callers attach
    // an initializer.
    traits->buildBindingsWithoutTypes(m_toplevel);
    return traits;
}

}  // namespace tolvane

namespace tolvane {

// Reads the class count and then the instance half of each class. It fills m_classCount and
// m_instances, which parseClassInfos walks by the same index, so it must run first. Bad input is
// raised as an error; the return value is true on both return paths.
bool AbcParser::parseInstanceInfos()
{
    checkCursor();
    m_classCount = readU30();
    PrintWriter& out = m_core->console;
    if (isVerbose()) {
        out.writeCString("class_count=");
        parserWriteUnsigned(out, m_classCount);
        out.writeCString("\n");
    }
    if (m_classCount == 0)
        return true;
    // The count comes from the file, so it is checked before it sizes the pool's class table and
    // m_instances.
    checkRemaining(m_classCount);
    m_pool->setClassCount(m_classCount);
    m_instances.assign(m_classCount, nullptr);
    const uint8_t* first = m_pos;
    for (uint32_t i = 0; i < m_classCount; ++i) {
        // The entry's start becomes the position stored in the Traits. Its distance from first is
        // the offset shown in verbose output.
        const uint8_t* entry = m_pos;
        Multiname name;
        resolveQName(name);
        Namespace* ns = primaryNamespace(name);
        checkCursor();
        const uint32_t superIndex = readU30();
        Traits* base = m_pool->resolveTypeName(superIndex, m_toplevel, false);
        // The name reduced to its primary namespace, so that error messages show one qualified
        // name even if the file gave a namespace set.
        Multiname own(ns, name.getName());
        if (base) {
            // Class counts as final for all pools. Function counts as final for pools that are not
            // builtin, so builtin code can still extend it.
            const bool final = base->hasFlag(Traits::kFinal) || base == builtinTraitsOf(m_core, kBuiltinClass)
                               || (!m_pool->isBuiltin() && base == builtinTraitsOf(m_core, kBuiltinFunction));
            if (final) {
                if (isVerbose()) {
                    own.print(out, Multiname::kFullForm).writeCString(" can't extend final class ");
                    Traits::print(out, base).writeCString("\n");
                }
                raiseVerifyError(m_core, m_toplevel, kCannotExtendFinalError, m_core->multinameToErrorString(&own));
            }
            if (base->isInterface())
                raiseVerifyError(m_core, m_toplevel, kCannotExtendError, m_core->multinameToErrorString(&own),
                                 m_core->typeNameForError(base));
        }
        const uint8_t flags = readByte();
        Namespace* protectedNs = (flags & kParserClassProtectedNs) ? parseNsRef() : nullptr;
        checkCursor();
        const uint32_t interfaceCount = readU30();
        // The count is bounded before the loop, which would otherwise run for as long as the file
        // claims.
        if (interfaceCount > kMaxInterfaceCount)
            raise(kCorruptABCError);
        // The indexes are kept for the verbose listing at the end of the entry; the check that
        // each names an interface is done in the loop.
        std::vector<uint32_t> interfaces;
        for (uint32_t k = 0; k < interfaceCount; ++k) {
            checkCursor();
            const uint32_t index = readU30();
            Traits* iface = m_pool->resolveTypeName(index, m_toplevel, false);
            // A name that resolves to nothing fails in the same way as one that resolves to a
            // class.
            if (!iface || !iface->isInterface()) {
                raiseVerifyError(m_core, m_toplevel, kCannotImplementError, m_core->multinameToErrorString(&own),
                                 m_core->typeNameForError(iface));
            }
            interfaces.push_back(index);
        }
        checkCursor();
        const uint32_t iinitIndex = readU30();
        MethodInfo* iinit = resolveMethodInfo(iinitIndex);
        if (isVerbose()) {
            out.writeCString("    ");
            parserWriteUnsigned(out, static_cast<uint32_t>(entry - first));
            out.writeCString(":instance[");
            parserWriteUnsigned(out, i);
            own.print(out.writeCString("] "), Multiname::kFullForm);
            if (base)
                Traits::print(out.writeCString(" extends "), base);
            out.writeCString(" interface_count=");
            parserWriteUnsigned(out, interfaceCount);
            out.writeCString(" iinit_index=");
            parserWriteUnsigned(out, iinitIndex);
            out.writeCString("\n");
        }
        uint16_t size = kPlainObjectSize;
        uint16_t slots = kPlainObjectSize;
        // Native entries are looked up by class index, so the native table has to follow the order
        // of the classes in the file.
        const NativeClassEntry* native = m_natives ? m_natives->nativeClass(i) : nullptr;
        if (native && native->instanceSize) {
            size = static_cast<uint16_t>(native->instanceSize);
            slots = static_cast<uint16_t>(native->instanceSlotsOffset);
        } else {
            // Without a native size of its own, a class takes that of its nearest ancestor above
            // the plain size, because it contains that ancestor's native part. If that size is 64,
            // both size and slots become 64 and the slots start after the native part.
            for (Traits* b = base; b; b = b->baseTraits()) {
                if (b->nativeSize() > kPlainObjectSize) {
                    size = slots = b->nativeSize();
                    break;
                }
            }
        }
        const uint8_t kind = (flags & kClassInterface) ? Traits::kInterface : Traits::kInstance;
        Traits* traits = parseTraits(size, slots, base, ns, name.getName(), nullptr, entry, kind, protectedNs,
                                     flags & kClassFinal);
        // The first class without a base, met while Object is still unset, becomes the builtin
        // Object. Builtin codes start at 1 in this table, hence the minus one.
        if (!base && !builtinTraitsOf(m_core, kBuiltinObject)) {
            m_core->builtinTraits[kBuiltinObject - 1] = traits;
            traits->setBuiltinCode(kBuiltinObject);
        }
        // Dynamic is the absence of the sealed bit: flags 0x00 give a dynamic class, flags 0x03 a
        // sealed and final one.
        traits->setFlag(Traits::kDynamic, !(flags & kClassSealed));
        // Checked after parseTraits on purpose: the trait list may have bound this same method,
        // and a method cannot be both a trait and the initializer.
        if (iinit->declaringTraits())
            raiseAlreadyBound(iinit);
        iinit->bindToTraits(traits);
        traits->setInit(iinit);
        if (isVerbose()) {
            for (uint32_t k = 0; k < interfaces.size(); ++k) {
                out.writeCString("        interface[");
                parserWriteUnsigned(out, k);
                out.writeCString("]=");
                Traits::print(out, m_pool->resolveTypeName(interfaces[k], nullptr, false)).writeCString("\n");
            }
        }
        m_instances[i] = traits;
        // Done last, so that the traits are published with their flags and initializer already in
        // place.
        m_core->domainMgr->defineTraits(m_pool, name.getName(), ns, traits);
    }
    return true;
}

// Reads the class half of each class, in the order of the instance entries and without a count of
// its own. Each class object gets Traits derived from Class that link to the instance traits.
void AbcParser::parseClassInfos()
{
    PrintWriter& out = m_core->console;
    const uint8_t* first = m_pos;
    for (uint32_t i = 0; i < m_classCount; ++i) {
        Traits* instance = m_instances[i];
        const uint8_t* entry = m_pos;
        checkCursor();
        const uint32_t cinitIndex = readU30();
        MethodInfo* cinit = resolveMethodInfo(cinitIndex);
        if (isVerbose()) {
            out.writeCString("    ");
            parserWriteUnsigned(out, static_cast<uint32_t>(entry - first));
            out.writeCString(":class[");
            parserWriteUnsigned(out, i);
            out.writeCString("] ");
            if (Namespace* ns = instance->ns())
                out.writeNullableString(ns->getURI());
            else
                out.writeCString("null");
            out.writeCString("::").writeNullableString(instance->name()).writeCString(" cinit_index=");
            parserWriteUnsigned(out, cinitIndex);
            out.writeCString("\n");
        }
        uint16_t size = kPlainClassSize;
        uint16_t slots = kPlainClassSize;
        const NativeClassEntry* native = m_natives ? m_natives->nativeClass(i) : nullptr;
        // A class object does not inherit a native size from an ancestor as instances do: it takes
        // the native entry's size or the plain one.
        if (native && native->classSize) {
            size = static_cast<uint16_t>(native->classSize);
            slots = static_cast<uint16_t>(native->classSlotsOffset);
        }
        // The class side is named after the instance with "$" appended, so Point becomes Point$. A
        // null or zero-length name gives just "$".
        String* name = instance->name() && instance->name()->length()
                           ? m_core->internString(String::concat(instance->name(), m_core->newStringFromConstantCString("$")))
                           : m_core->internConstantCString("$");
        // Passing true makes the class traits and their methods final. The protected namespace is
        // shared with the instance side.
        Traits* traits = parseTraits(size, slots, builtinTraitsOf(m_core, kBuiltinClass), instance->ns(), name, nullptr,
                                     entry, Traits::kClass, instance->protectedNamespace(), true);
        // The creator is set for any native entry, even one without a class size; the
        // own-construct flag needs a class size.
        if (native) {
            if (native->classSize)
                traits->setFlag(Traits::kNativeClassFlag, native->ownConstruct & NativeClassEntry::kOwnConstruct);
            traits->setNativeCreator(reinterpret_cast<void (*)()>(native->creator));
        }
        if (cinit->declaringTraits())
            raiseAlreadyBound(cinit);
        cinit->bindToTraits(traits);
        traits->setInit(cinit);
        // parseTraits reads this link when a script's class trait names the class, so it must be
        // set before the class is stored in the pool.
        traits->setItraits(instance);
        traits->setFlag(Traits::kDynamic);
        cinit->setFlag(MethodInfo::kInitializer);
        // Storing the class is what lets later class traits refer to it.
        m_pool->setClassAt(i, traits);
    }
}

// Reads the script entries. Script class traits look up finished classes in the pool, so
// parseClassInfos must have run before. Script traits derive from Object, which must be set by
// then too.
bool AbcParser::parseScriptInfos()
{
    checkCursor();
    const uint32_t count = readU30();
    PrintWriter& out = m_core->console;
    if (isVerbose()) {
        out.writeCString("script_count=");
        parserWriteUnsigned(out, count);
        out.writeCString("\n");
    }
    if (count == 0)
        return true;
    checkRemaining(count);
    m_pool->setScriptCount(count);
    const uint8_t* first = m_pos;
    // Script traits share this namespace and the name kglobal, so they are told apart by their
    // index and not by name.
    Namespace* publicNs = m_core->publicNamespaceForApiBits(m_pool->apiMask());
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = m_pos;
        checkCursor();
        const uint32_t initIndex = readU30();
        if (isVerbose()) {
            out.writeCString("    ");
            parserWriteUnsigned(out, static_cast<uint32_t>(entry - first));
            out.writeCString(":script[");
            parserWriteUnsigned(out, i);
            out.writeCString("] init_index=");
            parserWriteUnsigned(out, initIndex);
            out.writeCString("\n");
        }
        MethodInfo* init = resolveMethodInfo(initIndex);
        // The first of two checks: it catches an initializer taken by an earlier entry before its
        // name is registered as the definer of this script's traits.
        if (init->declaringTraits())
            raiseAlreadyBound(init);
        Traits* traits = parseTraits(kPlainObjectSize, kPlainObjectSize, builtinTraitsOf(m_core, kBuiltinObject), publicNs,
                                     m_core->kglobal, init, entry, Traits::kScript, nullptr, true);
        traits->setFlag(Traits::kDynamic);
        // The second check catches an initializer that this script's own trait list has just bound
        // as a method.
        if (!init->bindToTraits(traits))
            raiseAlreadyBound(init);
        traits->setInit(init);
        init->setFlag(MethodInfo::kInitializer);
        m_pool->setScriptAt(i, traits);
        // Precompiled code may supply its own table of script traits, indexed like the pool's; it
        // is filled alongside when present.
        if (const AotAbcInfo* info = m_pool->aotInfo(); info && info->scriptTraits)
            info->scriptTraits[i] = traits;
    }
    return true;
}

}  // namespace tolvane
