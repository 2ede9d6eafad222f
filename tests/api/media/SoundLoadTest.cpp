// Sounds loaded over URLs from a loopback server: an MP3 that ffmpeg writes
// with ID3v2.4 and ID3v1.1 tags loaded, heard and extracted beside
// libavcodec's decoder; the load's events in order; the id3 object of both
// tag versions (a table); url and isURLInaccessible for the same site, for
// another site and after a redirect; the loader context's values through
// the compiled constructor; digests, closes, second loads and a server
// that fails; random bytes, megabyte tags and 0xFF floods through the
// stream's steps in random splits within a time bound; and 32 sounds
// loading, playing and closing at random while the collector runs.
#include "tests/api/media/SoundFixture.h"

#include "api/media/SoundURLStream.h"
#include "api/net/URLRequestObject.h"
#include "host/runloop/RunLoop.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityDomain.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/coreplayer/DriveLoads.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace sound_load_test {

using namespace sound_fixture;
using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;
using tolvane::SoundURLStream;

constexpr const char* kEventTypes[] = {"open", "progress", "id3", "complete", "ioError", "securityError"};

std::string text(tolvane::String* s)
{
    return s ? tolvane::StringUtf8Buffer(s).c_str() : "(null)";
}

// A temporary folder, removed with its files.
struct TempFolder {
    TempFolder()
    {
        char name[] = "/tmp/zinth-soundload-XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 128-byte ID3v1 tag; with track set, version 1.1 (byte 125 zero).
std::vector<uint8_t> id3v1Tag(const std::string& title, const std::string& comment, int track, uint8_t genre)
{
    std::vector<uint8_t> tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    auto put = [&](size_t at, const std::string& value, size_t room) {
        std::memcpy(tag.data() + at, value.data(), std::min(value.size(), room));
    };
    put(3, title, 30);
    put(33, "Artist One", 30);
    put(63, "Album   ", 30);
    put(93, "1999", 4);
    put(97, comment, track >= 0 ? 28 : 30);
    if (track >= 0) {
        tag[125] = 0;
        tag[126] = static_cast<uint8_t>(track);
    }
    tag[127] = genre;
    return tag;
}

class SoundLoadTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Sounds of the class load over URLs: no linked character.
        table()->unbindCharacter(character.get());
        ASSERT_TRUE(server.isListening());
        m_contextRoot = std::make_unique<Krgc::GCRoot>(gc, &loopContext, sizeof loopContext);
        loopContext = remoteContext("http://127.0.0.1:" + std::to_string(server.port()) + "/movie.swf");
        rooted.otherCode = codeContext(loopContext);
        requestClass = classNamed("zinth.net.URLRequest");
        ASSERT_NE(requestClass, nullptr);
        keep(requestClass);
        record = [this](tolvane::EventObject* e) {
            auto* target = dynamic_cast<SoundObject*>(tolvane::atomToObject(e->get_target()));
            std::string line = text(e->get_type());
            if (line == "ioError" || line == "securityError") {
                const std::string said =
                    text(core->atomToString(toplevel->getPublicProperty(e, "text")));
                const size_t mark = said.find('#');
                line += " " + (mark == std::string::npos ? said : said.substr(mark + 1, 4));
            }
            events[target].push_back(line);
            if (onEvent)
                onEvent(target, line);
        };
        listener = tolvane::TestListener::make(toplevel, &record);
        keep(listener);
    }
    void TearDown() override
    {
        // The transfers go before the Sounds they report to.
        if (player) {
            ::ASyncManager* manager = player->asyncManager();
            std::vector<SoundURLStream*> streams;
            for (NetworkASync* client = manager->firstClient(); client; client = client->next()) {
                if (auto* stream = dynamic_cast<SoundURLStream*>(client))
                    streams.push_back(stream);
            }
            for (SoundURLStream* stream : streams)
                stream->detach();
            manager->deleteFinishedClients(nullptr);
        }
        onEvent = nullptr;
        tolvane::TestListener::behaviours().clear();
        m_contextRoot.reset();
        SoundFixture::TearDown();
    }

    // A context of the URL in the remote sandbox.
    SecurityContext* remoteContext(const std::string& movieUrl)
    {
        UrlResolution url;
        url.set(movieUrl.c_str(), nullptr, false);
        auto* context = new (gc) SecurityContext(&player->securityContextTable(), nullptr, url, 10, true, false, nullptr, nullptr);
        auto* sandbox =
            new (gc) SecurityDomain(&player->securityContextTable(), kSandboxRemote, context->url(), true);
        player->securityContextTable().appendDomain(sandbox);
        context->setDomains(sandbox, nullptr);
        return context;
    }

    // Runs body as the loopback site's code (rooted.otherCode); the error id.
    int32_t runHere(const std::function<void()>& body) { return run(body, true); }

    tolvane::URLRequestObject* requestFor(const std::string& url)
    {
        tolvane::URLRequestObject* made = nullptr;
        EXPECT_EQ(runHere([&] {
            Atom argv[] = {requestClass->toAtom(), str(url.c_str())->toAtom()};
            made = static_cast<tolvane::URLRequestObject*>(tolvane::atomToObject(requestClass->construct(1, argv)));
        }), 0);
        keep(made);
        return made;
    }
    // A Sound made by the loopback site's code, every load event recorded;
    // with a request, its compiled constructor loads it.
    SoundObject* newLoadingSound(tolvane::URLRequestObject* request, bool hold = true, bool otherSite = false)
    {
        SoundObject* made = nullptr;
        const int32_t raised = run([&] {
            Atom argv[2] = {soundClass->toAtom(), request ? request->toAtom() : tolvane::kNullObjectAtom};
            made = static_cast<SoundObject*>(tolvane::atomToObject(soundClass->construct(1, argv)));
        }, !otherSite);
        EXPECT_EQ(raised, 0);
        if (!made)
            return nullptr;
        if (hold)
            keep(made);
        for (const char* type : kEventTypes)
            EXPECT_EQ(runHere([&] { made->addEventListener(str(type), listener, false, 0, false); }), 0);
        return made;
    }
    // Turns the main run loop and the player's message manager until the
    // condition holds; false after the limit.
    bool drive(const std::function<bool()>& done, int seconds = 60)
    {
        return coreplayer_test::driveLoads(player.get(), done, seconds);
    }
    bool ended(SoundObject* sound) const
    {
        const auto found = events.find(sound);
        if (found == events.end())
            return false;
        for (const std::string& e : found->second) {
            if (e == "complete" || e.rfind("ioError", 0) == 0 || e.rfind("securityError", 0) == 0)
                return true;
        }
        return false;
    }
    // The events of a sound with "progress" runs written once.
    std::vector<std::string> folded(SoundObject* sound) const
    {
        std::vector<std::string> out;
        const auto found = events.find(sound);
        if (found == events.end())
            return out;
        for (const std::string& e : found->second) {
            if (e == "progress" && !out.empty() && out.back() == "progress")
                continue;
            out.push_back(e);
        }
        return out;
    }
    // Serves the file as MP3 in pieces of the size, a pause after each.
    void serveInPieces(const std::string& path, const std::vector<uint8_t>& file, size_t pieceBytes, int delayMs)
    {
        LoopbackHttpServer::Response answer;
        answer.headers = {"Content-Type: audio/mpeg"};
        answer.body = std::string(file.begin(), file.end());
        answer.pieceBytes = pieceBytes;
        answer.pieceDelayMs = delayMs;
        server.route(path, answer);
    }
    std::string property(tolvane::ScriptObject* object, const char* name)
    {
        const Atom value = toplevel->getPublicProperty(object, name);
        if (tolvane::atomKind(value) != tolvane::kStringType)
            return "(none)";
        return text(core->atomToString(value));
    }

    LoopbackHttpServer server;
    SecurityContext* loopContext = nullptr;
    ClassClosure* requestClass = nullptr;
    tolvane::TestListener::Behaviour record;
    tolvane::TestListener* listener = nullptr;
    std::map<SoundObject*, std::vector<std::string>> events;
    std::function<void(SoundObject*, const std::string&)> onEvent;

private:
    std::unique_ptr<Krgc::GCRoot> m_contextRoot;
};

// A Sound made without a request, of a class linked to no sound: nothing to
// play or close, no URL, and nothing hidden from the code that made it; to
// code of another site (no access to the maker's sandbox) it is
// inaccessible only after a redirect, which it never had.
TEST_F(SoundLoadTest, ASoundWithoutARequestHasNoUrlAndIsAccessibleToItsMaker)
{
    SoundObject* sound = newLoadingSound(nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->loading());
    EXPECT_EQ(sound->stream(), nullptr);
    double length = -1;
    std::string url;
    bool inaccessible = true;
    ASSERT_EQ(runHere([&] {
        length = sound->get_length();
        url = text(sound->get_url());
        inaccessible = sound->get_isURLInaccessible();
    }), 0);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(url, "(null)");
    EXPECT_FALSE(inaccessible);
    EXPECT_EQ(runHere([&] { sound->play(0, 0, nullptr); }), SoundObject::kInvalidSound);
    EXPECT_EQ(runHere([&] { sound->close(); }), SoundObject::kNoStreamOpened);
    // The other site's code: refused access, not redirected.
    inaccessible = true;
    ASSERT_EQ(run([&] { inaccessible = sound->get_isURLInaccessible(); }), 0);
    EXPECT_FALSE(inaccessible);
    EXPECT_NE(run([&] { sound->get_id3(); }), 0) << "id3 across sandboxes raises";
    // With no code running there is no context to decide with.
    EXPECT_TRUE(sound->get_isURLInaccessible());
}

// ffmpeg's MP3 of ten seconds of 440 Hz with an ID3v2.4 tag (title, artist,
// comment, track) and an ID3v1.1 tag; empty when ffmpeg is missing.
std::vector<uint8_t> ffmpegToneFile(const std::string& folder)
{
    const std::string out = folder + "/tone.mp3";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=10:sample_rate=44100 "
        "-ac 2 -c:a libmp3lame -b:a 128k -metadata title='Loopback Tone' -metadata artist='Zinth Tests' "
        "-metadata track=7 -id3v2_version 4 -write_id3v1 1 '" +
        out + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return readFile(out);
}

TEST_F(SoundLoadTest, AnFfmpegFileLoadsWithItsTagsPlaysAndExtractsAsLibavcodecDecodesIt)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::vector<uint8_t> file = ffmpegToneFile(folder.path);
    ASSERT_GT(file.size(), 100000u);
    ASSERT_EQ(std::memcmp(file.data(), "ID3\x04", 4), 0);
    ASSERT_EQ(std::memcmp(file.data() + file.size() - 128, "TAG", 3), 0);
    server.serve("/tone.mp3", "audio/mpeg", std::string(file.begin(), file.end()));

    // new Sound(request): the compiled load hands the native the default
    // loader context's values (checkPolicyFile false, 1000 ms).
    const std::string url = server.url("/tone.mp3");
    SoundObject* sound = newLoadingSound(requestFor(url));
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->checkPolicyFile());
    EXPECT_EQ(sound->bufferTime(), 1000.0);
    EXPECT_TRUE(sound->get_isBuffering());
    EXPECT_TRUE(sound->loading());
    ASSERT_TRUE(drive([&] { return ended(sound); }));

    const std::vector<std::string> heard = folded(sound);
    ASSERT_GE(heard.size(), 5u);
    EXPECT_EQ(heard.front(), "open");
    EXPECT_EQ(heard[1], "progress");
    EXPECT_EQ(heard[heard.size() - 2], "id3") << "the ID3v1 tag at the end";
    EXPECT_EQ(heard.back(), "complete");
    EXPECT_NE(std::find(heard.begin() + 1, heard.end() - 2, "id3"), heard.end() - 2) << "the ID3v2.4 tag";
    EXPECT_EQ(sound->get_bytesLoaded(), file.size());
    EXPECT_EQ(sound->get_bytesTotal(), static_cast<int32_t>(file.size()));
    EXPECT_GT(sound->dataStart(), 10);
    EXPECT_EQ(sound->fileRate(), 44100);

    std::string heardUrl;
    bool inaccessible = true;
    double length = 0;
    tolvane::ScriptObject* info = nullptr;
    ASSERT_EQ(runHere([&] {
        heardUrl = text(sound->get_url());
        inaccessible = sound->get_isURLInaccessible();
        length = sound->get_length();
        info = sound->get_id3();
    }), 0);
    keep(info);
    EXPECT_EQ(heardUrl, url);
    EXPECT_FALSE(inaccessible);
    EXPECT_NEAR(length, 10000.0, 60.0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(property(info, "songName"), "Loopback Tone");
    EXPECT_EQ(property(info, "TIT2"), "Loopback Tone");
    EXPECT_EQ(property(info, "artist"), "Zinth Tests");
    EXPECT_EQ(property(info, "track"), "7");

    // extract gives what libavcodec's decoder gives for the same bytes.
    tolvane::ByteArrayObject* out = newByteArray();
    double written = 0;
    ASSERT_EQ(runHere([&] { written = sound->extract(out, 44100.0 * 4, 0); }), 0);
    ASSERT_EQ(written, 44100.0 * 4);
    tolvane::ByteArray& bytes = out->byteArray();
    bytes.setPosition(0);
    std::vector<int16_t> ours;
    for (uint32_t i = 0; i < 2 * 44100 * 4; ++i)
        ours.push_back(static_cast<int16_t>(std::lrint(std::clamp(bytes.readFloat() * 32768.0, -32768.0, 32767.0))));
    const std::vector<uint8_t> audio(file.begin() + sound->dataStart(), file.end() - 128);
    const std::vector<int16_t> peer = soundtest::decodeMp3WithLibavcodec(audio, "mp3float");
    ASSERT_GE(peer.size(), ours.size());
    // The two decoders may start a few frames apart (encoder delay): the
    // offset with the smallest difference over the second second is used.
    int best = 0;
    double bestError = 1e300;
    for (int offset = -2400; offset <= 2400; ++offset) {
        double error = 0;
        for (size_t i = 44100; i < 44100 + 4096; i += 7) {
            const int64_t j = static_cast<int64_t>(i) + offset;
            error += std::abs(ours[2 * i] - peer[static_cast<size_t>(2 * j)]);
        }
        if (error < bestError) {
            bestError = error;
            best = offset;
        }
    }
    int maxDifference = 0;
    for (size_t i = 4096; i + 4096 < ours.size() / 2; ++i) {
        for (int side = 0; side < 2; ++side)
            maxDifference = std::max(maxDifference, std::abs(ours[2 * i + side] -
                                                             peer[static_cast<size_t>(2 * (int64_t(i) + best) + side)]));
    }
    EXPECT_LE(maxDifference, 1) << "offset " << best;

    // Played on the null output: the recording follows the tone.
    SoundChannelObject* channel = play(sound);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(device, nullptr);
    for (int i = 0; i < 40; ++i) {
        player->serviceSoundMix();
        device->playBuffers(1);
    }
    const std::vector<int16_t> recorded = recording();
    size_t start = 0;
    while (start < recorded.size() / 2 && std::abs(recorded[2 * start]) < 200)
        ++start;
    ASSERT_LT(start + 44100, recorded.size() / 2) << "nothing sounded";
    const size_t from = start + 4096;
    const size_t frames = 22050;
    double best440 = 0;
    for (int phase = 0; phase < 100; ++phase) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double x = recorded[2 * (from + i)];
            const double y = std::sin(2 * std::numbers::pi * (440.0 * double(i) / 44100.0 + phase / 100.0));
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        best440 = std::max(best440, xy / std::sqrt(xx * yy));
    }
    EXPECT_GE(best440, 0.9);
}

// A frame of MPEG-1 layer III at 44.1 kHz, 128 kbit/s.
std::vector<uint8_t> mp3Frames(size_t count)
{
    return mediatest::writeMp3Frames(mediatest::Mp3Frame{}, count);
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A COMM frame: Latin-1, language "eng", an empty description, the text.
mediatest::Id3Frame commentFrame(const std::string& comment)
{
    mediatest::Id3Frame frame{"COMM", {0, 'e', 'n', 'g', 0}};
    frame.payload.insert(frame.payload.end(), comment.begin(), comment.end());
    return frame;
}

// The events of a load, step by step as the stream takes them: a whole
// ID3v2.3 or later tag before the first frame header raises "id3" on the
// block that completes it (again on later blocks while no frame is found),
// a version 2.2 tag or a tag still arriving raises none, and an ID3v1 tag
// raises one more at the end.
TEST_F(SoundLoadTest, TheLoadsEventsFollowTheTagsAsTheirBytesArrive)
{
    const std::vector<mediatest::Id3Frame> frames = {mediatest::id3TextFrame("TIT2", "Title")};
    const std::vector<uint8_t> v24 = mediatest::writeId3v2(frames, 4, 64);
    std::vector<uint8_t> v22 = v24;
    v22[3] = 2;
    const std::vector<uint8_t> audio = mp3Frames(8);
    const std::vector<uint8_t> v1 = id3v1Tag("Title", "", 1, 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<size_t> blocks;  // sizes; the rest in one last block
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"whole 2.4 tag and audio in the first block", joined({v24, audio}), {v24.size() + 10},
         {"open", "progress", "id3", "progress", "progress", "complete"}},
        {"the tag cut in two", joined({v24, audio}), {20},
         {"open", "progress", "progress", "id3", "progress", "complete"}},
        {"a whole tag, no frame yet, then junk", joined({v24, std::vector<uint8_t>(40, 0x11), audio}),
         {v24.size(), 20},
         {"open", "progress", "id3", "progress", "id3", "progress", "id3", "progress", "complete"}},
        {"a 2.2 tag raises nothing", joined({v22, audio}), {v22.size() + 10},
         {"open", "progress", "progress", "progress", "complete"}},
        {"an ID3v1 tag at the end", joined({audio, v1}), {100},
         {"open", "progress", "progress", "progress", "id3", "complete"}},
        {"no tag", audio, {3}, {"open", "progress", "progress", "progress", "complete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundObject* sound = newLoadingSound(nullptr);
        ASSERT_NE(sound, nullptr);
        sound->beginLoad(false, 1000);
        ASSERT_EQ(runHere([&] {
            sound->onStreamOpen();
            sound->onStreamLength(static_cast<int32_t>(c.file.size()));
            size_t at = 0;
            for (size_t size : c.blocks) {
                sound->onStreamData(c.file.data() + at, static_cast<int32_t>(size));
                at += size;
            }
            sound->onStreamData(c.file.data() + at, static_cast<int32_t>(c.file.size() - at));
            sound->finishLoad();
        }), 0);
        EXPECT_EQ(events[sound], c.expected);
        EXPECT_EQ(sound->get_bytesLoaded(), c.file.size());
        EXPECT_EQ(sound->fileRate(), 44100);
        events.erase(sound);
    }
}

// The id3 object: ID3v1 and v1.1 fields at their offsets, trimmed; ID3v2
// text frames under their own names and the common ones, every comment in
// the array "COMM"; v2 values over v1 values; a load not yet complete has
// no v1 fields (the declared fields stay null).
TEST_F(SoundLoadTest, Id3ReadsVersionOneFieldsAndThenVersionTwoFrames)
{
    const std::string comment28 = "A comment of 28 characters!!";
    ASSERT_EQ(comment28.size(), 28u);
    const std::string comment30 = "Thirty characters of comment!!";
    ASSERT_EQ(comment30.size(), 30u);
    const std::vector<uint8_t> audio = mp3Frames(6);
    const std::vector<mediatest::Id3Frame> titleAndComment = {mediatest::id3TextFrame("TIT2", "Tagged Title"),
                                                              commentFrame("hello")};
    const std::vector<mediatest::Id3Frame> several = {
        mediatest::id3TextFrame("TIT2", "Second Title"), mediatest::id3TextFrame("TPE1", "Second Artist"),
        mediatest::id3TextFrame("TXXX", "x"), commentFrame("one"), commentFrame("two")};
    using Fields = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool complete;
        Fields fields;
        std::vector<std::string> comments;  // the array "COMM"
    };
    const std::vector<Case> cases = {
        {"v1.1", joined({audio, id3v1Tag("Song  \t", comment28, 7, 17)}), true,
         {{"songName", "Song"}, {"artist", "Artist One"}, {"album", "Album"}, {"year", "1999"},
          {"comment", comment28}, {"track", "7"}, {"genre", "17"}},
         {}},
        {"v1.0", joined({audio, id3v1Tag("Song", comment30, -1, 255)}), true,
         {{"songName", "Song"}, {"comment", comment30}, {"track", "null"}, {"genre", "255"}},
         {}},
        {"v1 of a load still arriving", joined({audio, id3v1Tag("Song", "", 7, 1)}), false,
         {{"songName", "null"}, {"genre", "null"}},
         {}},
        {"v2 TIT2 and COMM", joined({mediatest::writeId3v2(titleAndComment, 4), audio}), true,
         {{"songName", "Tagged Title"}, {"TIT2", "Tagged Title"}, {"comment", "hello"}, {"artist", "null"}},
         {"hello"}},
        {"v2 over v1", joined({mediatest::writeId3v2(several, 3), audio, id3v1Tag("Old", "", 2, 9)}), true,
         {{"songName", "Second Title"}, {"artist", "Second Artist"}, {"TPE1", "Second Artist"}, {"TXXX", "x"},
          {"album", "Album"}, {"track", "2"}, {"comment", "two"}},
         {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundObject* sound = newLoadingSound(nullptr);
        ASSERT_NE(sound, nullptr);
        sound->beginLoad(false, 1000);
        tolvane::ScriptObject* info = nullptr;
        ASSERT_EQ(runHere([&] {
            sound->receiveData(c.file.data(), static_cast<int32_t>(c.file.size()));
            if (c.complete)
                sound->finishLoad();
            info = sound->get_id3();
        }), 0);
        ASSERT_NE(info, nullptr);
        keep(info);
        EXPECT_EQ(std::string(info->vtable->traits->name() ? text(info->vtable->traits->name()) : ""), "ID3Info");
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(property(info, name.c_str()), value) << name;
        const Atom array = toplevel->getPublicProperty(info, "COMM");
        auto* comments = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(array));
        if (c.comments.empty()) {
            EXPECT_EQ(comments, nullptr);
            continue;
        }
        ASSERT_NE(comments, nullptr);
        ASSERT_EQ(comments->getLength(), c.comments.size());
        for (uint32_t i = 0; i < comments->getLength(); ++i)
            EXPECT_EQ(text(core->atomToString(comments->getUintProperty(i))), c.comments[i]);
        // Each read makes a new object.
        tolvane::ScriptObject* again = nullptr;
        ASSERT_EQ(runHere([&] { again = sound->get_id3(); }), 0);
        EXPECT_NE(again, info);
    }
}

// Where the sound came from, as the running code may see it: the loading
// site reads the whole URL and the tags; another site's code reads them too
// unless the load was redirected, then only the scheme and host, and id3
// raises the sandbox's error for it in any case.
TEST_F(SoundLoadTest, UrlAndAccessFollowTheSandboxAndTheRedirect)
{
    const std::vector<uint8_t> file =
        joined({mediatest::writeId3v2(std::vector<mediatest::Id3Frame>{mediatest::id3TextFrame("TIT2", "T")}, 4),
                mp3Frames(40)});
    server.serve("/tone.mp3", "audio/mpeg", std::string(file.begin(), file.end()));
    server.redirect("/moved.mp3", server.url("/tone.mp3"));
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    struct Case {
        const char* name;
        bool otherSite;
        const char* path;
        bool redirected;
        bool inaccessible;
        std::string url;
        bool id3Refused;
    };
    const Case cases[] = {
        {"the loading site", false, "/tone.mp3", false, false, server.url("/tone.mp3"), false},
        {"the loading site, redirected", false, "/moved.mp3", true, false, server.url("/tone.mp3"), false},
        {"another site", true, "/tone.mp3", false, false, server.url("/tone.mp3"), true},
        {"another site, redirected", true, "/moved.mp3", true, true, origin, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tolvane::URLRequestObject* request = requestFor(server.url(c.path));
        SoundObject* sound = newLoadingSound(request, true, c.otherSite);
        ASSERT_NE(sound, nullptr);
        // Before the answer: no URL yet.
        std::string before;
        ASSERT_EQ(run([&] { before = text(sound->get_url()); }, !c.otherSite), 0);
        EXPECT_EQ(before, "(null)");
        ASSERT_TRUE(drive([&] { return ended(sound); }));
        EXPECT_EQ(folded(sound).back(), "complete");
        EXPECT_TRUE(sound->finalURLKnown());
        EXPECT_EQ(sound->redirected(), c.redirected);
        bool inaccessible = false;
        std::string url;
        ASSERT_EQ(run([&] {
            inaccessible = sound->get_isURLInaccessible();
            url = text(sound->get_url());
        }, !c.otherSite), 0);
        EXPECT_EQ(inaccessible, c.inaccessible);
        EXPECT_EQ(url, c.url);
        const int32_t id3Error = run([&] { sound->get_id3(); }, !c.otherSite);
        if (c.id3Refused)
            EXPECT_NE(id3Error, 0);
        else
            EXPECT_EQ(id3Error, 0);
        // What was loaded plays and extracts whatever the sandbox says.
        tolvane::ByteArrayObject* out = newByteArray();
        double written = 0;
        ASSERT_EQ(run([&] { written = sound->extract(out, 1152, 0); }, !c.otherSite), 0);
        EXPECT_EQ(written, 1152);
    }
}

// What ends or refuses a load: a digest (2042), a second load (2037), close
// while loading (no event follows; a second close raises 2029), a missing
// file ("ioError" 2032), headers another site's server does not allow
// ("securityError" 2170 and nothing else), and a Sound content no longer
// holds, which still completes.
TEST_F(SoundLoadTest, DigestsSecondLoadsClosesFailuresAndRefusals)
{
    const std::vector<uint8_t> file = mp3Frames(400);
    serveInPieces("/slow.mp3", file, 4096, 5);
    server.serve("/tone.mp3", "audio/mpeg", std::string(file.begin(), file.end()));

    // A digest: 2042 before anything starts.
    {
        tolvane::URLRequestObject* request = requestFor(server.url("/tone.mp3"));
        ASSERT_EQ(runHere([&] { request->set_digest(str(std::string(64, 'A').c_str())); }), 0);
        SoundObject* sound = newLoadingSound(nullptr);
        EXPECT_EQ(runHere([&] { sound->_load(request, false, 1000); }), SoundObject::kDigestNotSupported);
        EXPECT_EQ(sound->stream(), nullptr);
        EXPECT_FALSE(sound->loading());
    }
    // A second load while the first runs: 2037; close ends the first
    // without an event, and a second close has no stream to close.
    {
        SoundObject* sound = newLoadingSound(requestFor(server.url("/slow.mp3")));
        ASSERT_NE(sound->stream(), nullptr);
        EXPECT_EQ(runHere([&] { sound->_load(requestFor(server.url("/tone.mp3")), false, 1000); }),
                  SoundObject::kIncorrectSequence);
        ASSERT_TRUE(drive([&] { return sound->get_bytesLoaded() > 0; }));
        EXPECT_EQ(runHere([&] { sound->close(); }), 0);
        EXPECT_EQ(sound->stream(), nullptr);
        const size_t heard = events[sound].size();
        const uint32_t loaded = sound->get_bytesLoaded();
        EXPECT_EQ(runHere([&] { sound->close(); }), SoundObject::kNoStreamOpened);
        int turns = 0;
        drive([&] { return ++turns > 200; });
        EXPECT_EQ(events[sound].size(), heard);
        EXPECT_EQ(sound->get_bytesLoaded(), loaded);
        // What arrived stays playable.
        EXPECT_TRUE(sound->hasSoundData());
        EXPECT_GT(sound->get_length(), 0);
    }
    // A missing file.
    {
        SoundObject* sound = newLoadingSound(requestFor(server.url("/missing.mp3")));
        ASSERT_TRUE(drive([&] { return ended(sound); }));
        EXPECT_EQ(events[sound].back(), "ioError 2032");
        EXPECT_EQ(std::count(events[sound].begin(), events[sound].end(), "complete"), 0);
    }
    // Another site's code sends a header the server's (missing) policy
    // file does not allow.
    {
        tolvane::URLRequestObject* request = requestFor(server.url("/tone.mp3"));
        tolvane::ScriptObject* header = nullptr;
        ASSERT_EQ(runHere([&] {
            ClassClosure* cls = toplevel->resolveClassById(134);
            header = toplevel->constructWithSignature(cls, "ss", "X-Custom", "1");
            auto* list = static_cast<tolvane::ArrayClass*>(toplevel->arrayClass.value())->newArray();
            const Atom item = header->toAtom();
            list->push(&item, 1);
            request->setRequestHeaders(list);
        }), 0);
        SoundObject* sound = newLoadingSound(request, true, true);
        ASSERT_TRUE(drive([&] { return ended(sound); }));
        EXPECT_EQ(events[sound], std::vector<std::string>{"securityError 2170"});
        EXPECT_EQ(sound->get_bytesLoaded(), 0u);
    }
    // Nothing but the load holds the Sound: it completes across collections.
    {
        SoundObject* sound = newLoadingSound(requestFor(server.url("/slow.mp3")), false);
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(drive([&] {
            gc->collect();
            return ended(sound);
        }));
        EXPECT_EQ(events[sound].back(), "complete");
    }
}

int fuzzIterations()
{
    const char* set = std::getenv("ZINTH_MP3_FUZZ_ITERATIONS");
    const int value = set ? std::atoi(set) : 0;
    return value > 0 ? value : 24;
}

// One hostile file: tags whose sizes lie (beyond the data, megabytes, with
// unsynchronisation and extended-header flags), megabyte tags of real
// frames, 0xFF floods, random bytes, cut and mutated frames, and a trailing
// ID3v1 marker now and then.
std::vector<uint8_t> hostileFile(std::mt19937& random)
{
    const size_t megabyte = size_t{1} << 20;
    std::vector<uint8_t> file;
    auto syncsafe = [](uint32_t size, uint8_t* out) {
        for (int i = 3; i >= 0; --i) {
            out[i] = size & 0x7F;
            size >>= 7;
        }
    };
    switch (random() % 6) {
    case 0: {
        // A tag that announces far more than it holds.
        std::vector<mediatest::Id3Frame> frames = {mediatest::id3TextFrame("TIT2", "Liar")};
        file = mediatest::writeId3v2(frames, 3 + random() % 2);
        syncsafe(static_cast<uint32_t>(random() % 0x0FFFFFFF), file.data() + 6);
        break;
    }
    case 1: {
        // A megabyte tag of many frames, some announcing sizes beyond it.
        std::vector<mediatest::Id3Frame> frames;
        while (frames.size() < 4000)
            frames.push_back(mediatest::id3TextFrame(random() % 2 ? "TXXX" : "COMM", std::string(250, 'a')));
        file = mediatest::writeId3v2(frames, 3 + random() % 2);
        for (int i = 0; i < 8; ++i) {
            const size_t at = 10 + random() % (file.size() - 10);
            file[at] = 0xFF;
        }
        break;
    }
    case 2: {
        // A header with its flags set and a size of zero or a few bytes.
        file = {'I', 'D', '3', static_cast<uint8_t>(2 + random() % 3), 0, static_cast<uint8_t>(random() & 0xC0),
                0, 0, 0, static_cast<uint8_t>(random() % 12)};
        break;
    }
    case 3:
        file.assign(megabyte, 0xFF);
        break;
    case 4:
        file.resize(megabyte / 2);
        for (uint8_t& byte : file)
            byte = static_cast<uint8_t>(random());
        break;
    default:
        break;
    }
    // Audio, now and then mutated, and sometimes a flood after it.
    std::vector<uint8_t> audio = mp3Frames(1 + random() % 200);
    for (int i = random() % 20; i > 0; --i)
        audio[random() % audio.size()] = static_cast<uint8_t>(random());
    file.insert(file.end(), audio.begin(), audio.end());
    if (random() % 3 == 0)
        file.insert(file.end(), megabyte, 0xFF);
    if (random() % 3 == 0) {
        const std::vector<uint8_t> v1 = id3v1Tag("Fuzz", "", static_cast<int>(random() % 2) - 1, 1);
        file.insert(file.end(), v1.begin(), v1.end());
    }
    if (random() % 4 == 0)
        file.resize(random() % (file.size() + 1));
    return file;
}

// Hostile files through the stream's steps in random splits: each load ends
// with "complete", reading its tags and length and extracting it reads
// nothing past the data (asan), and each takes under a second.
TEST_F(SoundLoadTest, HostileFilesInRandomSplitsEndCleanlyWithinASecondEach)
{
    std::mt19937 random(0x169);
    const int iterations = fuzzIterations();
    for (int i = 0; i < iterations; ++i) {
        const std::vector<uint8_t> file = hostileFile(random);
        SCOPED_TRACE(testing::Message() << "file " << i << " of " << file.size() << " bytes");
        SoundObject* sound = newLoadingSound(nullptr, false);
        ASSERT_NE(sound, nullptr);
        sound->incrementRef();
        sound->beginLoad(false, 100 + random() % 2000);
        const double started = threadCpuSeconds();
        ASSERT_EQ(runHere([&] {
            sound->onStreamOpen();
            sound->onStreamLength(random() % 2 ? static_cast<int32_t>(file.size()) : -1);
            for (size_t at = 0; at < file.size();) {
                // Mostly small blocks, now and then a large one.
                const size_t block = random() % 8 == 0 ? 1 + random() % 300000 : 1 + random() % 3000;
                const size_t end = std::min(file.size(), at + block);
                sound->onStreamData(file.data() + at, static_cast<int32_t>(end - at));
                at = end;
            }
            sound->finishLoad();
            EXPECT_GE(sound->get_length(), 0.0);
            sound->get_id3();
            ClassClosure* cls = toplevel->byteArrayClass();
            Atom argv[1] = {cls->toAtom()};
            auto* out = static_cast<tolvane::ByteArrayObject*>(tolvane::atomToObject(cls->construct(0, argv)));
            sound->extract(out, 8192, 0);
        }), 0);
        EXPECT_LT(threadCpuSeconds() - started, 1.0 * kSanitizerSlowdown);
        EXPECT_EQ(events[sound].back(), "complete");
        EXPECT_LE(sound->record()->byteLength, static_cast<int32_t>(file.size()));
        EXPECT_LE(sound->dataStart(), static_cast<int32_t>(file.size()));
        events.erase(sound);
        sound->decrementRef();
        if (i % 8 == 7)
            gc->collect();
    }
    // A few over the loopback server, in its own random pieces: each ends in
    // "complete" or "ioError".
    for (int i = 0; i < std::min(iterations, 4); ++i) {
        const std::vector<uint8_t> file = hostileFile(random);
        const std::string path = "/hostile" + std::to_string(i) + ".mp3";
        serveInPieces(path, file, 1 + random() % 70000, 0);
        SoundObject* sound = newLoadingSound(requestFor(server.url(path)));
        ASSERT_TRUE(drive([&] { return ended(sound); }));
        const std::string last = events[sound].back();
        EXPECT_TRUE(last == "complete" || last == "ioError 2032") << last;
        EXPECT_LE(sound->get_bytesLoaded(), file.size());
    }
}

// 32 sounds load from a slow server while the device's own thread mixes
// what they received: on every turn one is played, closed or left alone at
// random, and now and then the collector runs and a frame passes. Each
// sound ends exactly once, with "complete", or is closed and hears nothing
// more. Meant for the sanitizers.
TEST_F(SoundLoadTest, ThirtyTwoSoundsLoadPlayAndCloseAtRandomWhileTheDeviceMixesAndTheCollectorRuns)
{
    const std::vector<uint8_t> file = mp3Frames(160);
    serveInPieces("/slow.mp3", file, 6000, 1);

    constexpr int kSounds = 32;
    struct Held {
        std::array<SoundObject*, kSounds> sounds{};
        std::array<SoundChannelObject*, kSounds> channels{};
    } held;
    Krgc::GCRoot heldRoot(gc, &held, sizeof held);
    std::array<bool, kSounds> closed{};
    std::array<size_t, kSounds> heardAtClose{};
    for (int i = 0; i < kSounds; ++i) {
        held.sounds[i] = newLoadingSound(requestFor(server.url("/slow.mp3")), false);
        ASSERT_NE(held.sounds[i], nullptr);
        held.sounds[i]->incrementRef();
    }
    bool threadStarted = false;
    std::mt19937 random(32);
    int turns = 0;
    int plays = 0;
    auto settled = [&] {
        for (int i = 0; i < kSounds; ++i) {
            if (!closed[i] && !ended(held.sounds[i]))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(drive([&] {
        ++turns;
        const int i = static_cast<int>(random() % kSounds);
        SoundObject* sound = held.sounds[i];
        switch (random() % 8) {
        case 0:
            if (sound->stream() && !closed[i] && random() % 4 == 0) {
                EXPECT_EQ(runHere([&] { sound->close(); }), 0);
                closed[i] = true;
                heardAtClose[i] = events[sound].size();
            }
            break;
        case 1:
        case 2:
            if (sound->hasSoundData()) {
                if (SoundChannelObject* old = held.channels[i]) {
                    runHere([&] { old->stop(); });
                    old->decrementRef();
                    held.channels[i] = nullptr;
                }
                SoundChannelObject* channel = nullptr;
                runHere([&] { channel = sound->play(0, 0, nullptr); });
                if (channel) {
                    channel->incrementRef();
                    held.channels[i] = channel;
                    ++plays;
                    // The first play opened the output: from then on the
                    // device mixes on its own thread.
                    if (!threadStarted && device) {
                        device->setRecording(false);
                        device->startThread(std::chrono::microseconds(500));
                        threadStarted = true;
                    }
                }
            }
            break;
        default:
            break;
        }
        player->serviceSoundMix();
        if (turns % 50 == 0) {
            gc->collect();
            coreplayer_test::tickOneFrame(player.get(), clock);
        }
        return settled();
    }));
    if (threadStarted)
        device->stopThread();
    EXPECT_GT(plays, 0);
    EXPECT_GT(std::count(closed.begin(), closed.end(), true), 0);
    for (int i = 0; i < kSounds; ++i) {
        SoundObject* sound = held.sounds[i];
        const std::vector<std::string>& heard = events[sound];
        const auto ends = std::count(heard.begin(), heard.end(), "complete") +
                          std::count(heard.begin(), heard.end(), "ioError 2032");
        if (closed[i]) {
            EXPECT_EQ(heard.size(), heardAtClose[i]) << "sound " << i << " heard events after close";
            EXPECT_LE(ends, 1);
        } else {
            EXPECT_EQ(ends, 1) << "sound " << i;
            EXPECT_EQ(heard.back(), "complete") << "sound " << i;
            EXPECT_EQ(sound->get_bytesLoaded(), file.size());
        }
        if (SoundChannelObject* channel = held.channels[i]) {
            runHere([&] { channel->stop(); });
            channel->decrementRef();
            held.channels[i] = nullptr;
        }
        sound->decrementRef();
        held.sounds[i] = nullptr;
    }
    gc->collect();
}

}  // namespace sound_load_test
