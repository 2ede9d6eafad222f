// A growable set of small non-negative integers (constant-pool indices), with
// four words of inline storage: sets up to 128 bits need no allocation. Bit b
// lives in word b / 32 at position b % 32, least significant bit first.
#pragma once

#include <cstdint>

namespace tolvane {

class BitSet {
public:
    static constexpr int32_t kBitsPerWord = 32;
    static constexpr int32_t kInlineWords = 4;

    BitSet() = default;
    virtual ~BitSet();
    BitSet(const BitSet&) = delete;
    BitSet& operator=(const BitSet&) = delete;

    // Sets a bit (not negative), growing the storage when needed.
    void set(int32_t bit);
    // False for a bit beyond the storage, which does not grow.
    bool get(int32_t bit) const;
    // Zeroes every word; the storage stays.
    void clear();

    // Words of storage.
    int32_t capacity() const { return m_capacity; }
    bool isInline() const { return m_capacity <= kInlineWords; }

private:
    uint32_t* words() { return isInline() ? m_storage.inlineWords : m_storage.heapWords; }
    const uint32_t* words() const { return isInline() ? m_storage.inlineWords : m_storage.heapWords; }
    void grow(int32_t word);

    int32_t m_capacity = kInlineWords;
    union Storage {
        uint32_t inlineWords[kInlineWords];
        uint32_t* heapWords;
    } m_storage = {};
};

}  // namespace tolvane
