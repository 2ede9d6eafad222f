// The compiled NetStreamInfo: a snapshot of a stream's quality of service,
// made by the natives with twenty Numbers in field order. Its text names the
// round-trip time "srtt" and lists the buffer lengths before the buffer byte
// lengths, unlike the field order.
#include "library/api/net/StatisticsRecord.h"

namespace tolvane::aot::api {

// Twenty parameters of the same type follow one another, so a swapped pair compiles without a
// warning. The three buffer byte lengths come before the three buffer lengths here, which is easy
// to confuse with the order in toString.
Atom NetStreamInfo::iinit(::tolvane::ScriptObject* self, double currentBytesPerSecond, double byteCount, double maxBytesPerSecond, double audioBytesPerSecond, double audioByteCount, double videoBytesPerSecond, double videoByteCount, double dataBytesPerSecond, double dataByteCount, double playbackBytesPerSecond, double droppedFrames, double audioBufferByteLength, double videoBufferByteLength, double dataBufferByteLength, double audioBufferLength, double videoBufferLength, double dataBufferLength, double SRTT, double audioLossRate, double videoLossRate, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Position alone decides where a value is stored. Places 12 to 14 are the byte lengths for
    // audio, video and data, places 15 to 17 the buffer lengths in the same order, and place 18
    // the round-trip time. The order must stay in step with the slot layout and not with the
    // printed text.
    storeStatistics(env, self, {currentBytesPerSecond, byteCount, maxBytesPerSecond, audioBytesPerSecond, audioByteCount, videoBytesPerSecond, videoByteCount, dataBytesPerSecond, dataByteCount, playbackBytesPerSecond, droppedFrames, audioBufferByteLength, videoBufferByteLength, dataBufferByteLength, audioBufferLength, videoBufferLength, dataBufferLength, SRTT, audioLossRate, videoLossRate});
    return kUndefinedAtom;
}

// The getters read the stored slots, so the values stay those of the moment the snapshot was made;
// they do not ask the stream again. Their order has no effect, because each names its slot. For
// the round-trip time the property is SRTT while the slot is m_srtt, so the slot's name cannot
// simply be derived from the property's.
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, currentBytesPerSecond, m_currentBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, byteCount, m_byteCount)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, maxBytesPerSecond, m_maxBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, audioBytesPerSecond, m_audioBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, audioByteCount, m_audioByteCount)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, videoBytesPerSecond, m_videoBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, videoByteCount, m_videoByteCount)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, dataBytesPerSecond, m_dataBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, dataByteCount, m_dataByteCount)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, playbackBytesPerSecond, m_playbackBytesPerSecond)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, droppedFrames, m_droppedFrames)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, audioBufferByteLength, m_audioBufferByteLength)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, videoBufferByteLength, m_videoBufferByteLength)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, dataBufferByteLength, m_dataBufferByteLength)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, audioBufferLength, m_audioBufferLength)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, videoBufferLength, m_videoBufferLength)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, dataBufferLength, m_dataBufferLength)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, SRTT, m_srtt)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, audioLossRate, m_audioLossRate)
ZINTH_EVENT_SLOT_GETTER(NetStreamInfo, ::tolvane::ScriptObject, double, videoLossRate, m_videoLossRate)

String* NetStreamInfo::toString(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Each label carries its own slot, so the text can have an order of its own without touching
    // how the values are stored. Here the buffer lengths take places 12 to 14 and the byte lengths
    // 15 to 17, the reverse of the constructor. Sorting this list into field order would change
    // the text that scripts see. A new statistic has to be added to the constructor, the getters
    // and this list, since none of them is derived from another.
    return statisticsText(env, self,
                          {
                              {"currentBytesPerSecond", slot::m_currentBytesPerSecond},
                              {"byteCount", slot::m_byteCount},
                              {"maxBytesPerSecond", slot::m_maxBytesPerSecond},
                              {"audioBytesPerSecond", slot::m_audioBytesPerSecond},
                              {"audioByteCount", slot::m_audioByteCount},
                              {"videoBytesPerSecond", slot::m_videoBytesPerSecond},
                              {"videoByteCount", slot::m_videoByteCount},
                              {"dataBytesPerSecond", slot::m_dataBytesPerSecond},
                              {"dataByteCount", slot::m_dataByteCount},
                              {"playbackBytesPerSecond", slot::m_playbackBytesPerSecond},
                              {"droppedFrames", slot::m_droppedFrames},
                              {"audioBufferLength", slot::m_audioBufferLength},
                              {"videoBufferLength", slot::m_videoBufferLength},
                              {"dataBufferLength", slot::m_dataBufferLength},
                              {"audioBufferByteLength", slot::m_audioBufferByteLength},
                              {"videoBufferByteLength", slot::m_videoBufferByteLength},
                              {"dataBufferByteLength", slot::m_dataBufferByteLength},
                              {"srtt", slot::m_srtt},
                              {"audioLossRate", slot::m_audioLossRate},
                              {"videoLossRate", slot::m_videoLossRate}});
}

}  // namespace tolvane::aot::api
