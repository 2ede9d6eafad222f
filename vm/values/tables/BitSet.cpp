/*
 * Keeps the bits in 32-bit words, inside the object until the first growth moves them to system
 * memory. Capacity alone tells which storage is live, so growth updates it last.
 */
#include "vm/values/tables/BitSet.h"

#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cstring>

namespace tolvane {

BitSet::~BitSet()
{
    if (!isInline())
        Krgc::systemFree(m_storage.heapWords);
    m_capacity = kInlineWords;
}

void BitSet::grow(int32_t word)
{
    int64_t capacity = m_capacity;
    // Bit 300 needs word 9, so 4 words become 8, then 16.
    while (capacity <= word)
        capacity *= 2;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(uint32_t);
    // The system allocator retries once after asking for memory, then aborts.
    auto* grown = static_cast<uint32_t*>(Krgc::systemAlloc(bytes));
    const size_t used = static_cast<size_t>(m_capacity) * sizeof(uint32_t);
    std::memcpy(grown, words(), used);
    std::memset(reinterpret_cast<char*>(grown) + used, 0, bytes - used);
    if (!isInline())
        Krgc::systemFree(m_storage.heapWords);
    // The pointer shares its bytes with the inline words, so they must be copied out first.
    m_storage.heapWords = grown;
    m_capacity = static_cast<int32_t>(capacity);
}

void BitSet::set(int32_t bit)
{
    assert(bit >= 0 && "callers pass constant-pool indices");
    const int32_t word = bit / kBitsPerWord;
    if (word >= m_capacity)
        grow(word);
    words()[word] |= uint32_t{1} << (bit % kBitsPerWord);
}

bool BitSet::get(int32_t bit) const
{
    const int32_t word = bit / kBitsPerWord;
    // Division rounds toward zero, so bits -31 to -1 give word 0 and need the sign test.
    if (bit < 0 || word >= m_capacity)
        return false;
    return (words()[word] >> (bit % kBitsPerWord)) & 1;
}

void BitSet::clear()
{
    std::memset(words(), 0, static_cast<size_t>(m_capacity) * sizeof(uint32_t));
}

}  // namespace tolvane
