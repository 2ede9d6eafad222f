// An ActionScript namespace: a prefix, the API versions in which it is
// visible, and its URI together with its kind in one word.
//
// URIs are interned strings, so two namespaces name the same URI exactly
// when their URI pointers are equal; the kind lives in the low three bits of
// the URI word (heap pointers are 8-aligned). Namespaces the core makes are
// interned by URI, kind and API bits, so equal public namespaces are one
// object. A null prefix marks a namespace private to one ABC block: those are
// never interned and are compared by identity only.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/TolvaneScriptableObject.h"

#include <cstdint>

namespace Krgc {
class GC;
}

namespace tolvane {

class String;

class Namespace final : public TolvaneScriptableObject {
public:
    // Kind codes; the ABC parser maps the constant kinds onto them.
    enum Kind : uint32_t {
        kPublic = 0,
        kProtected = 1,
        kPackageInternal = 2,
        kPrivate = 3,
        kExplicit = 4,
        kStaticProtected = 5,
    };
    static constexpr uintptr_t kKindMask = 7;

    // The size memory accounting reports for a namespace. Content can read
    // it, so it keeps its value whatever this host's layout is.
    static constexpr uint64_t kAccountedBytes = 20;

    // prefix is stored through the Atom barrier, uri (interned, never null)
    // with the counted barrier; the API bits start at 0.
    Namespace(Atom prefix, String* uri, Kind kind);
    ~Namespace() override;

    // A new namespace on the collected heap (zeroed, scanned, finalised,
    // counted).
    static Namespace* create(Krgc::GC* gc, Atom prefix, String* uri, Kind kind, uint32_t apiBits = 0);

    Atom getPrefix() const { return m_prefix; }
    String* getURI() const { return reinterpret_cast<String*>(m_uriAndKind & ~kKindMask); }
    Kind getKind() const { return static_cast<Kind>(m_uriAndKind & kKindMask); }
    // The URI pointer and the kind: equal words mean the same URI and kind.
    uintptr_t uriAndKind() const { return m_uriAndKind; }
    uint32_t apiBits() const { return m_apiBits; }
    void setApiBits(uint32_t bits) { m_apiBits = bits; }

    // The natives of the getters prefix and uri: the prefix Atom as stored,
    // the URI word without its kind bits.
    Atom get_prefix() const { return getPrefix(); }
    String* get_uri() const { return getURI(); }

    bool isPublic() const { return getKind() == kPublic; }
    // Public with the empty URI.
    bool isPublicEmpty() const;

    // The namespace Atom: the address tagged 3.
    Atom toAtom() const override { return pointerToAtom(this, kNamespaceType); }
    uint64_t bytesUsed() const override { return kAccountedBytes; }
    // The URI, "(null)" when there is none.
    PrintWriter& printDiagnostic(PrintWriter& out) const override;

private:
    Atom m_prefix = 0;
    uint32_t m_apiBits = 0;
    uintptr_t m_uriAndKind = 0;
};

}  // namespace tolvane
