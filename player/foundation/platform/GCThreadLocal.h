// A thread-local word on a key of its own: {valid, key}. The key is created
// with the record and deleted with it; the record is valid only when the key
// could be created, and get answers the zero value otherwise.
#pragma once

#include "vm/gc/GCPlatform.h"

#include <cstdint>
#include <type_traits>

template <class T>
class GCThreadLocal {
    static_assert(std::is_integral_v<T> || std::is_pointer_v<T>, "a thread-local word holds an integer or a pointer");

public:
    // Creates the key and stores the zero value for the calling thread.
    GCThreadLocal()
    {
        valid = Krgc::threadKeyCreate(&tlsId);
        if (valid)
            set(T{});
    }
    ~GCThreadLocal()
    {
        if (valid)
            Krgc::threadLocalDelete(tlsId);
    }
    GCThreadLocal(const GCThreadLocal&) = delete;
    GCThreadLocal& operator=(const GCThreadLocal&) = delete;

    T get() const
    {
        if (!valid)
            return T{};
        void* word = Krgc::threadLocalGet(tlsId);
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(word);
        else
            return static_cast<T>(reinterpret_cast<intptr_t>(word));
    }
    // True when stored.
    bool set(T value)
    {
        if (!valid)
            return false;
        if constexpr (std::is_pointer_v<T>)
            return Krgc::threadLocalSet(tlsId, const_cast<void*>(static_cast<const void*>(value)));
        else
            return Krgc::threadLocalSet(tlsId, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
    }

    bool valid = false;
    Krgc::ThreadKey tlsId{};
};
