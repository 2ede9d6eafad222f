// A down-cast of script objects to one of the runtime's C++ classes that
// answers exactly as dynamic_cast does, and remembers the answer for each
// C++ type it has met.
//
// The library's dynamic_cast walks the chain of bases of the object's type
// and, at every step that is not the very type object asked for, compares
// the two types' mangled names as strings (type names are not merged here).
// A display object sits eight or more classes deep, so one cast costs
// several hundred instructions, and the dispatch of one input event makes
// dozens of casts over the same handful of types (the path's nodes, the
// target, the application's dispatcher, the event itself).
//
// The answer depends on the C++ type alone, so it is kept in a small table
// keyed by the type's type_info: one word a slot, the type_info's address
// with the answer in its lowest bit, read and written whole, so that threads
// sharing the table can never pair one type with another's answer. A slot
// that holds another type is asked again with dynamic_cast and replaced.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ScriptObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace tolvane {

// The address of the object's dynamic type's type_info. Taken outside any
// template and through a reference: g++ 12 folds the address of
// typeid(*object) converted to an integer inside a template to that of the
// static type, so every object would look like a plain ScriptObject.
inline uintptr_t dynamicTypeKey(const ScriptObject& object)
{
    const std::type_info& type = typeid(object);
    return reinterpret_cast<uintptr_t>(&type);
}

template <class T, size_t kSlots = 64>
class KnownTypeCast {
public:
    static_assert(kSlots > 0);

    static T* from(ScriptObject* object)
    {
        if (!object)
            return nullptr;
        const uintptr_t type = dynamicTypeKey(*object);
        std::atomic<uintptr_t>& slot = s_answers[slotOf(type)];
        const uintptr_t kept = slot.load(std::memory_order_relaxed);
        if ((kept & ~kIsT) == type)
            return (kept & kIsT) != 0 ? static_cast<T*>(object) : nullptr;
        T* cast = dynamic_cast<T*>(object);
        slot.store(type | (cast ? kIsT : 0), std::memory_order_relaxed);
        return cast;
    }

private:
    static constexpr uintptr_t kIsT = 1;
    static_assert(alignof(std::type_info) > kIsT, "the answer bit needs type_info objects at even addresses");

    static size_t slotOf(uintptr_t type)
    {
        // type_info objects are a few words each and word-aligned: the bits
        // above the alignment tell neighbouring types apart.
        return static_cast<size_t>((type >> 4) ^ (type >> 10)) % kSlots;
    }

    static inline std::atomic<uintptr_t> s_answers[kSlots]{};
};

// The object as an event dispatcher, else null: what dynamic_cast answers,
// kept per C++ type. The dispatch paths ask it of every node they pass.
inline EventDispatcherObject* asEventDispatcher(ScriptObject* object)
{
    return KnownTypeCast<EventDispatcherObject>::from(object);
}

}  // namespace tolvane
