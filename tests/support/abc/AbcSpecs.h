#pragma once

// The entries of an ABC block as a test writes them: raw pool indices, flags
// and counts, so that any entry, well formed or not, can be expressed.

#include "tests/support/abc/AbcFormat.h"

#include <cstdint>
#include <vector>

namespace abctest {

struct MultinameSpec {
    MnKind kind = MnKind::QName;
    uint32_t ns = 0;       // QName, QNameA
    uint32_t name = 0;     // QName(A), RTQName(A), Multiname(A)
    uint32_t nsSet = 0;    // Multiname(A), MultinameL(A)
    uint32_t base = 0;     // TypeName
    std::vector<uint32_t> params;  // TypeName; written with its own count
};

struct OptionalValue {
    uint32_t index = 0;
    uint8_t kind = 0;
};

struct MethodSpec {
    std::vector<uint32_t> paramTypes;  // multiname indices, 0 for *
    uint32_t returnType = 0;
    uint32_t name = 0;                 // string index
    uint8_t flags = 0;                 // HasOptional and HasParamNames are added when needed
    std::vector<OptionalValue> options;
    std::vector<uint32_t> paramNames;  // string indices
};

struct Trait {
    uint32_t name = 0;   // multiname index
    TraitKind kind = TraitKind::Slot;
    uint8_t attrs = 0;   // TraitAttr bits; Metadata is added when metadata is present
    uint32_t id = 0;     // slot id, or disp id of methods, getters, setters and functions
    uint32_t typeName = 0;
    uint32_t valueIndex = 0;
    uint8_t valueKind = 0;
    uint32_t index = 0;  // method index, or class index of a class trait
    std::vector<uint32_t> metadata;

    static Trait slot(uint32_t name, uint32_t slotId, uint32_t type, uint32_t valueIndex = 0, uint8_t valueKind = 0);
    static Trait constant(uint32_t name, uint32_t slotId, uint32_t type, uint32_t valueIndex = 0,
                          uint8_t valueKind = 0);
    static Trait method(uint32_t name, uint32_t dispId, uint32_t methodIndex);
    static Trait getter(uint32_t name, uint32_t dispId, uint32_t methodIndex);
    static Trait setter(uint32_t name, uint32_t dispId, uint32_t methodIndex);
    static Trait function(uint32_t name, uint32_t slotId, uint32_t methodIndex);
    static Trait classTrait(uint32_t name, uint32_t slotId, uint32_t classIndex);

    Trait& withAttrs(uint8_t bits) { attrs |= bits; return *this; }
    Trait& withMetadata(std::vector<uint32_t> entries) { metadata = std::move(entries); return *this; }
};

struct ClassSpec {
    uint32_t name = 0;
    uint32_t superName = 0;
    uint8_t flags = ClassFlag::Sealed;
    uint32_t protectedNs = 0;  // written when flags has ProtectedNs
    std::vector<uint32_t> interfaces;
    uint32_t iinit = 0;
    std::vector<Trait> instanceTraits;
    uint32_t cinit = 0;
    std::vector<Trait> classTraits;
};

struct ScriptSpec {
    uint32_t init = 0;
    std::vector<Trait> traits;
};

struct ExceptionSpec {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t target = 0;
    uint32_t type = 0;     // multiname index, 0 for any
    uint32_t varName = 0;  // multiname index, 0 for none
};

struct BodySpec {
    uint32_t method = 0;
    uint32_t maxStack = 0;
    uint32_t localCount = 1;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 1;
    std::vector<uint8_t> code;
    std::vector<ExceptionSpec> exceptions;
    std::vector<Trait> traits;
};

}  // namespace abctest
