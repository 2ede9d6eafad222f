/*
 * Describes the type of a value as a tree of script objects, arrays and strings, with flags that
 * choose the parts. describeType makes the outer object, and describeTraits fills the part below
 * it: it gathers the bindings of all levels in a temporary table, strikes out unwanted names and
 * passes each remaining one to describeMember. That method reports which metadata positions belong
 * to the member, and describeMetadataList decodes them from the pool's bytes. Property names are
 * interned on first use and kept in the describer. A part that was not asked for is null.
 */
#include "vm/objects/TypeDescriber.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcVarint.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/BuiltinTraits.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/TraitsMetadata.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tolvane {

namespace {

// The key texts, by TypeDescriber::Key.
constexpr const char* kKeyTexts[TypeDescriber::kKeyCount] = {
    "access",     "accessors", "*",        "bases",    "constructor", "declaredBy", "",
    "interfaces", "isDynamic", "isFinal",  "isStatic", "key",         "metadata",   "method",
    "methods",    "name",      "native",   "optional", "parameters",  "readonly",   "readwrite",
    "returnType", "traits",    "type",     "uri",      "value",       "variables",  "writeonly",
};

Atom boolAtom(bool value)
{
    return value ? kTrueAtom : kFalseAtom;
}

Atom objectOrNull(ScriptObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}

// A null and an empty URI count alike as none. The namespace itself must not be null.
bool hasUri(const Namespace* ns)
{
    const String* uri = ns->getURI();
    return uri && !uri->isEmpty();
}

}  // namespace

TypeDescriber::TypeDescriber(Toplevel* toplevel) : m_toplevel(toplevel), m_core(toplevel->core()) {}

// Undefined, the nulls and integer atoms are mapped to builtin types here; everything else is left
// to the toplevel.
Traits* TypeDescriber::traitsOf(Toplevel* toplevel, Atom value)
{
    AvmCore* core = toplevel->core();
    if (isUndefinedAtom(value))
        return builtinTraitsOf(core, kBuiltinVoid);
    // Null of any kind: the null object, string and namespace atoms.
    if (value < kUndefinedAtom)
        return builtinTraitsOf(core, kBuiltinNull);
    if (isIntegerAtom(value))
        return builtinTraitsOf(core, kBuiltinInt);
    return toplevel->traitsOfAtom(value);
}

// For a class object the answer concerns its instances, so the itraits replace its own traits
// first. The result is null when there is no base or when the base is Class itself.
String* TypeDescriber::superclassName(Atom value)
{
    Traits* traits = traitsOf(m_toplevel, value);
    if (!traits)
        return nullptr;
    if (traits->itraits())
        traits = traits->itraits();
    Traits* base = traits->baseTraits();
    if (!base || base == builtinTraitsOf(m_core, kBuiltinClass))
        return nullptr;
    return base->qualifiedNameString();
}

// USE_ITRAITS describes the instances of a class object. On a value whose traits have no itraits
// it leaves nothing to describe, and the result is null.
ScriptObject* TypeDescriber::describeType(Atom value, uint32_t flags)
{
    Traits* traits = traitsOf(m_toplevel, value);
    if (traits && (flags & USE_ITRAITS))
        traits = traits->itraits();
    if (!traits)
        return nullptr;
    ScriptObject* type = newObject();
    set(type, kName, traits->qualifiedNameString()->toAtom());
    set(type, kIsDynamic, boolAtom(traits->hasFlag(Traits::kDynamic)));
    set(type, kIsFinal, boolAtom(traits->hasFlag(Traits::kFinal)));
    set(type, kIsStatic, boolAtom(traits->itraits() != nullptr));
    set(type, kTraits, objectOrNull(describeTraits(traits, flags)));
    return type;
}

ScriptObject* TypeDescriber::describeTraits(Traits* traits, uint32_t flags)
{
    if (!(flags & INCLUDE_TRAITS))
        return nullptr;
    TraitsBindings* bindings = traits->getBindings();
    TraitsMetadata* metadata = traits->getMetadata();

    ArrayObject* typeMetadata = nullptr;
    // With the flag set the list exists even if the type has no metadata: an empty array means
    // none, null means not asked for.
    if (flags & INCLUDE_METADATA) {
        typeMetadata = newArray();
        if (metadata->classMetadataPos())
            describeMetadataList(typeMetadata, metadata->residingPool(), metadata->classMetadataPos());
    }

    ArrayObject* bases = nullptr;
    if (flags & INCLUDE_BASES) {
        bases = newArray();
        // The type itself is not listed; its direct base comes first and the root last.
        for (Traits* base = traits->baseTraits(); base; base = base->baseTraits())
            append(bases, base->qualifiedNameString()->toAtom());
    }

    Traits* const* secondary = traits->secondaryTypes();
    ArrayObject* interfaces = nullptr;
    if (flags & INCLUDE_INTERFACES) {
        interfaces = newArray();
        // The list ends with a null and may itself be null. It can hold types that are not
        // interfaces, hence the test.
        for (Traits* const* s = secondary; s && *s; ++s) {
            if ((*s)->isInterface())
                append(interfaces, (*s)->qualifiedNameString()->toAtom());
        }
    }

    ArrayObject* constructor = nullptr;
    // A constructor without parameters gives null, just as a missing one does.
    if ((flags & INCLUDE_CONSTRUCTOR) && traits->init()) {
        MethodInfo* init = traits->init();
        init->resolveSignature(m_toplevel);
        MethodSignature* signature = init->getSignature();
        if (signature->paramCount() > 0)
            constructor = describeParams(signature);
    }

    // The arrays are made when the first member of their kind turns up, so a kind without members
    // ends up null and not as an empty array.
    ArrayObject* lists[kMemberListCount] = {};
    if (flags & (INCLUDE_VARIABLES | INCLUDE_ACCESSORS | INCLUDE_METHODS)) {
        // Members are gathered in a table of their own, because names are struck out below and the
        // levels' tables must keep their bindings.
        QualifiedNameTable* table = QualifiedNameTable::create(m_core->gc, QualifiedNameTable::kDefaultCapacity);
        collectBindings(table, bindings, flags);

        // Public members of an interface are also bound under the
        // interface's own namespace: those copies are not listed twice.
        for (Traits* const* s = secondary; s && *s; ++s) {
            if (!(*s)->isInterface())
                continue;
            QualifiedNameTable* own = (*s)->getBindings()->table();
            for (uint32_t c = own->nextIndex(0); c; c = own->nextIndex(c)) {
                if (!own->nameAt(c))
                    continue;
                if (table->needsGrowthBeforeAdd())
                    table->grow();
                // A zero word has the kind kBindNone, for which describeMember returns null, so
                // the name drops out of the listing.
                table->add(own->nameAt(c), own->namespaceAt(c), 0);
            }
        }

        std::vector<Namespace*> hidden;
        if (flags & HIDE_NSURI_METHODS) {
            // The search starts at the base, so a namespace that only this level uses stays
            // visible. One that some base level uses hides this level's members in it too, and
            // variables and accessors as well as methods.
            for (TraitsBindings* level = bindings->base(); level; level = level->base()) {
                QualifiedNameTable* own = level->table();
                for (uint32_t c = own->nextIndex(0); c; c = own->nextIndex(c)) {
                    Namespace* ns = own->namespaceAt(c);
                    if (ns && hasUri(ns) && std::find(hidden.begin(), hidden.end(), ns) == hidden.end())
                        hidden.push_back(ns);
                }
            }
        }

        for (uint32_t c = table->nextIndex(0); c; c = table->nextIndex(c)) {
            String* name = table->nameAt(c);
            Namespace* ns = table->namespaceAt(c);
            // Only public members are described, whatever the flags say; private, protected and
            // internal names end here.
            if (!name || ns->getKind() != Namespace::kPublic)
                continue;
            if (std::find(hidden.begin(), hidden.end(), ns) != hidden.end())
                continue;
            MemberMetadata memberMetadata;
            // describeMember sets this for every member it returns, so the initial value never
            // decides where a member goes.
            MemberList list = kMethodList;
            ScriptObject* member = describeMember(bindings, metadata, static_cast<uint32_t>(table->valueAt(c)),
                                                  flags, memberMetadata, list);
            if (!member)
                continue;
            set(member, kName, name->toAtom());
            set(member, kUri, hasUri(ns) ? ns->getURI()->toAtom() : kNullStringAtom);
            ArrayObject* memberLists = nullptr;
            if ((flags & INCLUDE_METADATA) && memberMetadata.count) {
                memberLists = newArray();
                for (int i = 0; i < memberMetadata.count; ++i)
                    describeMetadataList(memberLists, memberMetadata.lists[i].pool, memberMetadata.lists[i].position);
            }
            set(member, kMetadata, objectOrNull(memberLists));
            if (!lists[list])
                lists[list] = newArray();
            append(lists[list], member->toAtom());
        }
    }

    ScriptObject* result = newObject();
    set(result, kBases, objectOrNull(bases));
    set(result, kInterfaces, objectOrNull(interfaces));
    set(result, kMetadata, objectOrNull(typeMetadata));
    set(result, kAccessors, objectOrNull(lists[kAccessorList]));
    set(result, kMethods, objectOrNull(lists[kMethodList]));
    set(result, kVariables, objectOrNull(lists[kVariableList]));
    set(result, kConstructor, objectOrNull(constructor));
    return result;
}

// Returns null for a kind the flags do not ask for; otherwise it fills lists and list for the
// caller, which adds name, URI and metadata. The typed tables and the metadata lookup cover the
// whole hierarchy, so an index copied from a base level is valid in the bindings of the described
// type.
ScriptObject* TypeDescriber::describeMember(TraitsBindings* bindings, TraitsMetadata* metadata, uint32_t binding,
                                            uint32_t flags, MemberMetadata& lists, MemberList& list)
{
    const uint32_t index = bindingIndex(binding);
    PoolObject* pool = nullptr;
    switch (bindingKind(binding)) {
    case kBindVar:
    case kBindConst: {
        if (!(flags & INCLUDE_VARIABLES))
            return nullptr;
        ScriptObject* variable = newObject();
        set(variable, kAccess, keyAtom(bindingKind(binding) == kBindConst ? kReadonly : kReadwrite));
        set(variable, kType, typeName(bindings->typesValid() ? bindings->slot(index).type : nullptr));
        // The position may lie in the bytes of a base's pool, so the pool found by the lookup is
        // kept with it.
        const uint8_t* position = metadata->getSlotMetadataPos(index, pool);
        lists.add(position, pool);
        list = kVariableList;
        return variable;
    }
    case kBindGetter:
    case kBindSetter:
    case kBindGetSet: {
        if (!(flags & INCLUDE_ACCESSORS))
            return nullptr;
        // Kind 7 passes both tests. Kind 5 passes the getter's only, since 5 & 6 is 4 and not 6,
        // and kind 6 the setter's only.
        const bool hasGetter = bindingHasGetter(binding);
        const bool hasSetter = bindingHasSetter(binding);
        // A getter has the binding's id, a setter the next one.
        MethodInfo* accessor = bindings->method(hasGetter ? index : index + 1);
        accessor->resolveSignature(m_toplevel);
        // The type is the getter's return type if there is a getter, else the type of the setter's
        // parameter 1, parameter 0 being the receiver.
        MethodSignature* signature = accessor->getSignature();
        ScriptObject* object = newObject();
        set(object, kDeclaredBy, typeName(accessor->declaringTraits()));
        set(object, kAccess, keyAtom(hasGetter && hasSetter ? kReadwrite : hasGetter ? kReadonly : kWriteonly));
        set(object, kType, typeName(hasGetter ? signature->returnTraits() : signature->paramTraits(1)));
        if (hasGetter) {
            const uint8_t* position = metadata->getMethodMetadataPos(index, pool);
            lists.add(position, pool);
        }
        // Each half can carry metadata of its own. The getter's list is added first, and the
        // caller decodes them into one array.
        if (hasSetter) {
            const uint8_t* position = metadata->getMethodMetadataPos(index + 1, pool);
            lists.add(position, pool);
        }
        list = kAccessorList;
        return object;
    }
    case kBindMethod: {
        if (!(flags & INCLUDE_METHODS))
            return nullptr;
        MethodInfo* method = bindings->method(index);
        method->resolveSignature(m_toplevel);
        MethodSignature* signature = method->getSignature();
        ScriptObject* object = newObject();
        set(object, kDeclaredBy, typeName(method->declaringTraits()));
        set(object, kReturnType, typeName(signature->returnTraits()));
        set(object, kParameters, describeParams(signature)->toAtom());
        const uint8_t* position = metadata->getMethodMetadataPos(index, pool);
        lists.add(position, pool);
        list = kMethodList;
        return object;
    }
    default:
        return nullptr;
    }
}

// Goes to the root first and adds on the way back, so the binding of the most derived level is the
// last one added for a name and namespace.
void TypeDescriber::collectBindings(QualifiedNameTable* table, TraitsBindings* level, uint32_t flags)
{
    if (!level)
        return;
    // The level without a base is the root class, which HIDE_OBJECT leaves out. An interface can
    // lack a base too, and its own members must stay.
    if ((flags & HIDE_OBJECT) && !level->base() && !level->owner()->isInterface())
        return;
    collectBindings(table, level->base(), flags);
    const uint32_t api = m_core->apiVersionOf(nullptr);
    QualifiedNameTable* own = level->table();
    for (uint32_t c = own->nextIndex(0); c; c = own->nextIndex(c)) {
        String* name = own->nameAt(c);
        Namespace* ns = own->namespaceAt(c);
        if (!name)
            continue;
        // A versioned public definition of no API version the running code
        // sees is not there for it.
        if (ns->getKind() == Namespace::kPublic && m_core->isVersionedURI(ns->getURI()) && !(own->apiBitsAt(c) & api))
            continue;
        if (table->needsGrowthBeforeAdd())
            table->grow();
        table->add(name, ns, own->valueAt(c));
    }
}

ArrayObject* TypeDescriber::describeParams(MethodSignature* signature)
{
    ArrayObject* parameters = newArray();
    const int32_t count = signature->paramCount();
    // This is the number of the last required parameter. With 3 parameters, 1 of them optional, it
    // is 2, so i = 3 is marked optional while 1 and 2 are not.
    const int32_t firstOptional = count - signature->optionalCount();
    for (int32_t i = 1; i <= count; ++i) {
        ScriptObject* parameter = newObject();
        set(parameter, kType, typeName(signature->paramTraits(i)));
        set(parameter, kOptional, boolAtom(i > firstOptional));
        append(parameters, parameter->toAtom());
    }
    return parameters;
}

// The bytes hold a count and then that many indices into the pool's metadata. An entry that
// describeMetadata refuses is left out, so the list can grow by fewer than count.
void TypeDescriber::describeMetadataList(ArrayObject* list, PoolObject* pool, const uint8_t* position)
{
    const uint32_t count = readVarintTrusted(position);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = readVarintTrusted(position);
        if (ScriptObject* entry = describeMetadata(pool, index))
            append(list, entry->toAtom());
    }
}

// Returns null for an index beyond the pool's metadata, for an entry without a position and for
// the core's internal entries. A block consists of a name, an item count and the items, all as
// variable-length integers.
ScriptObject* TypeDescriber::describeMetadata(PoolObject* pool, uint32_t index)
{
    if (index >= pool->metadataCount())
        return nullptr;
    const uint8_t* position = pool->metadataPos(index);
    if (!position)
        return nullptr;
    // A string index beyond the pool yields the kEmpty key, so the calls to toAtom below have a
    // String for such an index too.
    const auto stringAt = [&](uint32_t stringIndex) {
        return stringIndex < pool->stringCount() ? pool->getString(stringIndex) : key(kEmpty);
    };
    // The name is compared by address below, which works only with one interned String per text.
    String* name = stringAt(readVarintTrusted(position));
    // The core's own blocks tie natives and API versions to their
    // definitions through metadata that is no part of their description.
    if (pool->isBuiltin() && (name == m_core->kVersion || name == key(kNative)))
        return nullptr;
    // The items are (key, value) pairs, as the block's reader takes them.
    const uint32_t itemCount = readVarintTrusted(position);
    std::vector<uint32_t> keys(itemCount);
    std::vector<uint32_t> values(itemCount);
    for (uint32_t i = 0; i < itemCount; ++i) {
        keys[i] = readVarintTrusted(position);
        values[i] = readVarintTrusted(position);
    }

    ScriptObject* entry = newObject();
    set(entry, kName, name->toAtom());
    ArrayObject* items = newArray();
    for (uint32_t i = 0; i < itemCount; ++i) {
        ScriptObject* item = newObject();
        set(item, kKey, stringAt(keys[i])->toAtom());
        set(item, kValue, stringAt(values[i])->toAtom());
        append(items, item->toAtom());
    }
    set(entry, kValue, items->toAtom());
    return entry;
}

// Interns the text on first use and returns the same String afterwards. The order of kKeyTexts
// must follow the Key enum, since the key is the index into both arrays.
String* TypeDescriber::key(Key which)
{
    if (!m_keys[which])
        m_keys[which] = m_core->internLatin1(kKeyTexts[which], static_cast<int32_t>(std::strlen(kKeyTexts[which])));
    return m_keys[which];
}

Atom TypeDescriber::keyAtom(Key which)
{
    return key(which)->toAtom();
}

// The instance comes from the Object class of m_toplevel, so a description belongs to the same
// toplevel as the describer.
ScriptObject* TypeDescriber::newObject()
{
    ClassClosure* objectClass = m_toplevel->objectClass;
    VTable* instances = objectClass->ivtable();
    return instances->createInstanceHook(objectClass, instances);
}

ArrayObject* TypeDescriber::newArray()
{
    return ArrayClass::of(m_toplevel)->newArray();
}

void TypeDescriber::append(ArrayObject* list, Atom value)
{
    // The length is the index just past the last element, so writing there extends the array by
    // one.
    list->setUintProperty(list->getLength(), value);
}

void TypeDescriber::set(ScriptObject* object, Key which, Atom value)
{
    object->setAtomProperty(keyAtom(which), value);
}

// A null type means untyped and is written as "*".
Atom TypeDescriber::typeName(Traits* type)
{
    return type ? type->qualifiedNameString()->toAtom() : keyAtom(kStar);
}

}  // namespace tolvane
