/*
 * Interns strings in an open-addressing table with linear probing. The constructor fills it with
 * the cached strings, and interning either returns the entry with equal text or adds the string
 * itself. The table owns one count on each entry, so growing and destruction must hand those
 * counts on or release them.
 */
#include "TestCore.h"

#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

#include <cassert>

namespace tolvane {
namespace {

// The core's string hash: h = (h >> 28) ^ (h << 4) ^ c over the code units,
// on signed 32-bit words.
uint32_t hashText(const String* string)
{
    // For "ab" the hash goes from 97 to 0x610 ^ 0x62 = 0x672, which is slot 0x72 in a table of
    // 256. The left shift is done unsigned because a signed one could overflow.
    int32_t hash = 0;
    for (int32_t i = 0; i < string->length(); ++i)
        hash = (hash >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(hash) << 4) ^ string->charCodeAt(i);
    return static_cast<uint32_t>(hash) & 0x7FFFFFFF;
}

void storeCounted(String** slot, String* string)
{
    Krgc::storeCountedNoBarrier(slot, reinterpret_cast<uintptr_t>(string));
}

}  // namespace

TestCore::TestCore(Krgc::GC* collector)
    : StringCoreBase(collector)
{
    m_capacity = kInitialCapacity;
    // The table must exist before the first string is interned below.
    m_table = static_cast<String**>(gc->allocRCRootSegment(m_capacity * sizeof(String*)));
    for (int32_t code = 0; code < kOneCharStringCount; ++code) {
        const char c = static_cast<char>(code);
        oneCharStrings[code] = internString(newStringFromLatin1(this, &c, 1, String::kWidth8, false));
    }
    emptyString = internString(newStringFromLatin1(this, "", 0, String::kWidth8, true));
    nullString = internLatin1("null");
}

TestCore::~TestCore()
{
    // Storing null gives up each entry's count before the segment is freed.
    for (uint32_t i = 0; i < m_capacity; ++i)
        storeCounted(&m_table[i], nullptr);
    gc->freeRCRootSegment(m_table);
}

uint32_t TestCore::findSlot(const String* string) const
{
    const uint32_t mask = m_capacity - 1;
    // The mask needs a power-of-two capacity, and the loop ends for absent text only because the
    // table keeps empty slots.
    for (uint32_t slot = hashText(string) & mask;; slot = (slot + 1) & mask) {
        String* entry = m_table[slot];
        if (!entry || String::equals(entry, string))
            return slot;
    }
}

void TestCore::grow()
{
    String** old = m_table;
    const uint32_t oldCapacity = m_capacity;
    m_capacity *= 2;
    m_table = static_cast<String**>(gc->allocRCRootSegment(m_capacity * sizeof(String*)));
    // The new table takes its count before the old slot drops its own, so no string's count
    // reaches zero during the move.
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i])
            storeCounted(&m_table[findSlot(old[i])], old[i]);
        storeCounted(&old[i], nullptr);
    }
    gc->freeRCRootSegment(old);
}

String* TestCore::internString(String* string)
{
    assert(string);
    if (string->isInterned())
        return string;
    // With 256 slots this lets 192 entries in and grows before the 193rd, since 193 * 4 exceeds
    // 768.
    if ((m_count + 1) * 4 > m_capacity * 3)
        grow();
    // Looked up after any growth, which would move the slots.
    const uint32_t slot = findSlot(string);
    if (m_table[slot])
        return m_table[slot];
    // The table must not keep a larger master text alive.
    string->detachFromMaster();
    string->setInterned();
    storeCounted(&m_table[slot], string);
    ++m_count;
    return string;
}

String* TestCore::internLatin1(std::string_view text)
{
    return internString(newStringFromLatin1(this, text.data(), static_cast<int32_t>(text.size()),
                                            String::kWidth8, false));
}

}  // namespace tolvane
