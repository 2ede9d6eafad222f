// Peer streams in one process for the publishing tests: a loopback peer
// layer (the unconnected list, group operations that record their calls
// and succeed for a stream with a group stream), a send flow the test can
// stall, streams that record their raised status events, and readers of
// what a stream's channels carry (the loopback "send flow" to the far
// side). The layer outlives the connection's streams.
#pragma once

#include "tests/media/streams/PlaybackFixture.h"

#include "media/streams/StreamPeerLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace streamtest {

class LoopbackFlow final : public PeerSendFlow {
public:
    bool isWritable() const override { return writable; }
    bool writable = true;
};

class LoopbackPeerLayer final : public StreamPeerLayer {
public:
    bool publishGroupStream(NetStream* stream, const char* name) override
    {
        calls.push_back(std::string("publish ") + name);
        return stream->groupStream != nullptr && accept;
    }
    void unpublishGroupStream(NetStream*) override { calls.emplace_back("unpublish"); }
    bool playGroupStream(NetStream* stream, const char* name) override
    {
        calls.push_back(std::string("play ") + name);
        return stream->groupStream != nullptr && accept;
    }
    void stopGroupPlay(NetStream*) override { calls.emplace_back("stop"); }
    bool accept = true;
    std::vector<std::string> calls;
};

// A stream whose raised status events are kept as "code|description".
class PeerStream final : public NetStream {
public:
    using NetStream::NetStream;
    void postStatusEvent(const char* code, const char* level, const char* description, const char*) override
    {
        std::string text = std::string(code) + "|" + level;
        if (description)
            text += std::string("|") + description;
        raised.push_back(text);
    }
    std::vector<std::string> raised;
    LoopbackFlow videoFlow;
};

class PeerFixture : public PlaybackFixture {
protected:
    PeerStream* newPeerStream()
    {
        auto* stream = new PeerStream(players.get(), connection, nullptr);
        connection->addStream(stream);
        stream->peerLayer = &layer;
        ScriptObject* object = classic->newScriptObject(0);
        classic->keep(object);
        stream->classicObject = object;
        // The natives find the stream through its object.
        object->setKind(NetStream::kKindNetStream);
        object->setNativeData(reinterpret_cast<uintptr_t>(static_cast<NetStream*>(stream)));
        stream->channels[NetStream::kChannelVideo].peerFlow = static_cast<PeerSendFlow*>(&stream->videoFlow);
        return stream;
    }
    // A peer publisher of name whose client answers onPeerConnect with
    // accept (undefined when it has no answer).
    PeerStream* publisher(const char* name, const bool* accept = nullptr)
    {
        PeerStream* stream = newPeerStream();
        stream->peerPublisher = 1;
        stream->mode = NetStream::kModePublishingStream;
        stream->publishName = name;
        stream->serverStreamId = 1;
        if (accept) {
            const bool answer = *accept;
            ScriptObject* handler = classic->newFunction([answer](NativeCallInfo& info) {
                info.result = ScriptAtom::boolean(answer);
            });
            stream->classicObject->setVariableByCString("onPeerConnect", ScriptAtom::object(handler), 0);
        }
        return stream;
    }
    PeerStream* subscriber()
    {
        PeerStream* stream = newPeerStream();
        stream->serverStreamId = ++nextId;
        layer.unconnectedPeerStreams.push_back(stream);
        return stream;
    }
    WKMessage* commandMessage(const std::vector<ScriptAtom>& values)
    {
        WKScriptVariableParser writer(classic.get(), false);
        for (ScriptAtom value : values) {
            RCScriptAtom v;
            v = value;
            writer.serializeAtomAndReset(&v, false);
        }
        WKMessage* message = WKMessage::create(writer.length() + 1);
        if (writer.length() > 0)
            std::memcpy(message->data(), writer.buffer(), writer.length());
        message->setDataSize(writer.length());
        message->setType(20);
        return message;
    }
    // A subscriber's command: name, id 0, null, then the arguments.
    void say(NetStream* stream, const char* name, std::vector<ScriptAtom> arguments = {})
    {
        std::vector<ScriptAtom> values{str(name), number(0), ScriptAtom::null()};
        values.insert(values.end(), arguments.begin(), arguments.end());
        stream->handleCommand(commandMessage(values));
    }
    // What the stream's data channel carries, taken off it: status as
    // "code|level|description", sample access as "access a v", stream
    // begin as "begin id".
    std::vector<std::string> taken(NetStream* stream)
    {
        std::vector<std::string> out;
        RtmpStreamChannel& channel = stream->channels[NetStream::kChannelData];
        while (WKMessage* m = RtmpStreamChannel::takeFirst(&channel.outgoing, false)) {
            if (m->type() == 4) {
                out.push_back("begin " + std::to_string(streammedia::readBigEndian(m->data() + 2, 4)));
                deleteMessage(m);
                continue;
            }
            const uint32_t skip = (m->type() == 17 || m->type() == 15) ? 1 : 0;
            WKScriptVariableParser reader(m->data() + skip, m->dataSize() - skip, classic.get(), false);
            std::vector<RCScriptAtom> values(8);
            int n = 0;
            while (n < 8 && reader.remaining() > 0 && !reader.error())
                reader.serializeAtomAndReset(&values[n++], false);
            const std::string name = n ? classic->text(values[0].atom()) : "";
            if (name == "onStatus" && n >= 4) {
                ScriptObject* info = values[3].atom().toScriptObject();
                std::string text = property(info, "code") + "|" + property(info, "level");
                if (property(info, "description") != "<absent>")
                    text += "|" + property(info, "description");
                out.push_back(text);
            } else if (name == "|RtmpSampleAccess" && n >= 3) {
                out.push_back("access " + classic->text(values[1].atom()) + " " + classic->text(values[2].atom()));
            } else {
                out.push_back("other " + name);
            }
            deleteMessage(m);
        }
        return out;
    }
    // The time stamps of the media queued on a channel, taken off it.
    std::vector<uint32_t> media(NetStream* stream, int kind)
    {
        std::vector<uint32_t> times;
        RtmpStreamChannel& channel = stream->channels[kind];
        while (WKMessage* m = RtmpStreamChannel::takeFirst(&channel.outgoing, false)) {
            times.push_back(m->timestamp());
            deleteMessage(m);
        }
        return times;
    }
    // Method 202 from script: the command with its own arguments.
    void script(NetStream* stream, const char* name, std::vector<ScriptAtom> arguments)
    {
        std::vector<ScriptAtom> args{ScriptAtom::object(stream->classicObject), str(name), ScriptAtom::null()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        call(nullptr, NetStream::kCommand, args);
    }
    bool listed(const std::vector<NetStream*>& list, NetStream* stream)
    {
        return std::find(list.begin(), list.end(), stream) != list.end();
    }
    std::string property(ScriptObject* object, const char* name)
    {
        if (!object)
            return "<none>";
        ScriptVariable* record = object->findVariableByCString(name);
        return record ? classic->text(record->m_value.atom()) : "<absent>";
    }

    LoopbackPeerLayer layer;
    uint32_t nextId = 10;
};

}  // namespace streamtest
