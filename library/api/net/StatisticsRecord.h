// What the three statistics records (NetStreamInfo, NetStreamMulticastInfo,
// NetGroupInfo) share: the constructor stores one Number per slot in field
// order, and toString prints "label=value" pairs separated by one space,
// each value in the number-to-text form of the language.
#pragma once

#include "library/api/events/EventPattern.h"

#include <cstdint>
#include <initializer_list>

namespace tolvane::aot::api {

// Runs Object's constructor, then stores the values into the slots 1, 2, ...
// of self.
inline void storeStatistics(MethodEnv* env, ScriptObject* self, std::initializer_list<double> values)
{
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    uint32_t slotId = 1;
    for (double value : values)
        storeSlot(self, slotId++, atomOf(env, value));
}

// One printed field: its label (without "=" or the leading space) and its
// slot.
struct StatisticsField {
    const char* label;
    uint32_t slotId;
};

// "label1=v1 label2=v2 ...", the fields in the order given.
String* statisticsText(MethodEnv* env, ScriptObject* self, std::initializer_list<StatisticsField> fields);

}  // namespace tolvane::aot::api
