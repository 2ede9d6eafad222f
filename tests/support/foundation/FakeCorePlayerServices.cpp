#include "FakeCorePlayerServices.h"

#include "player/foundation/tables/VarHashTable.h"
#include "player/foundation/text/StringRep16.h"

FakeCorePlayerServices::FakeCorePlayerServices(Krgc::GC* gc, int version)
    : version(version), m_gc(gc), m_root(gc, nullptr, 0) {
    keep(StringRep16::createPlayerEmptyString(gc));
}

FakeCorePlayerServices::~FakeCorePlayerServices() = default;

void FakeCorePlayerServices::keep(StringRep16* s) {
    m_strings.push_back(s);
    m_root.setRange(m_strings.data(), m_strings.size() * sizeof(StringRep16*));
}

StringRep16* FakeCorePlayerServices::internStringRep(StringRep16* s) {
    ++internCalls;
    if (s->isEmpty()) {
        return emptyStringRep16();
    }
    for (size_t i = 1; i < m_strings.size(); ++i) {
        if (StringRep16::compare(m_strings[i], s) == 0) {
            return m_strings[i];
        }
    }
    keep(s);
    return s;
}

std::vector<StringRep16*> FakeCorePlayerServices::interned() const {
    return {m_strings.begin() + 1, m_strings.end()};
}

void FakeCorePlayerServices::adoptCharsetTable(VarHashTable* table) {
    ++charsetTablesAdopted;
    m_charsetTable.reset(table);
}

void FakeCorePlayerServices::VarHashTableDeleter::operator()(VarHashTable* table) const {
    delete table;
}
