// The constructor every DNS record subclass shares: its own String fields
// start as the empty string (its int fields keep their 0), then the
// ResourceRecord constructor runs.
#pragma once

#include "library/api/events/EventPattern.h"

#include <initializer_list>

namespace tolvane::aot::api {

inline Atom runRecordConstructor(ScriptObject* self, MethodEnv* env, std::initializer_list<uint32_t> textSlots)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom empty = nameOf(env, "")->toAtom();
    for (uint32_t slotId : textSlots)
        storeSlot(self, slotId, empty);
    ResourceRecord::iinit(self, apiDirectEnv(ResourceRecord::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
