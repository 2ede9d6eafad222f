// VariableIterator: the enumeration cursor over a classic object's records.
// It walks the whole array (up to the capacity) in array order, or in reverse,
// and yields live records whatever their flags.
//
// The cursor reads the object's array and capacity at every step, so script
// that runs between two steps and makes the object move its records cannot
// leave it reading a freed array.
#pragma once

#include <cstdint>

class ScriptObject;
class ScriptVariable;

class VariableIterator {
public:
    // A null object gives a cursor already at its end.
    VariableIterator(ScriptObject* obj, bool reverse);

    // The next live record, or null at the end.
    ScriptVariable* next();

private:
    ScriptObject* m_object;
    int64_t m_next;
    int32_t m_step;
};
