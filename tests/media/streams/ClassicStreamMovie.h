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

#include "host/audio/NullAudioOutput.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "tests/support/coreplayer/MovieCanvas.h"

#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <algorithm>
#include <memory>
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

// A classic stream movie whose one frame shows a video character of the
// given size at the stage's top left: the player's rasteriser draws the
// main display list into a memory canvas of that size, the mixer plays into
// a null device whose buffers the test plays, and the character's node and
// its classic Video object are found.
class ClassicVideoMovieTest : public ClassicStreamMovieTest {
protected:
    ClassicVideoMovieTest(int32_t width, int32_t height, uint16_t frameRate, bool recording)
        : m_width(width), m_height(height), m_frameRate(frameRate), m_recording(recording)
    {
    }
    void SetUp() override
    {
        globals.setSoundOutputFactory([this] {
            auto output = std::make_unique<NullAudioOutput>();
            output->setRecording(m_recording);
            device = output.get();
            return std::unique_ptr<AudioOutput>(std::move(output));
        });
        ASSERT_NO_FATAL_FAILURE(ClassicStreamMovieTest::SetUp());
        ASSERT_TRUE(canvas.attach(player.get(), globals, m_width, m_height));
        coreplayer_test::tickOneFrame(player.get(), clock);
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value())
            if (n->depth >= 0 && n->character && n->character->m_type == SCharacter::kVideo)
                node = n;
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->thread.value(), nullptr);
        video = player->ensureTimelineScriptObject(node->thread.value());
        ASSERT_NE(video, nullptr);
        video->setSecurityContext(own);
        // What the classic Video class's constructor gives its instances.
        video->setKind(kClassicVideoKind);
    }
    void TearDown() override
    {
        canvas.detach();
        ClassicStreamMovieTest::TearDown();
    }
    std::vector<uint8_t> movieBytes() const override
    {
        return classicVideoMovie(static_cast<uint8_t>(version()), 1, static_cast<uint16_t>(m_width),
                                 static_cast<uint16_t>(m_height), m_frameRate);
    }

    NullAudioOutput* device = nullptr;
    coreplayer_test::MovieCanvas canvas;
    SObject* node = nullptr;
    ScriptObject* video = nullptr;

private:
    int32_t m_width;
    int32_t m_height;
    uint16_t m_frameRate;
    bool m_recording;
};
