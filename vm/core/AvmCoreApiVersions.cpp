// API versions: the configuration the player records, the test that decides
// whether a URI is versioned, and the public namespace of each version.
//
// A name that a newer API version added stays invisible to content built
// against an older one: public namespaces of versioned URIs carry API bits,
// and namespaces with the same URI but other bits intern to other objects.
#include "vm/core/AvmCore.h"

#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace tolvane {
namespace {

// The last character of a URI with a version marker is above this one.
constexpr uint32_t kApiMarkerFloor = 0xE000;

// Compares the first length code units of uri with an entry of the URI table
// (8-bit text, sorted by byte value): negative, zero or positive.
int64_t compareUri(const String* uri, int32_t length, const char* entry)
{
    const auto entryLength = static_cast<int64_t>(std::strlen(entry));
    const int64_t common = std::min<int64_t>(length, entryLength);
    for (int64_t i = 0; i < common; ++i) {
        const int64_t difference =
            int64_t{uri->charCodeAt(static_cast<int32_t>(i))} - static_cast<uint8_t>(entry[i]);
        if (difference != 0)
            return difference;
    }
    return length - entryLength;
}

}  // namespace

void AvmCore::setApiVersionInfo(int32_t first, int32_t count, int32_t uriCount, const char* const* uris,
                                const uint32_t* compatibility)
{
    assert(std::is_sorted(uris, uris + std::max(uriCount, 0),
                          [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }) &&
           "the versioned URIs are searched by halving");
    apiVersionFirst = first;
    apiVersionCount = count;
    apiUriCount = uriCount;
    apiUris = uris;
    apiCompatibility = compatibility;
    const auto newest = static_cast<uint8_t>(count - 1);
    activeApiVersion = newest < 32 ? uint32_t{1} << newest : 0;
    loadedApiVersions = 0;

    // A negative count is an unrepresentable size: the set aborts as too
    // large.
    NamespaceSet* set = NamespaceSet::create(gc, static_cast<uint32_t>(count));
    publicNamespaces = set;
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t bits = k < 32 ? uint32_t{1} << k : 0;
        set->setNsAt(static_cast<uint32_t>(k), internNamespace(newNamespace(kEmptyString, Namespace::kPublic, bits)));
    }
}

bool AvmCore::isApiUri(const String* uri, int32_t length) const
{
    int32_t low = 0;
    int32_t high = apiUriCount - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int64_t order = compareUri(uri, length, apiUris[mid]);
        if (order == 0)
            return true;
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return false;
}

bool AvmCore::isVersionedURI(const String* uri) const
{
    if (apiUriCount <= 0)
        return false;
    const int32_t length = uri->length();
    if (length == 0)
        return true;
    if (isApiUri(uri, length))
        return true;
    // A configured URI followed by a version marker. Searching for the URI
    // without the marker finds it wherever longer URIs that share its
    // beginning sort.
    return uri->charCodeAt(length - 1) > kApiMarkerFloor && isApiUri(uri, length - 1);
}

Namespace* AvmCore::publicNamespaceForApiBits(uint32_t apiBits) const
{
    // Without an API configuration nothing is versioned: the one public
    // namespace serves every version.
    if (!publicNamespaces || publicNamespaces->count() == 0)
        return publicNamespace;
    // A single bit selects its version; 0, several bits, or a bit beyond the
    // configured versions select the first member.
    uint32_t member = std::has_single_bit(apiBits) ? static_cast<uint32_t>(std::countr_zero(apiBits)) : 0;
    if (member >= publicNamespaces->count())
        member = 0;
    return publicNamespaces->nsAt(member);
}

Namespace* AvmCore::publicNamespaceForActiveApi() const
{
    return publicNamespaceForApiBits(activeApiVersion);
}

Namespace* AvmCore::namespaceForApi(Namespace* ns, uint32_t apiBits)
{
    if (!ns->isPublic() || !isVersionedURI(ns->getURI()))
        return ns;
    // An interned public namespace of the URI with exactly these bits. The
    // whole URI word is compared: a namespace of another kind with the same
    // URI is no answer for a public one.
    if (Namespace* found = namespaces[findNamespaceSlot(ns->uriAndKind(), apiBits)])
        return found;
    String* uri = ns->getURI();
    return internNamespace(Namespace::create(gc, defaultPrefixFor(uri), uri, Namespace::kPublic, apiBits));
}

Namespace* AvmCore::publicNamespaceOfUri(String* uri, uint32_t apiBits)
{
    const uintptr_t uriAndKind = reinterpret_cast<uintptr_t>(uri) | Namespace::kPublic;
    const uint32_t bits = isVersionedURI(uri) ? apiBits : 0;
    if (Namespace* found = namespaces[findNamespaceSlot(uriAndKind, bits)])
        return found;
    return namespaceForApi(internNamespace(newNamespace(uri, Namespace::kPublic, 0)), apiBits);
}

Namespace* AvmCore::publicNamespaceForPool(const PoolObject* pool) const
{
    return publicNamespaceForApiBits(pool->apiMask());
}

Namespace* AvmCore::publicNamespaceForCurrentApi()
{
    return publicNamespaceForApiBits(apiVersionOf(nullptr));
}

// ---- Walks of the method-frame chain, from the innermost record

namespace {

// The pool of a record's method environment when it is not builtin, else
// null (records of code contexts and empty records included).
PoolObject* contentPoolOf(const MethodFrame* frame)
{
    MethodEnv* env = frame->env();
    if (!env)
        return nullptr;
    PoolObject* pool = env->method()->pool();
    return pool->isBuiltin() ? nullptr : pool;
}

}  // namespace

PoolObject* AvmCore::runningContentPool() const
{
    for (const MethodFrame* frame = methodFrames; frame; frame = frame->previous) {
        if (PoolObject* content = contentPoolOf(frame))
            return content;
    }
    return nullptr;
}

uint32_t AvmCore::apiVersionOf(const PoolObject* pool)
{
    if (pool)
        return pool->apiMask();
    if (const PoolObject* content = runningContentPool())
        return content->apiMask();
    return getApiVersionBits();
}

CodeContext* AvmCore::currentCodeContext()
{
    for (const MethodFrame* frame = methodFrames; frame; frame = frame->previous) {
        if (CodeContext* context = frame->codeContext())
            return context;
        if (contentPoolOf(frame))
            return frame->env()->abcEnv()->codeContext();
    }
    return nullptr;
}

Toplevel* AvmCore::runningToplevel() const
{
    for (const MethodFrame* frame = methodFrames; frame; frame = frame->previous) {
        if (MethodEnv* env = frame->env())
            return env->toplevel();
        CodeContext* context = frame->codeContext();
        DomainEnv* domainEnv = context ? context->domainEnv() : nullptr;
        if (Toplevel* toplevel = domainEnv ? domainEnv->findToplevel() : nullptr)
            return toplevel;
    }
    return nullptr;
}

const uint32_t* AvmCore::currentCompatibilityFlags()
{
    if (CodeContext* context = currentCodeContext())
        return context->compatibilityFlags();
    // initBuiltinPool makes the record; the core's own conversions that run
    // before it read the same flags from a constant word.
    static constexpr uint32_t kEveryFlag = kAllApiVersionFlags;
    return builtinApiVersions ? builtinApiVersions : &kEveryFlag;
}

}  // namespace tolvane
