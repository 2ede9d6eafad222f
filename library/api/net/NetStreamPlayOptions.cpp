// The compiled constructor of NetStreamPlayOptions: the dispatcher's
// construction, then the defaults of the numbers (the names and the
// transition stay null). Everything else is native
// (api/net/NetStreamPlayOptionsObject).
#include "library/api/events/EventPattern.h"

#include "api/net/NetStreamPlayOptionsObject.h"

namespace tolvane::aot::api {

namespace {

constexpr double kDefaultStart = -2;
constexpr double kDefaultLength = -1;
constexpr double kDefaultOffset = -1;

}  // namespace

Atom NetStreamPlayOptions::iinit(::tolvane::NetStreamPlayOptionsObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    self->slots.start = kDefaultStart;
    self->slots.len = kDefaultLength;
    self->slots.offset_ = kDefaultOffset;
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
