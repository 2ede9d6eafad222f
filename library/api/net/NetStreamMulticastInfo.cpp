// The compiled NetStreamMulticastInfo: a snapshot of a stream's peer-to-peer
// multicast traffic, nineteen Numbers in field order, printed in that order.
#include "library/api/net/StatisticsRecord.h"

namespace tolvane::aot::api {

// Builds a read-only record from nineteen doubles and turns it back into text. The constructor
// takes the figures and hands them to storeStatistics as one list, after which script code reads
// them one by one through the getters or all at once through toString. The slots of self are the
// shared state: the constructor fills them, and the getters and toString only read them. The same
// sequence of figures recurs in the parameters, the list, the getters and the printed text, so a
// figure that is added or moved has to change in all four places.
Atom NetStreamMulticastInfo::iinit(::tolvane::ScriptObject* self, double sendDataBytesPerSecond, double sendControlBytesPerSecond, double receiveDataBytesPerSecond, double receiveControlBytesPerSecond, double bytesPushedToPeers, double fragmentsPushedToPeers, double bytesRequestedByPeers, double fragmentsRequestedByPeers, double bytesPushedFromPeers, double fragmentsPushedFromPeers, double bytesRequestedFromPeers, double fragmentsRequestedFromPeers, double sendControlBytesPerSecondToServer, double receiveDataBytesPerSecondFromServer, double bytesReceivedFromServer, double fragmentsReceivedFromServer, double receiveDataBytesPerSecondFromIPMulticast, double bytesReceivedFromIPMulticast, double fragmentsReceivedFromIPMulticast, MethodEnv* env)
{
    // A named local, so the frame lasts until the method returns; an unnamed temporary would be
    // gone at the end of this statement, before the slots are stored.
    CompiledFrame frame(env);
    // Stands ahead of the first use of self, so no slot is touched before the receiver has been
    // checked.
    requireReceiver(self, env);
    // The list carries bare values with neither names nor slots, so position alone ties a value to
    // its field. All of them are doubles, and the compiler accepts any order: with the fifth and
    // sixth swapped, bytesPushedToPeers would report the fragment count and fragmentsPushedToPeers
    // the byte count. The values are passed on as they came in; this method does not round them,
    // limit their range or test for NaN.
    storeStatistics(env, self, {sendDataBytesPerSecond, sendControlBytesPerSecond, receiveDataBytesPerSecond, receiveControlBytesPerSecond, bytesPushedToPeers, fragmentsPushedToPeers, bytesRequestedByPeers, fragmentsRequestedByPeers, bytesPushedFromPeers, fragmentsPushedFromPeers, bytesRequestedFromPeers, fragmentsRequestedFromPeers, sendControlBytesPerSecondToServer, receiveDataBytesPerSecondFromServer, bytesReceivedFromServer, fragmentsReceivedFromServer, receiveDataBytesPerSecondFromIPMulticast, bytesReceivedFromIPMulticast, fragmentsReceivedFromIPMulticast});
    // The caller already holds the instance as self, so the constructor has no result of its own
    // to give back.
    return kUndefinedAtom;
}

// Each getter line pairs a public name with the slot of the same name prefixed by m_. Only getters
// are defined here and no setters, so in this code the constructor is the one place that supplies
// the figures.
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, sendDataBytesPerSecond, m_sendDataBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, sendControlBytesPerSecond, m_sendControlBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, receiveDataBytesPerSecond, m_receiveDataBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, receiveControlBytesPerSecond, m_receiveControlBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, bytesPushedToPeers, m_bytesPushedToPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, fragmentsPushedToPeers, m_fragmentsPushedToPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, bytesRequestedByPeers, m_bytesRequestedByPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, fragmentsRequestedByPeers, m_fragmentsRequestedByPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, bytesPushedFromPeers, m_bytesPushedFromPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, fragmentsPushedFromPeers, m_fragmentsPushedFromPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, bytesRequestedFromPeers, m_bytesRequestedFromPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, fragmentsRequestedFromPeers, m_fragmentsRequestedFromPeers)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, sendControlBytesPerSecondToServer, m_sendControlBytesPerSecondToServer)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, receiveDataBytesPerSecondFromServer, m_receiveDataBytesPerSecondFromServer)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, bytesReceivedFromServer, m_bytesReceivedFromServer)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, fragmentsReceivedFromServer, m_fragmentsReceivedFromServer)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, receiveDataBytesPerSecondFromIPMulticast, m_receiveDataBytesPerSecondFromIPMulticast)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, bytesReceivedFromIPMulticast, m_bytesReceivedFromIPMulticast)
ZINTH_EVENT_SLOT_GETTER(NetStreamMulticastInfo, ::tolvane::ScriptObject, double, fragmentsReceivedFromIPMulticast, m_fragmentsReceivedFromIPMulticast)

String* NetStreamMulticastInfo::toString(::tolvane::ScriptObject* self, MethodEnv* env)
{
    // As in the constructor, the frame comes first and stays in place while the text is built.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Here every label travels with its own slot, unlike the constructor's bare list: moving a
    // whole pair changes only where it is printed, while a label set beside the wrong slot prints
    // a wrong figure under a valid name. The labels are plain string literals, so renaming a slot
    // does not rename its label. The slots are passed as identifiers and not as values, which
    // leaves the reading to statisticsText.
    return statisticsText(env, self,
                          {
                              {"sendDataBytesPerSecond", slot::m_sendDataBytesPerSecond},
                              {"sendControlBytesPerSecond", slot::m_sendControlBytesPerSecond},
                              {"receiveDataBytesPerSecond", slot::m_receiveDataBytesPerSecond},
                              {"receiveControlBytesPerSecond", slot::m_receiveControlBytesPerSecond},
                              {"bytesPushedToPeers", slot::m_bytesPushedToPeers},
                              {"fragmentsPushedToPeers", slot::m_fragmentsPushedToPeers},
                              {"bytesRequestedByPeers", slot::m_bytesRequestedByPeers},
                              {"fragmentsRequestedByPeers", slot::m_fragmentsRequestedByPeers},
                              {"bytesPushedFromPeers", slot::m_bytesPushedFromPeers},
                              {"fragmentsPushedFromPeers", slot::m_fragmentsPushedFromPeers},
                              {"bytesRequestedFromPeers", slot::m_bytesRequestedFromPeers},
                              {"fragmentsRequestedFromPeers", slot::m_fragmentsRequestedFromPeers},
                              {"sendControlBytesPerSecondToServer", slot::m_sendControlBytesPerSecondToServer},
                              {"receiveDataBytesPerSecondFromServer", slot::m_receiveDataBytesPerSecondFromServer},
                              {"bytesReceivedFromServer", slot::m_bytesReceivedFromServer},
                              {"fragmentsReceivedFromServer", slot::m_fragmentsReceivedFromServer},
                              {"receiveDataBytesPerSecondFromIPMulticast", slot::m_receiveDataBytesPerSecondFromIPMulticast},
                              {"bytesReceivedFromIPMulticast", slot::m_bytesReceivedFromIPMulticast},
                              {"fragmentsReceivedFromIPMulticast", slot::m_fragmentsReceivedFromIPMulticast}});
}

}  // namespace tolvane::aot::api
