// A classic movie's NetStream on a NetConnection made to null, on the
// headless core player with its own URL loader. The movie makes its objects
// through the classic globals and the natives of row 2101 as the classic
// NetStream class does; every "onStatus" records its code, and the stream
// object's handlers record their calls in one list of events ("onStatus
// <code>", "<handler>"). The movie's version is 10 (data generation mode
// needs it).
#pragma once

#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/player/core/classic/ClassicLoopbackLoads.h"

#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"

#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <algorithm>
#include <string>
#include <vector>

// A movie whose one frame places a video character of the given size at
// the stage's top left (depth 1, named "vid") and stops.
inline std::vector<uint8_t> classicVideoMovie(uint8_t version, uint16_t id, uint16_t width, uint16_t height,
                                              uint16_t frameRate)
{
    static constexpr uint8_t kActions[] = {0x96, 0x06, 0x00, 0x00, 'd', 'o', 'n', 'e', 0x00, 0x26, 0x07, 0x00};
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(frameRate);
    b.frameRect({0, 400 * 20, 0, 300 * 20, {}});
    swftest::DefineVideoStream video;
    video.id = id;
    video.width = width;
    video.height = height;
    b.add(swftest::defineVideoStream(video));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = id;
    place.matrix = swftest::Matrix{};
    place.name = "vid";
    b.add(swftest::placeObject2(place));
    b.add(swftest::doAction(kActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicStreamMovieTest : public ClassicLoopbackLoads<ClassicNativesMovieTest> {
protected:
    int version() const override { return 10; }
    ScriptObject* recorder(std::vector<std::string>* into)
    {
        return function([this, into](NativeCallInfo& c) {
            const std::string code = c.argc ? text(get(c.argv[0].toScriptObject(), "code")) : "<none>";
            into->push_back(code);
            events.push_back("onStatus " + code);
            return ScriptAtom::undefined();
        });
    }
    // A handler of the stream object that records its name as an event.
    void recordHandler(ScriptObject* object, const char* name)
    {
        const std::string event = name;
        set(object, name, ScriptAtom::object(function([this, event](NativeCallInfo&) {
                events.push_back(event);
                return ScriptAtom::undefined();
            })));
    }
    // nc = new NetConnection(); nc.connect(null); new NetStream(nc).
    NetStream* newNullStream(ScriptObject** madeObject)
    {
        ScriptObject* nc = construct(get(global, "NetConnection"), {}).toScriptObject();
        if (!nc)
            return nullptr;
        nc->setSecurityContext(own);
        invoke(nc, "connect", {ScriptAtom::null()});
        ScriptObject* object = newObject();
        object->setSecurityContext(own);
        set(object, "onStatus", ScriptAtom::object(recorder(&codes)));
        native(2101, NetStream::kConstructor, nullptr, {ScriptAtom::object(object), ScriptAtom::object(nc)});
        *madeObject = object;
        return object->info() ? reinterpret_cast<NetStream*>(object->info()->nativeData) : nullptr;
    }
    ScriptAtom command(ScriptObject* object, const char* name, std::vector<ScriptAtom> values)
    {
        std::vector<ScriptAtom> args{ScriptAtom::object(object), str(name), ScriptAtom::null()};
        args.insert(args.end(), values.begin(), values.end());
        return native(2101, NetStream::kCommand, nullptr, args);
    }
    bool heard(const char* code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
    // The player's tick: the loads, and the connections' service pass.
    bool playUntil(const char* code)
    {
        return drive(
            [&] {
                if (player->netConnectionList())
                    NetConnection::serviceAll(player.get(), &player->netConnectionList(), &work, &connections);
                return heard(code);
            },
            false);
    }
    std::vector<std::string> codes;
    std::vector<std::string> events;
    bool work = false;
    bool connections = false;
};
