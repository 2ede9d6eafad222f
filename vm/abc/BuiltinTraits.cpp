/*
 * Binds the builtin types to fixed table slots by looking their names up in the pool that defines
 * them. initInstanceTypes runs first and fills the instance slots, here and in the core's parallel
 * array. registerVoid then publishes the void type made there, so it depends on that step.
 * initClassTypes fills a separate table by scanning the pool's classes. Names are interned before
 * the search, so matching is by pointer.
 */
#include "vm/abc/BuiltinTraits.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/Domain.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/BuiltinTraits.h"
#include "vm/objects/Traits.h"

#include <bit>

namespace tolvane {

namespace {

// The instance types found by name, in the order of their codes.
struct NamedType {
    BuiltinType code;
    const char* name;
};
// Each entry carries its own code, so the lookup does not depend on the order. Object, null and
// void are absent because initInstanceTypes binds them separately; with these 22 entries they make
// up the 25 codes.
constexpr NamedType kNamedTypes[] = {
    {kBuiltinArray, "Array"},
    {kBuiltinBoolean, "Boolean"},
    {kBuiltinClass, "Class"},
    {kBuiltinDate, "Date"},
    {kBuiltinError, "Error"},
    {kBuiltinFunction, "Function"},
    {kBuiltinInt, "int"},
    {kBuiltinMath, "Math"},
    {kBuiltinMethodClosure, "MethodClosure"},
    {kBuiltinNamespace, "Namespace"},
    {kBuiltinNumber, "Number"},
    {kBuiltinQName, "QName"},
    {kBuiltinRegExp, "RegExp"},
    {kBuiltinString, "String"},
    {kBuiltinUint, "uint"},
    {kBuiltinVector, "Vector"},
    {kBuiltinVectorDouble, "Vector$double"},
    {kBuiltinVectorInt, "Vector$int"},
    {kBuiltinVectorObject, "Vector$object"},
    {kBuiltinVectorUint, "Vector$uint"},
    {kBuiltinXMLList, "XMLList"},
    {kBuiltinXML, "XML"},
};

// Indexed by ClassType, so the order must match that enum.
constexpr const char* kClassTypeNames[BuiltinTraits::kClassTypeCount] = {
    "Math$", "Number$", "int$", "uint$", "Boolean$", "String$", "Vector$",
};

// Falls back to the core's single public namespace when the list is null or empty.
Namespace* firstPublicNamespace(AvmCore* core)
{
    if (core->publicNamespaces && core->publicNamespaces->count())
        return core->publicNamespaces->nsAt(0);
    return core->publicNamespace;
}

}  // namespace

BuiltinTraits* BuiltinTraits::create(Krgc::GC* gc)
{
    // Zeroed slots read as null, which is how a type that was not found shows up in the checks of
    // initInstanceTypes.
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) BuiltinTraits();
}

void BuiltinTraits::setType(AvmCore* core, BuiltinType code, Traits* traits)
{
    // Codes start at 1, so code 25 lands in slot 24. Both arrays are written together to keep them
    // in agreement.
    m_types[code - 1] = traits;
    core->builtinTraits[code - 1] = traits;
    if (traits)
        traits->setBuiltinCode(static_cast<uint8_t>(code));
}

Traits* BuiltinTraits::makeSingleton(PoolObject* pool, String* name, BuiltinType code)
{
    AvmCore* core = pool->core();
    Traits* traits = Traits::newTraits(pool, nullptr, 0, 0, nullptr, Traits::kSingleton);
    traits->setNames(firstPublicNamespace(core), name);
    traits->setFlag(Traits::kFinal);
    setType(core, code, traits);
    traits->buildTraitsBindings(nullptr, false);
    traits->checkOverridesInHierarchy(nullptr);
    return traits;
}

void BuiltinTraits::initInstanceTypes(PoolObject* pool)
{
    AvmCore* core = pool->core();
    // Object, the first class without base, was bound by the instance phase
    // as it was read: the table takes it over with the named types.
    setType(core, kBuiltinObject, builtinTraitsOf(core, kBuiltinObject));
    makeSingleton(pool, core->knull, kBuiltinNull);
    makeSingleton(pool, core->kvoid, kBuiltinVoid);
    QualifiedNameTable* named = pool->namedTraits();
    for (const NamedType& entry : kNamedTypes) {
        String* name = core->internConstantCString(entry.name);
        // Index 0 both starts the walk and marks its end. The first entry with the name wins,
        // whatever its namespace; without a match the slot is left as it was.
        for (uint32_t c = named->nextIndex(0); c; c = named->nextIndex(c)) {
            if (named->nameAt(c) == name) {
                setType(core, entry.code, reinterpret_cast<Traits*>(named->valueAt(c)));
                break;
            }
        }
    }
    for (BuiltinType code : {kBuiltinXMLList, kBuiltinXML}) {
        if (Traits* t = type(code))
            t->setFlag(Traits::kDynamic, false);
    }
    const std::pair<BuiltinType, String*> renames[] = {{kBuiltinVectorDouble, core->kVectorNumber},
                                                       {kBuiltinVectorInt, core->kVectorInt},
                                                       {kBuiltinVectorUint, core->kVectorUint},
                                                       {kBuiltinVectorObject, core->kVectorAny}};
    // The namespace is passed back unchanged, so just the name differs.
    for (const auto& [code, name] : renames) {
        if (Traits* t = type(code))
            t->setNames(t->ns(), name);
    }
    Krgc::GC* gc = core->gc;
    // Built last because the chains need the bound types; a missing type leaves its chain null.
    if (Traits* object = type(kBuiltinObject))
        m_objectScope = ScopeTypeChain::create(gc, object, nullptr, nullptr, 0, nullptr, nullptr);
    if (Traits* classType = type(kBuiltinClass))
        m_classScope = ScopeTypeChain::create(gc, classType, nullptr, nullptr, 0, nullptr, nullptr);
}

void BuiltinTraits::registerVoid(PoolObject* pool)
{
    AvmCore* core = pool->core();
    Namespace* ns = firstPublicNamespace(core);
    const uint32_t bits = ns->apiBits();
    uint32_t mask = 0;
    // The lowest set bit picks the compatibility entry: bits 0b1000 gives k = 3, used if
    // apiVersionCount is above 3. Otherwise the mask stays 0.
    if (bits && core->apiCompatibility) {
        const auto k = static_cast<uint32_t>(std::countr_zero(bits));
        if (static_cast<int32_t>(k) < core->apiVersionCount)
            mask = core->apiCompatibility[k];
    }
    ns = core->namespaceForApi(ns, mask);
    Domain* domain = pool->domain();
    // An existing definition is kept. The pointer is stored as an integer, the form
    // initInstanceTypes casts back when it reads named traits.
    if (!domain->findNamedDefinition(core->kvoid, ns, false))
        Domain::addToTable(domain->namedTraits(), core->kvoid, ns, reinterpret_cast<uintptr_t>(type(kBuiltinVoid)));
}

void BuiltinTraits::initClassTypes(PoolObject* pool)
{
    AvmCore* core = pool->core();
    for (uint32_t which = 0; which < kClassTypeCount; ++which) {
        String* name = core->internConstantCString(kClassTypeNames[which]);
        Traits* found = nullptr;
        // Stops at the first match and skips empty class entries; a name without a match stores
        // null.
        for (uint32_t i = 0; i < pool->classCount() && !found; ++i) {
            Traits* t = pool->classAt(i);
            if (t && t->name() == name)
                found = t;
        }
        m_classTypes[which] = found;
    }
}

}  // namespace tolvane
