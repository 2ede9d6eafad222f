// The compiled NetGroupInfo: a snapshot of a peer-to-peer group's traffic,
// eight Numbers in field order, printed in that order.
#include "library/api/net/StatisticsRecord.h"

namespace tolvane::aot::api {

// The parameters are all doubles, so the compiler cannot notice two that are swapped. Their order
// has to agree with the callers and with the list handed on below.
Atom NetGroupInfo::iinit(::tolvane::ScriptObject* self, double postingSendDataBytesPerSecond, double postingSendControlBytesPerSecond, double postingReceiveDataBytesPerSecond, double postingReceiveControlBytesPerSecond, double routingSendBytesPerSecond, double routingReceiveBytesPerSecond, double objectReplicationSendBytesPerSecond, double objectReplicationReceiveBytesPerSecond, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The values travel without names, so position alone decides which field gets which value: the
    // fifth, for instance, is the routing send rate. A field that is added or moved has to change
    // here and in the slot layout together.
    storeStatistics(env, self, {postingSendDataBytesPerSecond, postingSendControlBytesPerSecond, postingReceiveDataBytesPerSecond, postingReceiveControlBytesPerSecond, routingSendBytesPerSecond, routingReceiveBytesPerSecond, objectReplicationSendBytesPerSecond, objectReplicationReceiveBytesPerSecond});
    return kUndefinedAtom;
}

// Each line ties a public property to the slot of the same name with "m_" in front. A mismatch
// between the two would still compile, since all the slots hold doubles, and would report another
// field's value.
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, postingSendDataBytesPerSecond, m_postingSendDataBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, postingSendControlBytesPerSecond, m_postingSendControlBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, postingReceiveDataBytesPerSecond, m_postingReceiveDataBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, postingReceiveControlBytesPerSecond, m_postingReceiveControlBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, routingSendBytesPerSecond, m_routingSendBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, routingReceiveBytesPerSecond, m_routingReceiveBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, objectReplicationSendBytesPerSecond, m_objectReplicationSendBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetGroupInfo, ::tolvane::ScriptObject, double, objectReplicationReceiveBytesPerSecond, m_objectReplicationReceiveBytesPerSecond)

String* NetGroupInfo::toString(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Each label is paired by hand with its slot, and the order of the pairs is the order of the
    // text. The pairs name slots and not getters, so a getter overridden in a subclass does not
    // alter what is printed. A new field needs a line here as well as a getter and a place in the
    // constructor's list.
    return statisticsText(env, self,
                          {
                              {"postingSendDataBytesPerSecond", slot::m_postingSendDataBytesPerSecond},
                              {"postingSendControlBytesPerSecond", slot::m_postingSendControlBytesPerSecond},
                              {"postingReceiveDataBytesPerSecond", slot::m_postingReceiveDataBytesPerSecond},
                              {"postingReceiveControlBytesPerSecond", slot::m_postingReceiveControlBytesPerSecond},
                              {"routingSendBytesPerSecond", slot::m_routingSendBytesPerSecond},
                              {"routingReceiveBytesPerSecond", slot::m_routingReceiveBytesPerSecond},
                              {"objectReplicationSendBytesPerSecond", slot::m_objectReplicationSendBytesPerSecond},
                              {"objectReplicationReceiveBytesPerSecond", slot::m_objectReplicationReceiveBytesPerSecond}});
}

}  // namespace tolvane::aot::api
