// The append operations a reader of outside data calls once a member,
// inline in its loop: the record made in place when there is nothing else
// to do.
#pragma once

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"

// Inlined into the append operations, its only callers.
[[gnu::always_inline]] inline ScriptVariable* ScriptObject::appendRecordInPlace(ScriptAtom name, ScriptAtom value,
                                                                                 uint16_t flags, bool exact,
                                                                                 bool boundFields, int firstUnit) {
    // What appendNewRecord does when there is nothing to do but make the
    // record, store the value and note the name: room left, no index made
    // yet, no watch table, flags that the name word holds, a value bound to
    // nothing and no bound text field.
    if (m_count >= m_capacity || m_index || m_info->watchTable.value() || (flags & ~ScriptVariable::kNameWordFlags) ||
        value.isBound() || boundFields) {
        return nullptr;
    }
    ScriptVariable* record = m_records + m_count;
    barrierOnRecords();
    // The slots past the last record are zero (the array is allocated
    // cleared and only ever compacted into a cleared one).
    record->m_value.storeIntoUncounted(value);
    record->m_reserved = 0;
    record->setName(name);
    if (flags) {
        record->setFlags(Krgc::GC::GetGC(this), flags);
    }
    if (++m_count > kIndexedCapacity) {
        m_indexDue = true;
    }
    // Only "on" and "_" names mean something to noteMeaningfulName.
    if (firstUnit < 0) {
        const uint16_t* units = name.stringValue()->chars();
        firstUnit = units ? units[0] : 'o';
    }
    if (firstUnit == 'o' || firstUnit == '_') {
        noteMeaningfulName(name, record, exact);
    }
    return record;
}

[[gnu::always_inline]] inline ScriptVariable* ScriptObject::appendDistinctName(bool exact, bool boundFields,
                                                                                ScriptAtom name, ScriptAtom value,
                                                                                int firstUnit) {
    if (m_kind != kKindPlain) {
        return appendPlainRecord(name, value);
    }
    if (ScriptVariable* record = appendRecordInPlace(name, value, 0, exact, boundFields, firstUnit)) {
        return record;
    }
    return appendNewRecord(name, value, 0, exact);
}

[[gnu::always_inline]] inline ScriptVariable* ScriptObject::appendPlainElement(bool exact, bool boundFields,
                                                                                ScriptAtom indexName,
                                                                                ScriptAtom value) {
    // An index name starts with a digit, which means nothing to
    // noteMeaningfulName.
    if (ScriptVariable* record = appendRecordInPlace(indexName, value, 0, exact, boundFields, '0')) {
        return record;
    }
    return appendNewRecord(indexName, value, 0, exact);
}
