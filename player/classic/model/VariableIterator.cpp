/*
 * Steps a signed position through the record array, forwards or backwards, until it leaves the
 * range.
 */
#include "player/classic/model/VariableIterator.h"

#include "player/classic/model/ScriptObject.h"

VariableIterator::VariableIterator(ScriptObject* obj, bool reverse)
    : m_object(obj), m_next(0), m_step(reverse ? -1 : 1) {
    if (obj && reverse) {
        // Capacity 8 starts at 7; capacity 0 gives -1, which next takes as the end.
        m_next = int64_t{obj->capacity()} - 1;
    }
}

ScriptVariable* VariableIterator::next() {
    if (!m_object) {
        return nullptr;
    }
    for (;;) {
        const int64_t position = m_next;
        if (position < 0 || position >= int64_t{m_object->capacity()}) {
            return nullptr;
        }
        // Advanced before the test, so dead records are passed over and a returned one is not
        // repeated.
        m_next += m_step;
        ScriptVariable* record = m_object->records() + position;
        if (record->isLive()) {
            return record;
        }
    }
}
