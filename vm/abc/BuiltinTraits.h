// The core's table of builtin types, bound by name while the builtin block is
// parsed: the instance types by builtin code (null and void are made here),
// the class types the machine refers to directly, and the scope chains of
// the Object and Class types.
#pragma once

#include "vm/core/BuiltinType.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class PoolObject;
class ScopeTypeChain;
class Traits;

class BuiltinTraits final : public Krgc::GCObject {
public:
    // The class types, in the order initClassTypes looks them up.
    enum ClassType : uint32_t { kMath, kNumber, kInt, kUint, kBoolean, kString, kVector, kClassTypeCount };

    static BuiltinTraits* create(Krgc::GC* gc);

    // After the instance phase of the builtin block: null and void, the
    // named instance types, XML and XMLList made sealed, the Vector
    // specialisations renamed, the scope chains.
    void initInstanceTypes(PoolObject* pool);
    // After the class phase: the class types by name.
    void initClassTypes(PoolObject* pool);
    // Between the two: void is entered into the builtin domain under the
    // public namespace.
    void registerVoid(PoolObject* pool);

    // The instance type of a builtin code (1 to 25).
    Traits* type(BuiltinType code) const { return m_types[code - 1]; }
    Traits* classType(ClassType which) const { return m_classTypes[which]; }
    ScopeTypeChain* objectScope() const { return m_objectScope; }
    ScopeTypeChain* classScope() const { return m_classScope; }

private:
    static constexpr uint32_t kTypeCount = kBuiltinXML;

    void setType(AvmCore* core, BuiltinType code, Traits* traits);
    Traits* makeSingleton(PoolObject* pool, class String* name, BuiltinType code);

    Krgc::WriteBarrier<Traits*> m_types[kTypeCount];
    Krgc::WriteBarrier<Traits*> m_classTypes[kClassTypeCount];
    Krgc::WriteBarrier<ScopeTypeChain*> m_objectScope;
    Krgc::WriteBarrier<ScopeTypeChain*> m_classScope;
};

}  // namespace tolvane
