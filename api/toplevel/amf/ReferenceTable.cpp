#include "api/toplevel/amf/ReferenceTable.h"

#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"
#include "vm/values/strings/String.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace tolvane::amf {

namespace {

constexpr uint32_t kFirstKeys = 64;
constexpr uint32_t kFirstSlots = 64;
// Arrays from this size on are asked to sit on large pages: a run over a
// million objects walks them at random.
constexpr size_t kLargePageBytes = size_t{2} << 20;

template <class Unit>
uint32_t hashUnits(const Unit* units, int32_t length)
{
    // FNV-1a over the code units' values.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i)
        hash = (hash ^ units[i]) * 16777619u;
    return hash;
}

void* allocateArray(size_t bytes, bool zeroed)
{
    void* memory = nullptr;
    if (bytes >= kLargePageBytes) {
        const size_t rounded = (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
        memory = std::aligned_alloc(kLargePageBytes, rounded);
        if (memory)
            madvise(memory, rounded, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(bytes);
    }
    if (!memory)
        throw std::bad_alloc();
    if (zeroed)
        std::memset(memory, 0, bytes);
    return memory;
}

// Doubles a count of slots, refusing past 2^31.
uint32_t doubled(uint32_t count)
{
    if (count >= 0x80000000u)
        throw std::bad_alloc();
    return count * 2;
}

}  // namespace

uint32_t textHash(const String* text)
{
    return text->is8Bit() ? hashUnits(text->chars8(), text->length()) : hashUnits(text->chars16(), text->length());
}

ReferenceTable::ReferenceTable(Krgc::GC* gc, Keys keys) : m_gc(gc), m_keys(keys) {}

ReferenceTable::~ReferenceTable()
{
    m_root.reset();
    for (uint32_t i = 0; i < m_count; ++i) {
        Krgc::RCObject* key = keyAt(i + 1);
        if (m_keyWords[i] & kOwnsMark)
            key->setUserBit(false);
        key->decrementRef();
    }
    std::free(m_keyWords);
    std::free(m_slots);
}

uint32_t ReferenceTable::hashOf(const Krgc::RCObject* key) const
{
    if (m_keys == Keys::kByText)
        return textHash(static_cast<const String*>(key));
    // Heap objects are 8-byte aligned: mix every bit above those.
    const uint64_t address = reinterpret_cast<uintptr_t>(key) >> 3;
    return static_cast<uint32_t>((address * 0x9E3779B97F4A7C15ull) >> 32);
}

bool ReferenceTable::same(const Krgc::RCObject* stored, const Krgc::RCObject* key) const
{
    return stored == key || (m_keys == Keys::kByText && String::equals(static_cast<const String*>(stored),
                                                                       static_cast<const String*>(key)));
}

int32_t ReferenceTable::findIndexed(const Krgc::RCObject* key)
{
    Recent* recent = m_keys == Keys::kByText ? &m_recent[recentSlot(key)] : nullptr;
    if (m_indexed < m_count)
        reserveIndex();
    const uint32_t hash = hashOf(key);
    for (uint32_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
        const Slot& entry = m_slots[slot];
        if (!entry.place)
            return -1;
        const Krgc::RCObject* stored = keyAt(entry.place);
        if (entry.hash == hash && same(stored, key)) {
            if (recent && stored == key)
                *recent = {key, entry.place - 1};
            return static_cast<int32_t>(entry.place - 1);
        }
    }
}

void ReferenceTable::growKeys()
{
    const uint32_t capacity = m_keyWords ? doubled(m_capacity) : kFirstKeys;
    auto* words = static_cast<uintptr_t*>(allocateArray(size_t{capacity} * sizeof(uintptr_t), true));
    if (m_count)
        std::memcpy(words, m_keyWords, size_t{m_count} * sizeof(uintptr_t));
    // The collector sees the new array before the old one goes; the words
    // not written yet are zero.
    if (m_root)
        m_root->setRange(words, size_t{capacity} * sizeof(uintptr_t));
    else
        m_root = std::make_unique<Krgc::GCRoot>(m_gc, words, size_t{capacity} * sizeof(uintptr_t));
    std::free(m_keyWords);
    m_keyWords = words;
    m_capacity = capacity;
}

void ReferenceTable::insertIndex(uint32_t place, uint32_t hash)
{
    uint32_t slot = hash & m_mask;
    while (m_slots[slot].place)
        slot = (slot + 1) & m_mask;
    m_slots[slot] = {place, hash};
}

void ReferenceTable::reserveIndex()
{
    // Half full at most, counting every key (the ones not indexed yet too).
    uint32_t slots = m_slots ? m_mask + 1 : kFirstSlots;
    while (uint64_t{m_count + 1} * 2 > slots)
        slots = doubled(slots);
    if (!m_slots || slots != m_mask + 1) {
        std::free(m_slots);
        m_slots = static_cast<Slot*>(allocateArray(size_t{slots} * sizeof(Slot), true));
        m_mask = slots - 1;
        m_indexed = 0;
    }
    for (; m_indexed < m_count; ++m_indexed)
        insertIndex(m_indexed + 1, hashOf(keyAt(m_indexed + 1)));
}

void ReferenceTable::replace(uint32_t number, Krgc::RCObject* key)
{
    if (m_keys != Keys::kByNumber || number >= m_count)
        return;
    Krgc::RCObject* old = keyAt(number + 1);
    key->incrementRef();
    m_keyWords[number] = reinterpret_cast<uintptr_t>(key);
    old->decrementRef();
}

uint32_t ReferenceTable::addGrowingOrIndexed(Krgc::RCObject* key)
{
    if (m_count == m_capacity)
        growKeys();
    key->incrementRef();
    uintptr_t word = reinterpret_cast<uintptr_t>(key);
    if (m_keys == Keys::kByAddress && key->isCounted() && !key->userBit()) {
        key->setUserBit(true);
        word |= kOwnsMark;
    }
    const uint32_t number = m_count;
    m_keyWords[m_count++] = word;
    if (m_keys == Keys::kByText)
        m_recent[recentSlot(key)] = {key, number};
    // Strings are asked for by text every time: they are indexed at once.
    // Objects are indexed from the first question that needs the index on.
    if (m_keys == Keys::kByText || m_slots)
        reserveIndex();
    return number;
}

}  // namespace tolvane::amf
