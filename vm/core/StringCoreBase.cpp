#include "vm/core/StringCoreBase.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tolvane {
namespace {

// Heap objects find their core through their collector. Collectors do not
// know the string layer, so the association lives here: a few slots, one per
// live core, read without a lock (a slot changes only while its own core is
// built or destroyed, on the core's thread).
constexpr int kMaxCores = 64;

struct CoreSlot {
    std::atomic<const Krgc::GC*> gc{nullptr};
    std::atomic<StringCoreBase*> core{nullptr};
};

CoreSlot s_cores[kMaxCores];
std::mutex s_registration;

}  // namespace

StringCoreBase::StringCoreBase(Krgc::GC* collector)
    : Krgc::GCRoot(collector)
{
    std::lock_guard<std::mutex> lock(s_registration);
    assert(!of(collector) && "one core per collector");
    for (CoreSlot& slot : s_cores) {
        if (slot.gc.load(std::memory_order_relaxed))
            continue;
        slot.core.store(this, std::memory_order_relaxed);
        slot.gc.store(collector, std::memory_order_release);
        return;
    }
    std::fputs("error: too many virtual machine cores\n", stderr);
    std::abort();
}

StringCoreBase::~StringCoreBase()
{
    std::lock_guard<std::mutex> lock(s_registration);
    for (CoreSlot& slot : s_cores) {
        if (slot.core.load(std::memory_order_relaxed) != this)
            continue;
        slot.gc.store(nullptr, std::memory_order_release);
        slot.core.store(nullptr, std::memory_order_relaxed);
        return;
    }
}

StringCoreBase* StringCoreBase::of(const Krgc::GC* collector)
{
    for (CoreSlot& slot : s_cores) {
        if (slot.gc.load(std::memory_order_acquire) == collector)
            return slot.core.load(std::memory_order_relaxed);
    }
    return nullptr;
}

}  // namespace tolvane
