// VarHashTable: a HashTable keyed by zero-terminated 8-bit strings (variable
// and field names), case-sensitive or not, owning its keys or not.
//
// Keys hash without regard to case whatever the flags, so keys that differ
// only in case share a chain and the case-sensitive comparison alone tells
// them apart. A key-owning table takes over every key handed to insert (a
// fresh Krgc::systemAlloc copy each time, never the pointer it already holds)
// and frees it on replacement, removal and destruction. Values are never
// released.
#pragma once

#include "player/foundation/tables/HashTable.h"

#include <cstdint>

class VarHashTable : public HashTable {
public:
    static constexpr uint8_t kCaseSensitive = 1;
    static constexpr uint8_t kOwnsKeys = 2;

    VarHashTable(int initialSize, uint8_t flags);
    ~VarHashTable() override;

    using HashTable::insert;
    using HashTable::lookup;
    using HashTable::remove;

    bool insert(const char* key, uintptr_t value) { return insert(keyWord(key), value); }
    bool lookup(const char* key, uintptr_t* value) const { return lookup(keyWord(key), value); }
    bool remove(const char* key) { return remove(keyWord(key)); }

    uint8_t flags() const { return m_flags; }
    // The case flag may follow the content (the owner sets it before a use).
    void setFlags(uint8_t flags) { m_flags = flags; }

    static uintptr_t keyWord(const char* key) { return reinterpret_cast<uintptr_t>(key); }
    static const char* keyText(uintptr_t key) { return reinterpret_cast<const char*>(key); }

protected:
    uint32_t hashKey(uintptr_t key) const override;
    bool keysEqual(uintptr_t storedKey, uintptr_t key) const override;
    void releaseEntry(uintptr_t key, uintptr_t value) override;

private:
    uint8_t m_flags;
};
