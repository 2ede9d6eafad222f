// The resolved signature of a method: declared parameter and return types,
// optional-parameter defaults, and the sizes calls and verification need.
// Built from the ABC bytes on demand (MethodInfo::buildSignature) and held by
// its method only weakly.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCObject.h"
#include "vm/objects/QCachedItem.h"

#include <cstdint>

namespace tolvane {

class Traits;

class MethodSignature final : public QCachedItem, public Krgc::GCObject {
public:
    // Bytes of one argument of the native argument area: a Number takes a
    // double, everything else a pointer-sized word (8 on this host).
    static constexpr uint32_t kWordArgumentBytes = sizeof(void*);
    static constexpr uint32_t kNumberArgumentBytes = sizeof(double);

    Traits* returnTraits() const { return m_returnTraits; }
    const uint8_t* codeStart() const { return m_codeStart; }
    int32_t paramCount() const { return m_paramCount; }
    int32_t optionalCount() const { return m_optionalCount; }
    int32_t requiredParamCount() const { return m_paramCount - m_optionalCount; }
    int32_t argumentAreaSize() const { return m_argumentAreaSize; }
    int32_t maxStack() const { return m_maxStack; }
    int32_t localCount() const { return m_localCount; }
    int32_t scopeDepth() const { return m_scopeDepth; }
    int32_t frameSize() const { return m_frameSize; }
    bool isNative() const { return m_isNative; }
    bool allowExtraArgs() const { return m_allowExtraArgs; }
    Traits* receiverTraits() const { return paramTraits(0); }
    // Parameter 0 is the receiver; 1 to paramCount the declared parameters.
    Traits* paramTraits(int32_t index) const { return params()[index]; }
    // The default of optional parameter i (0 for the first optional one).
    Atom optionalDefault(int32_t index) const { return defaults()[index]; }

private:
    friend class MethodInfo;

    MethodSignature() = default;
    Traits** params() const { return reinterpret_cast<Traits**>(const_cast<MethodSignature*>(this) + 1); }
    Atom* defaults() const { return reinterpret_cast<Atom*>(params() + m_paramCount + 1); }

    Traits* m_returnTraits = nullptr;
    const uint8_t* m_codeStart = nullptr;
    int32_t m_paramCount = 0;
    int32_t m_optionalCount = 0;
    int32_t m_argumentAreaSize = 0;
    int32_t m_maxStack = 0;
    int32_t m_localCount = 0;
    int32_t m_scopeDepth = 0;
    int32_t m_frameSize = 0;
    bool m_isNative = false;
    bool m_allowExtraArgs = false;
};

static_assert(sizeof(MethodSignature) % sizeof(void*) == 0, "the parameter types follow the header");

}  // namespace tolvane
