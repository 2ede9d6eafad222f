// ScriptPlayerList: the movies that run in one toplevel, in the order they
// were added. The list holds its movies without keeping them alive: each
// movie records the list's toplevel in its registration word and takes
// itself out when it goes.
//
// The item array grows when full: from nothing to 128 entries, doubled while
// below 16, else by half again (rounded down). It is collector memory when
// the list has an owning collector, else plain memory, which the list frees.
#pragma once

#include <cstdint>

class ScriptPlayer;

namespace Krgc {
class GC;
}

namespace tolvane {

class ScriptPlayerList {
public:
    static constexpr uint64_t kFirstCapacity = 128;
    static constexpr uint64_t kDoublingLimit = 16;
    // Larger arrays end the process through the collector's out-of-memory
    // abort.
    static constexpr uint64_t kMaxCapacity = 0x3fffffff;

    // gc null: the array is plain memory.
    explicit ScriptPlayerList(Krgc::GC* gc = nullptr) : m_gc(gc) {}
    ~ScriptPlayerList();
    ScriptPlayerList(const ScriptPlayerList&) = delete;
    ScriptPlayerList& operator=(const ScriptPlayerList&) = delete;

    // The capacity an array of capacity entries grows to.
    static constexpr uint64_t grownCapacity(uint64_t capacity)
    {
        if (capacity == 0)
            return kFirstCapacity;
        if (capacity < kDoublingLimit)
            return capacity * 2;
        return capacity + capacity / 2;
    }

    // False, with the list unchanged, when the movie is already listed.
    bool add(ScriptPlayer* movie);
    // Removes the first occurrence, the later entries moving down by one;
    // false when the movie is not listed.
    bool remove(ScriptPlayer* movie);
    bool contains(const ScriptPlayer* movie) const { return indexOf(movie) >= 0; }

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    ScriptPlayer* at(uint32_t index) const { return m_items[index]; }

private:
    int64_t indexOf(const ScriptPlayer* movie) const;
    void grow();

    Krgc::GC* m_gc;
    ScriptPlayer** m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

}  // namespace tolvane
