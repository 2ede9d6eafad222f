/*
 * Allocates a method's record and its register names as one collector object, the names lying
 * directly behind the fields. create builds those slots by hand and the destructor takes them
 * down, while the accessors check their index against the same count.
 */
#include "vm/objects/DebuggerMethodInfo.h"

#include "vm/core/AvmCore.h"

#include <new>

namespace tolvane {

static_assert(sizeof(DebuggerMethodInfo) % alignof(Krgc::WriteBarrierRC<String*>) == 0,
              "the register names follow the record aligned");

DebuggerMethodInfo* DebuggerMethodInfo::create(AvmCore* core, int32_t localCount, int32_t codeSize,
                                               int32_t scopeCount)
{
    // A negative count becomes 0, giving a record without names; 3 locals add 24 bytes when a slot
    // takes 8.
    const int32_t count = localCount > 0 ? localCount : 0;
    const size_t extra = size_t(uint32_t(count)) * sizeof(Krgc::WriteBarrierRC<String*>);
    auto* record = new (core->gc, extra, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        DebuggerMethodInfo(count, codeSize, scopeCount);
    Krgc::WriteBarrierRC<String*>* names = record->names();
    for (int32_t i = 0; i < count; ++i) {
        // The slot must be a constructed object before set stores into it.
        new (&names[i]) Krgc::WriteBarrierRC<String*>();
        names[i].set(core->gc, record, core->kundefined);
    }
    return record;
}

DebuggerMethodInfo::~DebuggerMethodInfo()
{
    // The slots are not declared members, so their destructors run only because they are called
    // here.
    Krgc::WriteBarrierRC<String*>* list = names();
    for (int32_t i = 0; i < m_localCount; ++i)
        list[i].~WriteBarrierRC();
}

String* DebuggerMethodInfo::registerName(int32_t index) const
{
    if (index < 0 || index >= m_localCount)
        return nullptr;
    return names()[index];
}

bool DebuggerMethodInfo::setRegisterName(int32_t index, String* name)
{
    if (index < 0 || index >= m_localCount)
        return false;
    names()[index].set(Krgc::GC::GetGC(this), this, name);
    return true;
}

}  // namespace tolvane
