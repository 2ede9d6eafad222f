// A core player for the foundation's tests: a real collector, its shared empty
// string, a plain intern table (linear, by StringRep16::compare) and the
// character-set table slot. It records how often each operation was asked
// for. The empty string and every interned string stay alive through
// collections for the fake's lifetime; delete the fake before its collector.
#pragma once

#include "player/foundation/platform/CorePlayerServices.h"
#include "vm/gc/GCRoot.h"

#include <memory>
#include <vector>

class FakeCorePlayerServices final : public CorePlayerServices {
public:
    static constexpr int kDefaultVersion = 10;

    explicit FakeCorePlayerServices(Krgc::GC* gc, int version = kDefaultVersion);
    ~FakeCorePlayerServices();

    Krgc::GC* gc() const override { return m_gc; }
    int currentVersion() const override { return version; }
    StringRep16* emptyStringRep16() const override { return m_strings.front(); }
    StringRep16* internStringRep(StringRep16* s) override;
    VarHashTable* charsetTable() const override { return m_charsetTable.get(); }
    void adoptCharsetTable(VarHashTable* table) override;

    // The interned strings, oldest first (the empty string is not among them).
    std::vector<StringRep16*> interned() const;

    int version;
    int internCalls = 0;
    int charsetTablesAdopted = 0;

private:
    struct VarHashTableDeleter {
        void operator()(VarHashTable* table) const;
    };

    void keep(StringRep16* s);

    Krgc::GC* m_gc;
    // The empty string first, then the interned strings; the root covers
    // exactly the vector's items.
    std::vector<StringRep16*> m_strings;
    Krgc::GCRoot m_root;
    std::unique_ptr<VarHashTable, VarHashTableDeleter> m_charsetTable;
};
