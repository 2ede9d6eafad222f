// A classic Sound's load (index 13) over loopback HTTP: the request kind by
// its arguments, a refused load's "onLoad" false, and an MP3 with ID3
// version 2.3 and version 1 tags that reaches "onID3" once, "onLoad" true,
// counts its bytes and plays on the null output.
#include "tests/player/core/classic/ClassicSoundMovie.h"
#include "tests/player/core/classic/ClassicLoopbackLoads.h"

#include "host/runloop/RunLoop.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/net/LoopbackHttpServer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace classic_sound_load_test {

using namespace classic_sound_test;
using mediatest::id3Text;

class ClassicSoundLoadTest : public ClassicLoopbackLoads<ClassicSoundMovieTest> {
protected:
    // "onLoad" on the Sound: records its argument as "true"/"false".
    void listenForLoad(ScriptObject* s)
    {
        set(s, "onLoad", ScriptAtom::object(function([this](NativeCallInfo& c) {
                loads.push_back(c.argc > 0 && player->atomToBoolean(c.argv[0]) ? "true" : "false");
                return ScriptAtom::undefined();
            })));
    }
    ScriptPlayer* loadedMovie(ScriptObject* s)
    {
        return classicSoundLoadedMovie(player.get(), classicSoundRecordOf(s));
    }
    // The loaded movie's first frame defines its sound; start plays it on
    // the null output and stop ends it.
    void expectTheLoadedSoundPlays(ScriptObject* s)
    {
        coreplayer_test::tickOneFrame(player.get(), clock);
        ScriptPlayer* m = loadedMovie(s);
        ASSERT_NE(m, nullptr);
        SCharacter* loadedSound = CharacterDictionary::find(m, 1);
        ASSERT_NE(loadedSound, nullptr);
        ASSERT_EQ(loadedSound->m_type, SCharacter::kSound);
        sound(s, 8, {});
        coreplayer_test::tickOneFrame(player.get(), clock);
        PlatformSoundMix* mix = player->existingSoundMix();
        ASSERT_NE(mix, nullptr);
        EXPECT_TRUE(mix->isPlaying(&loadedSound->u.sound));
        sound(s, 6, {});
        EXPECT_FALSE(mix->isPlaying(&loadedSound->u.sound));
    }
    std::vector<std::string> loads;
};

TEST_F(ClassicSoundLoadTest, RequestKindByArgumentsAndARefusedLoad)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/a.mp3", "audio/mpeg", "");
    const struct {
        const char* what;
        std::vector<ScriptAtom> extra;
        uint16_t loadFlags;
    } cases[] = {
        {"one argument: an event sound", {}, ScriptPlayer::kLoadAsEventSound},
        {"second argument true: a streaming sound", {ScriptAtom::boolean(true)},
         ScriptPlayer::kLoadAsEventSound | ScriptPlayer::kLoadAsStreamingSound},
        {"second argument false: an event sound", {ScriptAtom::boolean(false)}, ScriptPlayer::kLoadAsEventSound},
        {"three arguments: an event sound", {ScriptAtom::boolean(true), ScriptAtom::boolean(true)},
         ScriptPlayer::kLoadAsEventSound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptObject* s = newSound();
        s->setSecurityContext(own);
        std::vector<ScriptAtom> args = {str(server.url("/a.mp3").c_str())};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        sound(s, 13, args);
        ClassicSoundRecord* record = classicSoundRecordOf(s);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->soundId, 1);
        EXPECT_GT(record->loadedMovieId, 0);
        // The queue makes the receiving movie.
        static_cast<CorePlayer&>(*player).processLoadResults(false);
        ScriptPlayer* m = loadedMovie(s);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_loadFlags, c.loadFlags);
        // A second load renews the owner id and lets the first movie go.
        const int32_t first = record->loadedMovieId;
        sound(s, 13, args);
        EXPECT_GT(record->loadedMovieId, first);
        EXPECT_EQ(loadedMovie(s), nullptr);
    }
    // A URL the content may not load: "onLoad" false at once.
    ScriptObject* refused = newSound();
    listenForLoad(refused);
    sound(refused, 13, {str("file:///etc/passwd")});
    EXPECT_EQ(loads, (std::vector<std::string>{"false"}));
    // Without an argument nothing is loaded.
    ScriptObject* none = newSound();
    sound(none, 13, {});
    EXPECT_EQ(classicSoundRecordOf(none)->soundId, -1);
}

TEST_F(ClassicSoundLoadTest, AnMp3WithTagsReportsId3OnceLoadsAndPlays)
{
    const std::vector<uint8_t> v2 = [] {
        mediatest::Id3TagSpec spec;
        spec.version = 3;
        spec.frames = {id3Text("TIT2", U"Loaded title"), id3Text("TPE1", U"Loaded artist")};
        return mediatest::writeId3Tag(spec);
    }();
    const std::vector<uint8_t> body =
        concat({v2, mp3Frames(200), id3v1Tag("v1 title", "v1 artist", "v1 album", "2026", "c", 3, 1)});
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/tagged.mp3", "audio/mpeg", std::string(body.begin(), body.end()));

    ScriptObject* s = newSound();
    s->setSecurityContext(own);
    listenForId3(s);
    listenForLoad(s);
    // Before a load there are no byte counts.
    EXPECT_TRUE(sound(s, 14).isUndefined());
    sound(s, 13, {str(server.url("/tagged.mp3").c_str())});
    ASSERT_TRUE(drive([&] { return !loads.empty(); }));
    EXPECT_EQ(loads, (std::vector<std::string>{"true"}));
    EXPECT_EQ(id3Calls, 1);
    const ScriptAtom id3 = sound(s, 32);
    ASSERT_TRUE(id3.isObject());
    EXPECT_EQ(id3Property(id3, "TIT2"), "Loaded title");
    EXPECT_EQ(id3Property(id3, "artist"), "Loaded artist");
    EXPECT_EQ(id3Property(id3, "album"), "v1 album");
    EXPECT_EQ(number(sound(s, 14)), double(body.size()));
    EXPECT_EQ(number(sound(s, 15)), double(body.size()));

    expectTheLoadedSoundPlays(s);
    EXPECT_GT(number(sound(s, 9)), 0);
    EXPECT_EQ(id3Calls, 1);
}

// An MP3 written by lame (a second of a 440 Hz tone) with its version 2.3
// and version 1 tags; empty when lame is missing or fails.
std::vector<uint8_t> lameMp3()
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base == '/' ? base : "/tmp") + "/zinth-lame-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return {};
    const std::string raw = folder + "/tone.raw";
    const std::string mp3 = folder + "/tone.mp3";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < 44100; ++i) {
            const auto sample = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
            out.put(char(sample & 0xFF)).put(char((sample >> 8) & 0xFF));
        }
    }
    const std::string command = "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m m --add-id3v2 "
                                "--tt 'Lame title' --ta 'Lame artist' --tl 'Lame album' --ty 2026 '" +
                                raw + "' '" + mp3 + "' >/dev/null 2>&1";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(mp3, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return bytes;
}

TEST_F(ClassicSoundLoadTest, ALameMp3FromASlowServerReportsId3OnceLoadsAndPlays)
{
    const std::vector<uint8_t> body = lameMp3();
    if (body.empty())
        GTEST_SKIP() << "lame (apt package lame) is not installed: no MP3 to serve";
    // Both tags are there: version 2.3 in front, version 1 at the end.
    ASSERT_GT(body.size(), 10u + 128u);
    ASSERT_EQ(std::string(body.begin(), body.begin() + 3), "ID3");
    ASSERT_EQ(body[3], 3);
    ASSERT_EQ(std::string(body.end() - 128, body.end() - 125), "TAG");

    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer::Response slow;
    slow.headers = {"Content-Type: audio/mpeg"};
    slow.body.assign(body.begin(), body.end());
    slow.pieceBytes = 4096;
    slow.pieceDelayMs = 5;
    server.route("/lame.mp3", slow);

    ScriptObject* s = newSound();
    s->setSecurityContext(own);
    listenForId3(s);
    listenForLoad(s);
    sound(s, 13, {str(server.url("/lame.mp3").c_str())});
    ASSERT_TRUE(drive([&] { return !loads.empty(); }));
    EXPECT_EQ(loads, (std::vector<std::string>{"true"}));
    EXPECT_EQ(id3Calls, 1);
    const ScriptAtom id3 = sound(s, 32);
    ASSERT_TRUE(id3.isObject());
    EXPECT_EQ(id3Property(id3, "songname"), "Lame title");
    EXPECT_EQ(id3Property(id3, "TPE1"), "Lame artist");
    EXPECT_EQ(id3Property(id3, "album"), "Lame album");
    EXPECT_EQ(number(sound(s, 14)), double(body.size()));
    EXPECT_EQ(number(sound(s, 15)), double(body.size()));

    expectTheLoadedSoundPlays(s);
    // A second of sound (lame adds its encoder delay and padding).
    EXPECT_NEAR(number(sound(s, 9)), 1000, 80);
    EXPECT_EQ(id3Calls, 1);
}

// A streaming load: the movie plays its sound as its frames come; a start
// offset moves it to the frame of that time and the position counter
// there, never past the sound's length.
TEST_F(ClassicSoundLoadTest, AStreamingLoadPlaysFromTheFrameOfItsStartOffset)
{
    const std::vector<uint8_t> v2 = [] {
        mediatest::Id3TagSpec spec;
        spec.version = 3;
        spec.frames = {id3Text("TIT2", U"Streamed")};
        return mediatest::writeId3Tag(spec);
    }();
    const std::vector<uint8_t> body = concat({v2, mp3Frames(400)});
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/stream.mp3", "audio/mpeg", std::string(body.begin(), body.end()));

    ScriptObject* s = newSound();
    s->setSecurityContext(own);
    listenForId3(s);
    listenForLoad(s);
    sound(s, 13, {str(server.url("/stream.mp3").c_str()), ScriptAtom::boolean(true)});
    ASSERT_TRUE(drive([&] { return !loads.empty(); }));
    EXPECT_EQ(loads, (std::vector<std::string>{"true"}));
    EXPECT_EQ(id3Calls, 1);
    ScriptPlayer* m = loadedMovie(s);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound, 0);
    ASSERT_GT(m->m_streamFrameDuration, 0);
    ASSERT_GT(m->m_frameCount, 2);
    const double length = number(sound(s, 9));
    EXPECT_NEAR(length, m->m_streamDuration, 1);
    // Half-way in: the frame of that time, the counter there.
    sound(s, 8, {num(length / 2000)});
    const ClassicStreamStart want = classicStreamStart(length / 2000, m->m_streamFrameDuration, m->m_frameCount);
    EXPECT_EQ(m->m_currentFrame, want.frame);
    EXPECT_NE(m->m_flags & ScriptThread::kFlagPlaying, 0);
    EXPECT_NEAR(number(sound(s, 11)), want.position / 44.1, 1);
    // Beyond the end: the last frame that arrived, and the position stays
    // within the length.
    sound(s, 8, {num(length)});
    EXPECT_GE(m->m_currentFrame, m->m_framesLoaded - 1);
    EXPECT_LT(m->m_currentFrame, m->m_frameCount);
    EXPECT_LE(number(sound(s, 11)), std::trunc(length + 0.5));
}

}  // namespace classic_sound_load_test
