#include "vm/objects/MethodInfo.h"

namespace tolvane {

MethodInfo::MethodInfo(PoolObject* pool, const uint8_t* infoPos, int32_t methodId, uint8_t abcFlags)
    : m_infoPos(infoPos), m_methodId(methodId), m_flags(abcFlags)
{
    m_pool = pool;
}

MethodInfo* MethodInfo::create(Krgc::GC* gc, PoolObject* pool, const uint8_t* infoPos, int32_t methodId,
                               uint8_t abcFlags)
{
    auto* method = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) MethodInfo(pool, infoPos, methodId, abcFlags);
    method->m_flags |= kAwaitingBody;
    return method;
}

void MethodInfo::setNativeInfo(void (*handler)(), int32_t adjust, void* thunk)
{
    m_nativeHandler = handler;
    m_nativeAdjust = adjust;
    m_bodyPosOrThunk = thunk;
    m_extraFlags |= kHasNativeInfo;
    m_flags &= ~uint32_t{kAwaitingBody};
}

void MethodInfo::setCompiled(void (*function)(), CompiledInvoker invoker)
{
    setNativeInfo(function, 0, nullptr);
    m_compiledInvoker = invoker;
    m_extraFlags |= kCompiledAhead;
    m_flags |= kNative;
}

}  // namespace tolvane
