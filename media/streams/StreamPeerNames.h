// Helpers of the peer publishing code: the names in status descriptions,
// name comparison, the connection's streams taken for a walk, and the
// peer lists' removal.
#pragma once

#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "player/classic/model/ClassicPlayer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace publishpeer {

// A stored name ("/name") as descriptions show it: without its first
// character, or "NULL" when there is none.
inline std::string describedName(const ZinthString& name)
{
    if (name.length() <= 0 || !name.buffer())
        return "NULL";
    return std::string(name.buffer() + 1);
}

inline bool sameName(const ZinthString& a, const ZinthString& b)
{
    return a.length() > 0 && b.length() > 0 && std::strcmp(a.buffer(), b.buffer()) == 0;
}

inline ScriptAtom textAtom(ClassicPlayer& classic, const char* text)
{
    ScriptAtom value;
    value.setCString(&classic, text ? text : "", classic.currentVersion());
    return value;
}

// The streams of the connection, taken under its lock so that the walk may
// run script (a handler may add or close streams meanwhile).
inline std::vector<NetStream*> streamsOf(NetConnection* connection)
{
    std::vector<NetStream*> streams;
    if (!connection)
        return streams;
    rtmpwire::SectionScope hold(connection->streamsLock);
    for (RtmpStreamServices* entry = connection->streams; entry; entry = entry->nextStream)
        streams.push_back(static_cast<NetStream*>(entry));
    return streams;
}

// Whether the stream is still one of the connection's (script that ran
// during a walk may have closed it).
inline bool isListed(NetConnection* connection, NetStream* stream)
{
    if (!connection)
        return false;
    rtmpwire::SectionScope hold(connection->streamsLock);
    for (RtmpStreamServices* entry = connection->streams; entry; entry = entry->nextStream) {
        if (entry == static_cast<RtmpStreamServices*>(stream))
            return true;
    }
    return false;
}

inline bool removeFrom(std::vector<NetStream*>* list, NetStream* stream, bool keepIndex)
{
    auto found = std::find(list->begin(), list->end(), stream);
    if (found == list->end())
        return false;
    if (keepIndex)
        *found = nullptr;
    else
        list->erase(found);
    return true;
}

}  // namespace publishpeer
